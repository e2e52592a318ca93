// The one writer of floating-point numbers, for command results and project
// files alike.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "storage/number_text.hpp"

namespace vr {
namespace {

// The values sit on both sides of each switch. Decimal form runs down to 1e-5 and exponent form
// starts at 9.99e-6. Plain form runs up to 9999999999999998 and exponent form starts at 1e16.
// Whole numbers in plain form keep ".0", and exponents carry no "+" or padding.
TEST(FloatText, ShortestRoundTripFormsOnBothSidesOfTheExponentThresholds) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {30.0, "30.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.5, "1.5"},
        {0.001, "0.001"},
        {29.97, "29.97"},
        {-2.25, "-2.25"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-5, "0.00001"},
        {9.99e-6, "9.99e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {1e21, "1e21"},
        {-1.2345e300, "-1.2345e300"},
        {4294967296.5, "4294967296.5"},
        {18446744073709551616.0, "1.8446744073709552e19"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
    };
    for (const auto& c : cases) {
        // Reading the text back with stod must give the identical double, so the shortest text
        // still round-trips.
        EXPECT_EQ(storage::float_text(c.value), c.text) << c.text;
        EXPECT_EQ(std::stod(storage::float_text(c.value)), c.value) << c.text;
    }
}

} // namespace
} // namespace vr
