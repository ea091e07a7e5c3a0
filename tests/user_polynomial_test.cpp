// The three-point calibration of an analog input's user polynomial.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "devices/user_polynomial.h"

using namespace zevo;

namespace {

double Apply(const TUserPolynomial& p, double r) { return p.A * r * r + p.B * r + p.C; }

}  // namespace

TEST(UserPolynomial, SquareThroughThreePoints)
{
    const auto p = SolveUserPolynomial({0, 1, 2}, {0, 1, 4});
    ASSERT_TRUE(p.has_value());
    EXPECT_DOUBLE_EQ(p->A, 1.0);
    EXPECT_DOUBLE_EQ(p->B, 0.0);
    EXPECT_DOUBLE_EQ(p->C, 0.0);
}

TEST(UserPolynomial, KnownCoefficientsComeBack)
{
    struct TCase {
        TUserPolynomial poly;
        std::array<double, 3> raw;
    };
    const TCase cases[] = {
        {{0, 2, -1}, {-3, 0.5, 7}},         // a straight line
        {{0.5, -1.25, 4}, {4, 20, 12}},     // points in any order
        {{-2e-3, 1.5, 0.25}, {-100, 0, 250}},
        {{0, 0, 3.5}, {1, 2, 3}},           // a constant
    };
    for (const TCase& c : cases) {
        std::array<double, 3> wanted{};
        for (size_t i = 0; i < 3; ++i)
            wanted[i] = Apply(c.poly, c.raw[i]);
        const auto p = SolveUserPolynomial(c.raw, wanted);
        ASSERT_TRUE(p.has_value());
        EXPECT_NEAR(p->A, c.poly.A, 1e-9);
        EXPECT_NEAR(p->B, c.poly.B, 1e-9);
        EXPECT_NEAR(p->C, c.poly.C, 1e-9);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(Apply(*p, c.raw[i]), wanted[i], 1e-9);
    }
}

TEST(UserPolynomial, EqualRawValuesHaveNoSolution)
{
    const std::array<std::array<double, 3>, 4> raws = {{{1, 1, 2}, {1, 2, 1}, {2, 1, 1}, {5, 5, 5}}};
    for (const auto& raw : raws)
        EXPECT_FALSE(SolveUserPolynomial(raw, {0, 1, 4}).has_value());
}
