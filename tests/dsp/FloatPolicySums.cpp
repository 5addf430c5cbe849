// Products and sums as the kernels write them, compiled with fused multiply-add instructions
// available (see FloatPolicyTest.cpp). noinline keeps each sum here, compiled with these flags.
bool floatPolicyFileHasFma() {
#if defined(__FMA__) || !(defined(__x86_64__) || defined(__i386__))
    return true;
#else
    return false;
#endif
}

__attribute__((noinline)) double productPlusSum(double a, double b, double c) {
    return a * b + c;
}

// The product in a statement of its own, which a compiler may fuse across statements too.
__attribute__((noinline)) double productThenSum(double a, double b, double c) {
    const double product = a * b;
    return product + c;
}

__attribute__((noinline)) float productPlusSumFloat(float a, float b, float c) {
    return a * b + c;
}
