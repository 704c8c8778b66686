#include "consoletext.h"
#include "expdatcli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

// Runs the command with `out` and `err` as its standard output and error.
int runAndFlush(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    lxe::cli::RunFacts facts;
    const int status = lxe::cli::run(args, std::cin, out, err, facts);
    // Output that never arrived (a full device, a closed file) is a failure, not a success.
    errno = 0;
    out.flush();
    int failure = errno;
    if (!out || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        failure = failure != 0 ? failure : errno;
        err << "expdat: cannot write to standard output"
            << (failure != 0 ? std::string(": ") + std::strerror(failure) : std::string())
            << (facts.wroteFile ? "; the edit was saved all the same: do not run it again" : "")
            << '\n';
        err.flush();
        if (facts.wroteFile) {
            return lxe::cli::kExitSavedUnsure;
        }
        // Never a result that was not told: for diff and check 1 is one.
        return facts.statusIsResult ? lxe::cli::kExitUsage : lxe::cli::kExitFailed;
    }
    err.flush();
    return status;
}

} // namespace

#ifdef _WIN32

namespace {

std::string utf8Of(const wchar_t* text) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return {};
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(length - 1));
    return narrow;
}

int errnoOfWrite(DWORD code) {
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    default:
        return EIO;
    }
}

// Writes all of `bytes` to a pipe or a file.
bool writeBytes(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20));
        if (!::WriteFile(handle, bytes.data(), piece, &written, nullptr) || written == 0) {
            errno = errnoOfWrite(::GetLastError());
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// Writes UTF-8 text to a console as UTF-16: every character shows as
// itself, whatever the console's code page.
bool writeConsole(HANDLE handle, std::string_view text) {
    const std::u16string wide = lxe::cli::utf16Of(text);
    std::u16string_view left(wide);
    while (!left.empty()) {
        // Old consoles refuse one very long write.
        constexpr std::size_t kPiece = 8192;
        std::size_t piece = std::min(left.size(), kPiece);
        if (piece < left.size() && left[piece - 1] >= 0xD800 && left[piece - 1] <= 0xDBFF) {
            --piece; // a surrogate pair stays whole
        }
        DWORD written = 0;
        if (!::WriteConsoleW(handle, left.data(), static_cast<DWORD>(piece), &written, nullptr) ||
            written == 0) {
            errno = errnoOfWrite(::GetLastError());
            return false;
        }
        left.remove_prefix(written);
    }
    return true;
}

// Standard output or error as the program writes to it: whole lines as
// UTF-16 to a console, UTF-8 bytes in large writes to a pipe or a file.
lxe::cli::LineWriter writerFor(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
        return lxe::cli::LineWriter(
            [handle](std::string_view text) { return writeConsole(handle, text); }, true);
    }
    return lxe::cli::LineWriter(
        [handle](std::string_view bytes) { return writeBytes(handle, bytes); }, false);
}

} // namespace

// The arguments in UTF-16, so that any file name arrives whole; the program
// works in UTF-8 inside, and its file access goes through the wide API.
int wmain(int argc, wchar_t** argv) {
    // Bytes in as they are: no end at Ctrl-Z in a CSV read from standard
    // input. Output goes past the C runtime, which writes a console byte by
    // byte.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(utf8Of(argv[i]));
    }
    lxe::cli::LineWriter outWriter = writerFor(STD_OUTPUT_HANDLE);
    lxe::cli::LineWriter errWriter = writerFor(STD_ERROR_HANDLE);
    std::ostream out(&outWriter);
    std::ostream err(&errWriter);
    // A failure told on the console after the lines before it.
    err.tie(&out);
    return runAndFlush(args, out, err);
}

#else

int main(int argc, char** argv) {
    return runAndFlush(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}

#endif
