#pragma once

#include "result.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// The names and bounds of a save, the same on every system.
namespace lxe::files {

// Names of a save's temporary files: "<file>.lxe-tmp-MXXXXX" for the new file
// and the new backup (M the system's mark), "<backup>.lxe-prev" for the
// previous backup, and "<version>.lxe-tmp-MXXXXX" in the history folder.
constexpr std::string_view kTempInfix = ".lxe-tmp-";
constexpr std::string_view kPreviousSuffix = ".lxe-prev";
// The file in a folder whose first byte a save locks (see FolderLock).
constexpr std::string_view kLockName = ".lxe-lock";
// How often a wait for a lock, or for a file another program holds, looks again.
constexpr auto kLockPoll = std::chrono::milliseconds(20);
// The longest file name the file systems a server lives on take.
constexpr std::size_t kNameMax = 255;
// A leftover is compared with the file it stood for up to this many bytes.
constexpr std::size_t kLeftoverCompareBytes = 64 * 1024 * 1024;
// Versions removed after one save at most, so that a history grown far beyond
// its bound (by hand, or with a smaller --history) shrinks over several saves
// instead of holding the lock for as long as thousands of removals take.
constexpr std::size_t kMaxTrimmedPerSave = 64;
// Leftover temporary files removed by one save at most, for the same reason:
// thousands planted in the folder cost each save a bounded time.
constexpr std::size_t kMaxClearedPerSave = 64;
// Names at most tried past a folder, link or other file planted where the
// next version would go.
constexpr int kMaxSkippedNames = 64;

// `base` and `suffix` (and `extra` more characters) as one name that fits:
// a long base is cut in front of the suffix, so that a file whose own name
// is long still has temporary names.
inline std::string fitted(std::string_view base, std::string_view suffix, std::size_t extra = 0) {
    const std::size_t room = kNameMax - suffix.size() - extra;
    return std::string(base.substr(0, std::min(base.size(), room))) + std::string(suffix);
}
// The letter after the infix that tells which system's save made a
// temporary name: a save clears only what a save of its own kind left, as
// one of the other kind may be saving in the folder (a share both reach)
// when it cannot take the same lock.
#ifdef _WIN32
constexpr char kTempMark = 'w';
#else
constexpr char kTempMark = 'u';
#endif
// How many letters or digits follow the mark.
constexpr std::size_t kTempNoise = 5;
// What every temporary name a save of this system makes beside `beside`
// starts with.
inline std::string tempPrefix(std::string_view beside) {
    return fitted(beside, kTempInfix, 1 + kTempNoise) + kTempMark;
}
// Where a save parks the previous backup while it replaces the file.
inline std::string previousName(std::string_view backup) {
    return fitted(backup, kPreviousSuffix);
}

// An error with the errno that caused it.
inline Error systemError(ErrorCode code, int errnoValue, std::string value = {}) {
    Error error;
    error.code = code;
    error.systemError = errnoValue;
    error.value = std::move(value);
    return finished(std::move(error));
}

inline Error plainError(ErrorCode code, std::string value = {}) {
    Error error;
    error.code = code;
    error.value = std::move(value);
    return finished(std::move(error));
}

} // namespace lxe::files
