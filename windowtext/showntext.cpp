/*
 * Turns bytes from files, the system or the core into UTF-8 a window can show, and measures and
 * cuts text the way the toolkits do. shownText drops a leading byte order mark only from valid
 * UTF-8 and reads anything else as Latin-1, while decodedUtf8 always drops the mark and swaps each
 * bad byte for U+FFFD. utf16Length, elidedText, firstUnits and lastUnits all walk the text a
 * character at a time with the same count: a four-byte character is two units and a stray byte is
 * one. As a result, every front end cuts at the same unit. capitalised decodes only the first
 * character, maps it through capitalOf and re-encodes it.
 */
#include "showntext.h"

#include "messagetext.h"

#include <algorithm>

namespace lxe::windowtext {

namespace {

std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Only one mark is dropped; a second one right after it stays as a character of the text.
    return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

// How many bytes the character at text[i] takes; a byte that starts none
// counts as one character of its own.
std::size_t characterLength(std::string_view text, std::size_t i) {
    return std::max<std::size_t>(utf8Length(text, i), 1);
}

std::size_t utf16Units(std::size_t utf8Bytes) {
    return utf8Bytes == 4 ? 2 : 1;
}

// The first `units` UTF-16 code units of the text, and the last. Half a
// character beyond U+FFFF is no character: "?" stands for it, as the
// toolkits write a lone surrogate in UTF-8.
std::string firstUnits(std::string_view text, std::size_t units) {
    std::string head;
    for (std::size_t i = 0, taken = 0; i < text.size() && taken < units;) {
        const std::size_t length = characterLength(text, i);
        // A two-unit character that would pass the limit is cut in half: '?' stands for its first
        // half and the walk ends, so the head is exactly `units` long. For "ab", then a character
        // beyond U+FFFF, with units 3, the head is "ab?".
        if (taken + utf16Units(length) > units) {
            head += '?';
            break;
        }
        head += text.substr(i, length);
        taken += utf16Units(length);
        i += length;
    }
    return head;
}

std::string lastUnits(std::string_view text, std::size_t units) {
    const std::size_t total = utf16Length(text);
    const std::size_t skipped = total > units ? total - units : 0;
    std::size_t i = 0;
    std::size_t passed = 0;
    while (i < text.size() && passed < skipped) {
        const std::size_t length = characterLength(text, i);
        // The skip ends inside a two-unit character: its first half is dropped and '?' stands for
        // the second, so the tail stays exactly `units` long.
        if (passed + utf16Units(length) > skipped) {
            return "?" + std::string(text.substr(i + length));
        }
        passed += utf16Units(length);
        i += length;
    }
    return std::string(text.substr(i));
}

char32_t decoded(std::string_view text, std::size_t length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (length == 1) {
        return byte(0);
    }
    // A lead byte of an n-byte character keeps 7 - n payload bits, which 0xFF >> (n + 1) masks.
    // For é, C3 A9: 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives U+00E9.
    char32_t c = byte(0) & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        c = (c << 6) | (byte(k) & 0x3F);
    }
    return c;
}

std::string encoded(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

bool within(char32_t c, char32_t first, char32_t last) {
    return c >= first && c <= last;
}

// The capital of a letter of Latin-1, Latin Extended-A, the Greek alphabet
// or Cyrillic, as Unicode's simple case mapping gives it; any other
// character as it is.
char32_t capitalOf(char32_t c) {
    // In the runs below, case pairs sit side by side, but the small letter is the odd code point
    // in some runs and the even one in others; `odd` picks which runs apply. So U+0101 becomes
    // U+0100, and U+0140 becomes U+013F.
    const bool odd = (c & 1) != 0;
    // Runs where the capital sits 0x20 lower, as 'a' (0x61) to 'A' (0x41). The final sigma,
    // between the two Greek runs, is left to the switch.
    if (within(c, 'a', 'z') || (within(c, 0xE0, 0xFE) && c != 0xF7) || within(c, 0x3B1, 0x3C1) ||
        within(c, 0x3C3, 0x3CB) || within(c, 0x430, 0x44F)) {
        return c - 0x20;
    }
    if ((odd && (within(c, 0x100, 0x12F) || within(c, 0x132, 0x137) || within(c, 0x14A, 0x177) ||
                 within(c, 0x460, 0x481) || within(c, 0x48A, 0x4BF) || within(c, 0x4D0, 0x4FF))) ||
        (!odd && (within(c, 0x139, 0x148) || within(c, 0x179, 0x17E) || within(c, 0x4C1, 0x4CE)))) {
        return c - 1;
    }
    if (within(c, 0x450, 0x45F)) {
        return c - 0x50;
    }
    if (within(c, 0x3AD, 0x3AF)) {
        return c - 0x25;
    }
    if (within(c, 0x3CD, 0x3CE)) {
        return c - 0x3F;
    }
    switch (c) {
    case 0xB5: // the micro sign, a Greek mu
        return 0x39C;
    case 0xFF:
        return 0x178;
    case 0x131: // the dotless i
        return 'I';
    case 0x17F: // the long s
        return 'S';
    case 0x3AC:
        return 0x386;
    case 0x3C2: // the final sigma
        return 0x3A3;
    case 0x3CC:
        return 0x38C;
    case 0x4CF:
        return 0x4C0;
    default:
        return c;
    }
}

} // namespace

std::string latin1AsUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        text += encoded(static_cast<unsigned char>(c));
    }
    return text;
}

