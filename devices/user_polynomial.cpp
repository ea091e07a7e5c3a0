/*
 * Solves the three-point calibration by first dividing each wanted value by its Lagrange
 * denominator, then expanding the three basis products into A, B and C.
 */
#include "devices/user_polynomial.h"

namespace zevo {

std::optional<TUserPolynomial> SolveUserPolynomial(const std::array<double, 3>& raw,
                                                   const std::array<double, 3>& wanted)
{
    TUserPolynomial p;
    std::array<double, 3> k{};
    for (int i = 0; i < 3; ++i) {
        const double rj = raw[static_cast<size_t>((i + 1) % 3)];
        const double rl = raw[static_cast<size_t>((i + 2) % 3)];
        const double d = (raw[static_cast<size_t>(i)] - rj) * (raw[static_cast<size_t>(i)] - rl);
        if (d == 0.0) return std::nullopt;
        k[static_cast<size_t>(i)] = wanted[static_cast<size_t>(i)] / d;
    }
    for (int i = 0; i < 3; ++i) {
        const double ki = k[static_cast<size_t>(i)];
        const double rj = raw[static_cast<size_t>((i + 1) % 3)];
        const double rl = raw[static_cast<size_t>((i + 2) % 3)];
        // (r - rj)(r - rl) expands to r^2 - (rj + rl)r + rj*rl; raw {0,1,2} with wanted {0,1,4}
        // gives A 1, B 0, C 0.
        p.A += ki;
        p.B -= ki * (rj + rl);
        p.C += ki * rj * rl;
    }
    return p;
}

}  // namespace zevo
