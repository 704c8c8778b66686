#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Number texts as the operator types them and as Exp.dat stores them.
// The decimal separator is always a parameter: the window passes its locale's,
// the command line and the tests pass their own.
namespace lxe {

// The decimal separator of the command line, its CSV files and its formulas,
// whatever the locale.
inline constexpr char kPointSeparator = '.';

// Reads a decimal number: blanks around it, a leading minus, digits, the
// decimal separator and an exponent (E or e, an optional sign, digits).
// Anything else, an empty text, or a magnitude beyond a double gives nullopt;
// a magnitude too small for a double gives zero.
std::optional<double> parseNumber(std::string_view text, char decimalSeparator);

// Whether the text is written as a number parseNumber reads (blanks around
// it, a minus, digits, the separator and digits, an exponent), whatever its
// magnitude.
bool writtenAsNumber(std::string_view text, char separator);
// Whether the text is written as parseNumber reads numbers but its magnitude
// is beyond a double ("1e309"): a number too large, not a mistyped one.
bool numberTooLarge(std::string_view text, char decimalSeparator);

// Reads a number text from a file's column, whichever locale wrote it: "." or
// "," as the decimal separator. No text the tools write holds both, and one
// that does reads as no number; otherwise as parseNumber.
std::optional<double> parseFileNumber(std::string_view text);

// Writes a double in its shortest form with at most 15 significant digits:
// plain decimal digits for magnitudes from 10^-15 up to 10^15 (with the
// separator for a fraction: "0.00001"), exponent form from 10^15 up and below
// 10^-15 ("1E+15", "1.5E-16"). Never a leading blank,
// a plus sign in front or thousands separators. Non-finite values give "NaN",
// "Infinity" or "-Infinity", which parseNumber rejects.
std::string formatNumber(double value, char decimalSeparator);

// A 16-bit integer as its decimal digits, with a minus sign when negative.
std::string formatInt16(std::int16_t value);

// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2,
// 3.5 -> 4); nullopt when the result lies outside -32768..32767 or the value
// is not finite.
std::optional<std::int16_t> roundToInt16(double value);

// Rounds down, towards minus infinity: Int(-1.5) is -2.
double intFloor(double value);

// An experience as the list shows it and Save writes it: divided by the
// multiplying index and rounded down.
double dividedExperience(double xp, double multiplier);

// An experience as the list shows it with multiplying index 1 and a save keeps
// it: rounded down to a whole number.
double shownExperience(double xp);

// A whole number from `low` to `high`; nullopt for any other text.
std::optional<int> wholeNumberIn(std::string_view text, int low, int high, char decimalSeparator);

} // namespace lxe
