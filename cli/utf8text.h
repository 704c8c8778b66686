#pragma once

#include "messagetext.h"
#include "result.h"

#include <optional>
#include <string>
#include <string_view>

// Text the command line shows (on a terminal, in JSON, in a picture) made
// from bytes that need not be UTF-8 or printable: file names, file contents.
// What it shows can never pass for a line of its own or move the cursor.
namespace lxe::cli {

// Whether this is expdat for Windows, whose advice names Windows' ways (an
// administrator, Notepad) where Linux's (root, iconv) would not help.
#ifdef _WIN32
inline constexpr bool kOnWindows = true;
#else
inline constexpr bool kOnWindows = false;
#endif

// The text with every byte that is not part of a UTF-8 character, and each
// byte of a control character (C0 such as a line end or ESC, DEL, and C1
// such as U+009B), written as \xHH (a backslash, "x" and two upper-case
// hexadecimal digits); other UTF-8 text as it is. Every line the command
// line prints, on standard output and standard error, goes through it.
std::string shownText(std::string_view text);

// A name (of a file, of a curve) as shownText shows it, and a backslash
// written \x5C too, so that the shown name reads back to its bytes: "\xFF"
// typed in a name shows as \x5CxFF, the byte 0xFF as \xFF. On Windows,
// where a backslash separates folders and is in no name, it stays as it is.
std::string shownName(std::string_view name);

// The error's message with the file it names (and a path it holds as its
// value) shown by shownName, and for a save refused by the lock, the history
// or the folder's permissions, the option or right that helps, in the terms
// of Windows when `windows` is set. A message of the command line's own,
// already made with shown names, is given as it stands.
std::string shownMessage(const Error& error, bool windows = kOnWindows);

} // namespace lxe::cli