std::string shownText(std::string_view bytes) {
    const std::string text =
        firstNonUtf8(bytes) ? latin1AsUtf8(bytes) : std::string(withoutByteOrderMark(bytes));
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = characterLength(text, i);
        // Escaping runs after the Latin-1 fallback, so a C1 control byte 0x85 is written \xC2\x85,
        // the bytes of its UTF-8 form, and a tab is written \x09.
        if (breaksOrReorders(text, i, length)) {
            for (std::size_t k = 0; k < length; ++k) {
                shown += "\\x";
                appendHexDigits(shown, static_cast<unsigned char>(text[i + k]));
            }
        } else {
            shown += text.substr(i, length);
        }
        i += length;
    }
    return shown;
}

std::string decodedUtf8(std::string_view bytes) {
    // The mark is dropped before any byte is checked. A bad byte does not turn the whole text into
    // Latin-1: only that byte becomes U+FFFD, one step at a time.
    const std::string_view text = withoutByteOrderMark(bytes);
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(text, i);
        if (length == 0) {
            valid += "\uFFFD";
            ++i;
        } else {
            valid += text.substr(i, length);
            i += length;
        }
    }
    return valid;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = characterLength(text, i);
        units += utf16Units(length);
        i += length;
    }
    return units;
}

std::string elidedText(std::string_view text, Language language, std::size_t limit) {
    const std::size_t length = utf16Length(text);
    if (length <= limit) {
        return std::string(text);
    }
    // Each side keeps two units fewer than half the limit, or one when half the limit is under 3.
    // Limit 10 over "abcdefghijk" keeps 3 and gives "abc…ijk (11 characters)"; the default 64
    // keeps 30. The count said is the whole text's.
    const std::size_t kept = limit / 2 >= 3 ? limit / 2 - 2 : 1;
    return firstUnits(text, kept) + "\u2026" + lastUnits(text, kept) +
           withArguments(language == Language::French ? " (%1 caractères)" : " (%1 characters)",
                         {std::to_string(length)});
}

std::string capitalised(std::string text) {
    if (text.empty()) {
        return text;
    }
    // Beyond U+FFFF, or no character at all, there is no capital to take.
    const std::size_t length = utf8Length(text, 0);
    if (length == 0 || length > 3) {
        return text;
    }
    const char32_t first = decoded(text, length);
    const char32_t capital = capitalOf(first);
    if (capital != first) {
        // The capital may take fewer bytes than the small letter: 'ı' (two bytes) becomes 'I'
        // (one). The replace therefore covers the original length.
        text.replace(0, length, encoded(capital));
    }
    return text;
}

std::string withArguments(std::string_view words,
                          std::initializer_list<std::string_view> arguments) {
    std::string out;
    out.reserve(words.size() + 32);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Only one digit is read after the sign, so %10 is argument 1 followed by a literal 0.
        const std::size_t number =
            words[i] == '%' && i + 1 < words.size() && words[i + 1] >= '1' && words[i + 1] <= '9'
                ? static_cast<std::size_t>(words[i + 1] - '0')
                : 0;
        // A number with no argument, as %3 with two arguments, is copied as written. Arguments are
        // appended to `out` and never rescanned, which keeps an argument's own "%2" intact.
        if (number == 0 || number > arguments.size()) {
            out += words[i];
            continue;
        }
        out += *(arguments.begin() + (number - 1));
        ++i;
    }
    return out;
}

} // namespace lxe::windowtext
