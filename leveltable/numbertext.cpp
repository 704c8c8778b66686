/*
 * Reads and writes numbers as text with a chosen decimal separator. parseNumber accepts spaces, an
 * optional minus, digits with an optional separator and fraction, and an optional exponent; for an
 * out-of-range value it gives signed zero on underflow and nothing on overflow. formatNumber
 * writes 15 significant digits, in fixed notation or with an E exponent. The rounding and range
 * helpers build on these two. writtenAsNumber checks only the shape, so numberTooLarge can tell a
 * well-formed number that still failed to parse.
 */
#include "numbertext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace lxe {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal exponent of the first significant digit, or nullopt for zero; used
// to tell an underflow (round to zero) from an overflow (no number).
std::optional<long long> leadingDigitExponent(std::string_view intDigits,
                                              std::string_view fracDigits, long long exponent) {
    // Example: integer digits "00123" with exponent 2 give 2 + (5 - 1 - 2) = 4, since the value is
    // 1.23e4; fraction "001" with exponent -5 gives -5 - 3 = -8.
    for (std::size_t i = 0; i < intDigits.size(); ++i) {
        if (intDigits[i] != '0') {
            return exponent + static_cast<long long>(intDigits.size() - 1 - i);
        }
    }
    for (std::size_t i = 0; i < fracDigits.size(); ++i) {
        if (fracDigits[i] != '0') {
            return exponent - static_cast<long long>(i + 1);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<double> parseNumber(std::string_view text, char decimalSeparator) {
    // Only spaces are trimmed; a tab or any other character around the number makes it fail.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const auto last = text.find_last_not_of(' ');
    const std::string_view body = text.substr(first, last - first + 1);

    std::size_t pos = 0;
    const auto takeDigits = [&] {
        const std::size_t start = pos;
        while (pos < body.size() && isDigit(body[pos])) {
            ++pos;
        }
        return body.substr(start, pos - start);
    };

    // body is non-empty here because a non-space was found, so its first byte can be read.
    const bool negative = body[pos] == '-';
    if (negative) {
        ++pos;
    }
    const std::string_view intDigits = takeDigits();
    std::string_view fracDigits;
    std::size_t separatorPos = std::string_view::npos;
    if (pos < body.size() && body[pos] == decimalSeparator) {
        separatorPos = pos++;
        fracDigits = takeDigits();
    }
    // "-", "." and "-." are refused, while "5." and ".5" are accepted.
    if (intDigits.empty() && fracDigits.empty()) {
        return std::nullopt;
    }

    bool exponentNegative = false;
    std::string_view exponentDigits;
    if (pos < body.size() && (body[pos] == 'E' || body[pos] == 'e')) {
        ++pos;
        if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) {
            exponentNegative = body[pos] == '-';
            ++pos;
        }
        exponentDigits = takeDigits();
        // An exponent mark without digits, as in "1e" or "1e+", is refused.
        if (exponentDigits.empty()) {
            return std::nullopt;
        }
    }
    // Anything left over, such as "12a" or a second separator, refuses the whole text.
    if (pos != body.size()) {
        return std::nullopt;
    }

    // Whole numbers of up to 15 digits, all that Save writes below 10^15, are
    // exact in a double: add up their digits rather than call from_chars.
    if (separatorPos == std::string_view::npos && exponentDigits.empty() &&
        intDigits.size() <= 15) {
        // At most 15 digits stay below 2^53, so the sum is exact in a double and cannot overflow
        // int64. Leading zeros count towards the 15; "-0" gives -0.0.
        std::int64_t whole = 0;
        for (char digit : intDigits) {
            whole = whole * 10 + (digit - '0');
        }
        const auto magnitude = static_cast<double>(whole);
        return negative ? -magnitude : magnitude;
    }

    // from_chars reads the C form, which the text already is unless its
    // decimal separator is another character; only then is a copy made.
    std::string rebuilt;
    std::string_view cForm = body;
    // With '.' or no separator at all the trimmed text is used as it is, with no copy.
    if (separatorPos != std::string_view::npos && decimalSeparator != '.') {
        rebuilt.assign(body);
        rebuilt[separatorPos] = '.';
        cForm = rebuilt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(cForm.data(), cForm.data() + cForm.size(), value);
    // Example: "1e-400" has its leading digit at -400, so it underflows to 0.0; "1e400" has it at
    // 400 and gives no number.
    if (error == std::errc::result_out_of_range) {
        long long exponent = 0;
        for (char digit : exponentDigits) {
            // Saturate: anything this large is out of range either way.
            exponent = std::min(exponent * 10 + (digit - '0'), 1'000'000'000LL);
        }
        if (exponentNegative) {
            exponent = -exponent;
        }
        const auto leading = leadingDigitExponent(intDigits, fracDigits, exponent);
        if (leading && *leading < 0) {
            return negative ? -0.0 : 0.0;
        }
        return std::nullopt;
    }
    // The end test makes sure from_chars consumed the whole text, not just a prefix of it.
    if (error != std::errc() || end != cForm.data() + cForm.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseFileNumber(std::string_view text) {
    // Any comma makes comma the separator, so "1,5" reads 1.5; "1,000.5" then fails on its '.'.
    const bool comma = text.find(',') != std::string_view::npos;
    return parseNumber(text, comma ? ',' : '.');
}

std::string formatNumber(double value, char decimalSeparator) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    // -0.0 compares equal to 0.0, so it takes this branch too.
    if (value == 0.0) {
        return "0"; // also for -0.0
    }

    // 15 significant digits, correctly rounded: d.dddddddddddddde[+-]x. The
    // few doubles above the largest 15-digit number below the largest double
    // would round up past it, to a text that reads as no number: they are cut
    // to that number instead.
    constexpr double kLargest15Digits = 1.79769313486231e308;
    const double shown =
        std::fabs(value) > kLargest15Digits ? std::copysign(kLargest15Digits, value) : value;
    std::array<char, 64> buffer{};
    // Precision 14 in scientific form gives one leading digit plus 14 more, 15 significant digits
    // in all.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), shown,
                                            std::chars_format::scientific, 14);
    (void)error; // 64 bytes always hold a 15-digit scientific double
    const std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data()));

    const bool negative = scientific.front() == '-';
    const std::size_t ePos = scientific.find('e');
    std::string digits;
    // Collects only the digits between the sign and the 'e', dropping the '.' that to_chars
    // writes.
    for (char c : scientific.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0))) {
        if (isDigit(c)) {
            digits += c;
        }
    }
    int exponent = 0;
    // The leading '+' is skipped because from_chars for integers accepts '-' but not '+'.
    std::from_chars(scientific.data() + ePos + 1 + (scientific[ePos + 1] == '+' ? 1 : 0),
                    scientific.data() + scientific.size(), exponent);
    // Trailing zeros go, so 1500 keeps digits "15"; a single "0" would stay.
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }

    std::string text;
    if (negative) {
        text += '-';
    }
    // Example: 1e15 gives digits "1" and exponent 15, so "1E+15"; 1.5e-16 with ',' gives
    // "1,5E-16".
    if (exponent >= 15 || exponent < -15) {
        text += digits.front();
        if (digits.size() > 1) {
            text += decimalSeparator;
            text.append(digits, 1);
        }
        text += exponent < 0 ? "E-" : "E+";
        const std::string exponentText = std::to_string(std::abs(exponent));
        if (exponentText.size() < 2) {
            text += '0';
        }
        text += exponentText;
    } else if (exponent >= 0) {
        // Example: 1500 has digits "15" and exponent 3, so intCount 4 and "1500"; 1234.5 gives
        // "1234" and "5" joined by the separator.
        const auto intCount = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intCount) {
            text += digits;
            text.append(intCount - digits.size(), '0');
        } else {
            text.append(digits, 0, intCount);
            text += decimalSeparator;
            text.append(digits, intCount);
        }
    } else {
        // Example: 0.0025 has digits "25" and exponent -3, so "0", the separator, two zeros, then
        // "25".
        text += '0';
        text += decimalSeparator;
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
    }
    return text;
}

