/*
 * Turns a finite double into the shortest text that reads back as it. It takes std::to_chars's
 * shortest scientific digits and exponent, then lays them out as plain decimals or as mantissa and
 * exponent.
 */
#include "storage/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vr::storage {

std::string float_text(double x) {
    // Zero is handled first, since -0.0 == 0 holds and only signbit tells the two apart.
    if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
    // Shortest round-trip digits in scientific form, e.g. "1.5e-07".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    std::string out;
    std::size_t pos = 0;
    if (sci[0] == '-') {
        out = "-";
        pos = 1;
    }
    const std::size_t e = sci.find('e');
    std::string digits;
    for (std::size_t i = pos; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    const int exponent = std::atoi(sci.c_str() + e + 1);
    const double magnitude = std::fabs(x);

    if (magnitude >= 1e-5 && magnitude < 1e16) {
        if (exponent >= 0) {
            const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                // For 1500, "1.5e+03" gives digits "15" and exponent 3, so whole is 4 and the text
                // is "1500.0".
                out += digits + std::string(whole - digits.size(), '0') + ".0";
            } else {
                out += digits.substr(0, whole) + "." + digits.substr(whole);
            }
        } else {
            // For 0.00015, the exponent -4 gives three zeros, so the text is "0.00015".
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    // to_string writes no plus sign and no padding, so 1.5e-7 becomes "1.5e-7".
    out += "e" + std::to_string(exponent);
    return out;
}

} // namespace vr::storage
