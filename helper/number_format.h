#pragma once
#include <string>
#include <string_view>

namespace zevo {

// Number pictures as the module tables and windows write them: "0.00", "###0.000", "#0.00000000000000".
//
//   '0'  a required digit: before the point, the placeholders from the first '0' on set the minimum
//        number of integer digits (zero padded); after the point, every placeholder up to the last '0'
//        is printed even when it is zero.
//   '#'  an optional digit: before the point it adds nothing; after the point it is dropped when zero.
//   '.'  the decimal point; the output always uses '.', whatever locale the process runs in.
//
// The integer part is never cut, however few placeholders the picture has. Rounding is half away
// from zero on the decimal value, and a negative value that rounds to zero prints without a sign.
// Only the first ';'-separated section is used; text before the first and after the last
// placeholder is copied around the number, other characters between placeholders (such as ',')
// are ignored. A picture without placeholders (including the empty one) prints the value in
// general form. NaN and infinities print as "NAN", "INF" and "-INF". The result is never empty:
// a picture of only '#' prints zero as "0".
//
// A double is first taken to 15 significant digits, so 2.675 prints "2.68" with "0.00" as its
// reader expects, not the "2.67" its binary value 2.67499999... would give. A float (what a module
// sends) is taken at its shortest round-trip digits, so 0.1f prints as 0.1 and not 0.100000001490116.
// Integers must be cast to the intended type: both overloads match them equally well.
[[nodiscard]] std::string FormatFloat(std::string_view pattern, double value);
[[nodiscard]] std::string FormatFloat(std::string_view pattern, float value);

// The text a channel keeps for a float value: "0" for zero and NaN, otherwise the value formatted
// with the picture, then without trailing '0' digits after the point and without a bare point.
[[nodiscard]] std::string FloatToValueText(std::string_view pattern, float value);

}  // namespace zevo
