#include "messagetext.h"

namespace lxe {

std::string hexEscaped(std::string_view text, std::size_t maxBytes) {
    std::string out = "\"";
    for (const char c : text.substr(0, maxBytes)) {
        const auto byte = static_cast<unsigned char>(c);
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
