// The project's floating-point policy: no product and sum is contracted into a fused
// multiply-add by the compiler. The sums below are compiled with the project's flags, in a file
// of their own that is also allowed fused multiply-add instructions, as the wider kernels are;
// a build that contracts them gives the fused result, which differs from the two roundings.
#include <gtest/gtest.h>

#include <cmath>

double productPlusSum(double a, double b, double c);
double productThenSum(double a, double b, double c);
float productPlusSumFloat(float a, float b, float c);
bool floatPolicyFileHasFma();

namespace {

bool processorHasFma() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
#else
    return true; // the fused instruction is part of the base instruction set elsewhere
#endif
}

// a * b rounded on its own, then the sum rounded: volatile temporaries keep the compiler from
// fusing the two here.
double twoRoundings(double a, double b, double c) {
    volatile double product = a * b;
    volatile double sum = product + c;
    return sum;
}

float twoRoundingsFloat(float a, float b, float c) {
    volatile float product = a * b;
    volatile float sum = product + c;
    return sum;
}

} // namespace

TEST(FloatPolicy, ProductsAndSumsAreRoundedOneByOne) {
    if (!processorHasFma())
        GTEST_SKIP() << "this processor has no fused multiply-add";
    ASSERT_TRUE(floatPolicyFileHasFma()) << "the sums' file must be built with fused multiply-add";
    // (1 + 2^-30)^2 = 1 + 2^-29 + 2^-60: the last term is lost when the product is rounded, and
    // is all that is left of the fused result.
    const double a = 1.0 + std::ldexp(1.0, -30), c = -(1.0 + std::ldexp(1.0, -29));
    ASSERT_NE(std::fma(a, a, c), twoRoundings(a, a, c)); // the case tells the two apart
    EXPECT_EQ(twoRoundings(a, a, c), productPlusSum(a, a, c));
    EXPECT_EQ(twoRoundings(a, a, c), productThenSum(a, a, c));
    const float f = 1.f + std::ldexp(1.f, -12), g = -(1.f + std::ldexp(1.f, -11));
    ASSERT_NE(std::fma(f, f, g), twoRoundingsFloat(f, f, g));
    EXPECT_EQ(twoRoundingsFloat(f, f, g), productPlusSumFloat(f, f, g));
}
