/*
 * Inspects and quotes text byte by byte for messages. utf8Length measures one well-formed UTF-8
 * character, and firstNonUtf8 steps through the text with it until a byte starts none.
 * breaksOrReorders classifies a character whose length is already known. hexEscaped keeps
 * printable ASCII and writes every other byte as \xHH.
 */
#include "messagetext.h"

namespace lxe {

std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Lead bytes C0 and C1 are left out because they could only start overlong encodings of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 the second byte must be at least A0, which rules out overlong three-byte forms;
        // after ED it is at most 9F, which rules out the surrogates.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 the minimum 90 rules out overlong four-byte forms; after F4 the maximum 8F
        // stops at U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test comes before any continuation byte is read, so a character cut off at the
    // end of the text returns 0 without reading past it.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::optional<std::size_t> firstNonUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(text, i);
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return std::nullopt;
}

// `length` must come from utf8Length at i, since the byte tests read up to length bytes from
// there.
bool breaksOrReorders(std::string_view text, std::size_t i, std::size_t length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (length == 1) {
        return byte(0) < 0x20 || byte(0) == 0x7f;
    }
    if (length == 2) {
        // C2 80 to C2 9F encodes the C1 controls U+0080 to U+009F.
        return byte(0) == 0xC2 && byte(1) <= 0x9F;
    }
    if (length == 3 && byte(0) == 0xE2 && byte(1) == 0x80) {
        return byte(2) >= 0xA8 && byte(2) <= 0xAE; // U+2028 to U+202E
    }
    return length == 3 && byte(0) == 0xE2 && byte(1) == 0x81 && byte(2) >= 0xA6 &&
           byte(2) <= 0xA9; // U+2066 to U+2069
}

std::string hexEscaped(std::string_view text, std::size_t maxBytes) {
    std::string out = "\"";
    for (const char c : text.substr(0, maxBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        // The quote and backslash are escaped too, so a quote inside the value cannot be mistaken
        // for the closing one: a"b becomes "a\x22b".
        if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
            out += c;
        } else {
            out += "\\x";
            appendHexDigits(out, byte);
        }
    }
    if (text.size() > maxBytes) {
        out += "...";
    }
    return out + "\"";
}

} // namespace lxe
