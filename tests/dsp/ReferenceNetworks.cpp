#include "ReferenceNetworks.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace reference {
namespace {

// Node 0 is ground, node 1 the input driven with 1 V; nodes 2.. are unknown.
class Network {
  public:
    explicit Network(int nodes) : count(nodes) {}

    void resistor(int a, int b, double ohms) { admittance(a, b, 1.0 / std::max(ohms, 1e-3)); }
    void capacitor(int a, int b, double farads, Complex s) { admittance(a, b, s * farads); }

    Complex voltage(int node) const {
        const int n = count - 2;
        std::vector<Complex> A(static_cast<size_t>(n * n)), rhs(static_cast<size_t>(n));
        for (const auto& e : elements) {
            for (int side = 0; side < 2; ++side) {
                const int p = side ? e.b : e.a, q = side ? e.a : e.b;
                if (p < 2)
                    continue;
                A[(p - 2) * n + (p - 2)] += e.y;
                if (q >= 2)
                    A[(p - 2) * n + (q - 2)] -= e.y;
                else if (q == 1)
                    rhs[p - 2] += e.y;
            }
        }
        for (int i = 0; i < n; ++i) {
            int pivot = i;
            for (int r = i + 1; r < n; ++r)
                if (std::abs(A[r * n + i]) > std::abs(A[pivot * n + i]))
                    pivot = r;
            for (int c = 0; c < n; ++c)
                std::swap(A[i * n + c], A[pivot * n + c]);
            std::swap(rhs[i], rhs[pivot]);
            for (int r = i + 1; r < n; ++r) {
                const Complex f = A[r * n + i] / A[i * n + i];
                for (int c = i; c < n; ++c)
                    A[r * n + c] -= f * A[i * n + c];
                rhs[r] -= f * rhs[i];
            }
        }
        std::vector<Complex> v(static_cast<size_t>(n));
        for (int i = n - 1; i >= 0; --i) {
            Complex sum = rhs[i];
            for (int c = i + 1; c < n; ++c)
                sum -= A[i * n + c] * v[c];
            v[i] = sum / A[i * n + i];
        }
        return v[node - 2];
    }

  private:
    struct Element {
        int a, b;
        Complex y;
    };
    void admittance(int a, int b, Complex y) { elements.push_back({a, b, y}); }

    int count;
    std::vector<Element> elements;
};

constexpr int GND = 0, IN = 1;

} // namespace

Complex inputFilter(bool bass, Complex s) {
    const double Rk = 1500.0, Ck = bass ? 2e-6 : 1e-6;
    const Complex Z = Rk / (1.0 + s * Rk * Ck);
    return 1000.0 / (1625.0 + Z);
}

Complex gainStage(int model, bool bass, double g, Complex s) {
    const double scale = bass ? 2.0 : 1.0;
    const double couplings[] = {4.7e-9, 2.2e-9, 1e-9};
    const double C1 = couplings[model / 2] * scale, C2 = 220e-12 * scale;
    const double pot = 1e6;
    if (model % 2 == 0) {
        // Bright: 100k source, C1 to the pot top, C2 across the upper part of the pot.
        enum { X = 2, T, W, NODES };
        Network net(NODES);
        net.resistor(IN, X, 100e3);
        net.capacitor(X, T, C1, s);
        net.resistor(T, W, (1.0 - g) * pot);
        net.capacitor(T, W, C2, s);
        net.resistor(W, GND, g * pot);
        return net.voltage(W);
    }
    // Normal: C1 to the pot top, the pot in series with 1.8k to ground.
    enum { T = 2, W, X, NODES };
    Network net(NODES);
    net.capacitor(IN, T, C1, s);
    net.resistor(T, W, (1.0 - g) * pot);
    net.resistor(W, X, g * pot);
    net.resistor(X, GND, 1800.0);
    return net.voltage(W);
}

Complex trebleMidBass(int model, bool bass, double t, double m, double l, double sigma, Complex s) {
    struct Parts {
        double R1, R2, R3, R4, C1, C2, C3;
    };
    Parts p;
    switch (model) {
    case 0:
        p = {220e3, 1e6, 22e3, 33e3, 470e-12, 22e-9, 22e-9};
        break;
    case 5:
        p = {250e3, 1e6, 25e3, 56e3, 270e-12, 20e-9, 20e-9};
        break;
    case 6:
        p = {250e3, 1e6, 22e3, 56e3, 220e-12, 22e-9, 22e-9};
        break;
    default:
        throw std::invalid_argument("not a treble/mid/bass network");
    }
    const double cs = bass ? 2.0 : 1.0;
    // Slope resistor R4 from the input; C1 to the treble pot (output at its wiper, t*R1 below);
    // C2 to the bass rheostat l*R2 into the top of the mid pot; C3 to the mid pot's wiper.
    enum { A = 2, T, W, B, M, WM, NODES };
    Network net(NODES);
    net.resistor(IN, A, p.R4 * sigma);
    net.capacitor(IN, T, p.C1 * cs, s);
    net.capacitor(A, B, p.C2 * cs, s);
    net.capacitor(A, WM, p.C3 * cs, s);
    net.resistor(T, W, (1.0 - t) * p.R1);
    net.resistor(W, B, t * p.R1);
    net.resistor(B, M, l * p.R2);
    net.resistor(M, WM, (1.0 - m) * p.R3);
    net.resistor(WM, GND, m * p.R3);
    return net.voltage(W);
}

Complex oneKnob(int model, bool bass, double m, double sigma, Complex s) {
    struct Parts {
        double Rm, Ra, Rb, Rs, Ca, Cb;
    };
    Parts p;
    switch (model) {
    case 10:
        p = {100e3, 22e3, 1e3, 39e3, 4e-9, 10e-9};
        break;
    case 11:
        p = {1e6, 470e3, 1e3, 470e3, 1e-9, 1e-9};
        break;
    case 12:
        p = {1e6, 470e3, 1e3, 470e3, 1e-9, 3.3e-9};
        break;
    case 13:
        p = {1e6, 470e3, 1e3, 470e3, 2.2e-9, 1e-9};
        break;
    default:
        throw std::invalid_argument("not a one-knob network");
    }
    const double cs = bass ? 2.0 : 1.0;
    // Series chain input - Rb - X - Rs - Y - pot (wiper W) - Z - Ra - ground,
    // Ca from X to Z, Cb from Y to ground.
    enum { X = 2, Y, W, Z, NODES };
    Network net(NODES);
    net.resistor(IN, X, p.Rb);
    net.resistor(X, Y, p.Rs * sigma);
    net.resistor(Y, W, m * p.Rm);
    net.resistor(W, Z, (1.0 - m) * p.Rm);
    net.resistor(Z, GND, p.Ra);
    net.capacitor(X, Z, p.Ca * cs, s);
    net.capacitor(Y, GND, p.Cb * cs, s);
    return net.voltage(W);
}

} // namespace reference
