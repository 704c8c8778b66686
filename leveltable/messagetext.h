#pragma once

#include <optional>
#include <string>
#include <string_view>

// How the tools quote what an operator typed or what a file holds in a message.
namespace lxe {

// The text between double quotes, as it stands.
inline std::string quoted(std::string_view text);

// quoted(), with a value longer than a message holds whole cut in the middle
// at character boundaries and its length told: "\"1234…7890\" (900000 bytes)".
inline std::string quotedValue(std::string_view text) {
    constexpr std::size_t kKept = 30; // bytes kept at each end
    if (text.size() <= 2 * kKept + 10) {
        return quoted(text);
    }
    const auto continuation = [&](std::size_t at) {
        return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    std::size_t head = kKept;
    while (head > 0 && continuation(head)) {
        --head;
    }
    std::size_t tail = text.size() - kKept;
    while (tail < text.size() && continuation(tail)) {
        ++tail;
    }
    return "\"" + std::string(text.substr(0, head)) + "\u2026" + std::string(text.substr(tail)) +
           "\" (" + std::to_string(text.size()) + " bytes)";
}

inline std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

// The byte as two upper-case hexadecimal digits after `out`: the one hex
// table of every escaping ("\xFF" on a terminal, "\u001B" in JSON, "0xFF").
inline void appendHexDigits(std::string& out, unsigned char byte) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    out += digits[byte >> 4];
    out += digits[byte & 0xf];
}

// How many bytes the UTF-8 character starting at text[i] takes; 0 when no
// well-formed character starts there (overlong forms and surrogates included).
std::size_t utf8Length(std::string_view text, std::size_t i);

// Where the first byte lies that is not part of a well-formed UTF-8
// character; nullopt for text that is UTF-8 throughout.
std::optional<std::size_t> firstNonUtf8(std::string_view text);

// Whether the UTF-8 character of `length` bytes at text[i] is a control
// character: C0 (below U+0020), DEL (U+007F) or C1 (U+0080 to U+009F); or
// one that starts a line or reorders one in a viewer that honours it: the
// line and paragraph separators (U+2028, U+2029) and the bidirectional
// embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069).
// Neither a terminal nor a message box shows one as it is.
bool breaksOrReorders(std::string_view text, std::size_t i, std::size_t length);

// The text between double quotes with printable ASCII as is and every other
// byte (and the quote and backslash) as \xHH, cut after maxBytes with "...".
std::string hexEscaped(std::string_view text, std::size_t maxBytes = std::string_view::npos);

} // namespace lxe