std::string formatInt16(std::int16_t value) {
    return std::to_string(value);
}

std::optional<std::int16_t> roundToInt16(double value) {
    // -32768.5 rounds to the even -32768; 32767.5 to 32768, out of range.
    // The comparisons are false for NaN.
    if (!(value >= -32768.5 && value < 32767.5)) {
        return std::nullopt;
    }
    const double below = std::floor(value);
    const double fraction = value - below;
    auto rounded = static_cast<int>(below);
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, which is odd)
    // gives -2.
    if (fraction > 0.5 || (fraction == 0.5 && rounded % 2 != 0)) {
        ++rounded;
    }
    return static_cast<std::int16_t>(rounded);
}

double intFloor(double value) {
    return std::floor(value);
}

// Flooring, not truncation: 1501 / 2 = 750.5 gives 750, while -1.5 gives -2.
double dividedExperience(double xp, double multiplier) {
    return intFloor(xp / multiplier);
}

double shownExperience(double xp) {
    return dividedExperience(xp, 1.0);
}

std::optional<int> wholeNumberIn(std::string_view text, int low, int high, char decimalSeparator) {
    const auto number = parseNumber(text, decimalSeparator);
    // "5.0" and "5e0" pass as 5, but "5.5" and values outside low to high fail; the bounds keep
    // the int cast in range.
    if (!number || *number != std::floor(*number) || *number < low || *number > high) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

// Follows parseNumber's grammar step by step but computes no value, so it recognises a number
// whose value is out of range.
bool writtenAsNumber(std::string_view text, char separator) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return false;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::size_t pos = 0;
    const auto digits = [&] {
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            ++pos;
        }
        return pos - start;
    };
    // The trimmed text is non-empty, so its first byte can be read.
    if (text[pos] == '-') {
        ++pos;
    }
    std::size_t mantissa = digits();
    if (pos < text.size() && text[pos] == separator) {
        ++pos;
        mantissa += digits();
    }
    if (mantissa == 0) {
        return false;
    }
    if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            ++pos;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return pos == text.size();
}

bool numberTooLarge(std::string_view text, char decimalSeparator) {
    // True only for a well-formed text that parseNumber refuses: "1e400" yes, "abc" no, and
    // "1e-400" no, because it reads as 0.
    return writtenAsNumber(text, decimalSeparator) && !parseNumber(text, decimalSeparator);
}

} // namespace lxe
