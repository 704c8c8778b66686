#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text that must be UTF-8 (JSON, messages) made from bytes that need not be
// (file names, file contents).
namespace lxe::cli {

// Where the first byte lies that is not part of a well-formed UTF-8
// character; nullopt for text that is UTF-8 throughout.
std::optional<std::size_t> firstNonUtf8(std::string_view text);

// The text with every byte that is not part of a UTF-8 character written as
// \xHH (a backslash, "x" and two hexadecimal digits); UTF-8 text as it is.
// Messages and JSON show file names so.
std::string utf8Shown(std::string_view text);

} // namespace lxe::cli
