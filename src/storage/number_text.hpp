// How the back end writes a floating-point number, in command results and
// in project files alike.
#pragma once

#include <string>

namespace vr::storage {

// Shortest text that reads back as the same double: plain decimals for
// magnitudes from 1e-5 to below 1e16 (whole numbers end in ".0"), mantissa and
// exponent otherwise ("1e21", "1.5e-7"). Only for finite values.
std::string float_text(double x);

} // namespace vr::storage
