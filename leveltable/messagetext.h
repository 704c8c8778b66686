#pragma once

#include <string>
#include <string_view>

// How the tools quote what an operator typed or what a file holds in a message.
namespace lxe {

// The text between double quotes, as it stands.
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

// The text between double quotes with printable ASCII as is and every other
// byte (and the quote and backslash) as \xHH, cut after maxBytes with "...".
std::string hexEscaped(std::string_view text, std::size_t maxBytes = std::string_view::npos);

} // namespace lxe
