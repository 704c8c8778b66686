#pragma once

#include "errorwords.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// Text as a window shows it, UTF-8 in and out: names and values from files
// or from the system made readable and safe in a message, long ones cut.
// Lengths are counted as the windows' toolkits count characters, in UTF-16
// code units, so that every front end cuts a text at the same place.
namespace lxe::windowtext {

// The bytes, each a Latin-1 character, in UTF-8.
std::string latin1AsUtf8(std::string_view bytes);

// A text from a file or from the system as the window shows it: UTF-8 where
// it is valid UTF-8 (without a byte order mark in front), else each byte as
// a Latin-1 character (a folder name is bytes, whatever the locale); every
// character that would start a line or reorder one (breaksOrReorders) as
// the bytes of its UTF-8 form, \xHH each, as the command line shows it.
std::string shownText(std::string_view bytes);

// The bytes read as UTF-8 the way the toolkits read it: a byte order mark in
// front dropped, each byte that is no part of a UTF-8 character replaced by
// U+FFFD. What the core puts in a message as it stands (a CSV delimiter)
// can be any byte.
std::string decodedUtf8(std::string_view bytes);

// The text's length in UTF-16 code units: a character beyond U+FFFF counts two.
std::size_t utf16Length(std::string_view text);

// A text cut in its middle when it is longer than `limit` characters, saying
// how long it is ("12345…67890 (10000 characters)"), so that a pasted value
// cannot make a message box as wide as the screen. A cut that falls inside
// a character beyond U+FFFF leaves "?" for its half.
std::string elidedText(std::string_view text, Language language, std::size_t limit = 64);

// The text with its first letter in capitals, as a message starts: a letter
// of Latin-1, Latin Extended-A, the Greek alphabet or Cyrillic, as the
// toolkits capitalise it; any other first character stays as it is.
std::string capitalised(std::string text);

// The words with %1, %2... replaced by the arguments in one pass, so that an
// argument holding "%2" stays as it is.
std::string withArguments(std::string_view words,
                          std::initializer_list<std::string_view> arguments);

} // namespace lxe::windowtext
