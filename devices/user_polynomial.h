#pragma once
#include <array>
#include <optional>

// Three-point calibration of an analog input's user polynomial: the quadratic A*r^2 + B*r + C that
// takes each raw reading r_i to the value m_i the user wants for it.

namespace zevo {

struct TUserPolynomial {
    double A = 0;
    double B = 0;
    double C = 0;
};

// The quadratic through (raw[i], wanted[i]), i = 0..2, in Lagrange form; nothing when two raw
// values are equal (no quadratic goes through two values at one reading).
std::optional<TUserPolynomial> SolveUserPolynomial(const std::array<double, 3>& raw,
                                                   const std::array<double, 3>& wanted);

}  // namespace zevo
