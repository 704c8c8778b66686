#include "expdatcli.h"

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

int runAndFlush(const std::vector<std::string>& args) {
    lxe::cli::RunFacts facts;
    const int status = lxe::cli::run(args, std::cin, std::cout, std::cerr, facts);
    // Output that never arrived (a full device, a closed file) is a failure, not a success.
    errno = 0;
    std::cout.flush();
    int failure = errno;
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        failure = failure != 0 ? failure : errno;
        std::cerr << "expdat: cannot write to standard output"
                  << (failure != 0 ? std::string(": ") + std::strerror(failure) : std::string())
                  << (facts.wroteFile ? "; the edit was saved all the same: do not run it again"
                                      : "")
                  << '\n';
        if (facts.wroteFile) {
            return lxe::cli::kExitSavedUnsure;
        }
        // Never a result that was not told: for diff and check 1 is one.
        return facts.statusIsResult ? lxe::cli::kExitUsage : lxe::cli::kExitFailed;
    }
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

// The console shows what expdat writes as UTF-8 while it runs, and the code
// page it had before afterwards.
class Utf8Console {
public:
    Utf8Console()
        : previous_(::GetConsoleOutputCP()) {
        if (previous_ != 0) {
            ::SetConsoleOutputCP(CP_UTF8);
        }
    }
    ~Utf8Console() {
        if (previous_ != 0) {
            ::SetConsoleOutputCP(previous_);
        }
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    UINT previous_;
};

} // namespace

// The arguments in UTF-16, so that any file name arrives whole; the program
// works in UTF-8 inside, and its file access goes through the wide API.
int wmain(int argc, wchar_t** argv) {
    // Bytes in and out as they are: no CR added before LF, no end at Ctrl-Z
    // in a CSV read from standard input.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    const Utf8Console console;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(utf8Of(argv[i]));
    }
    return runAndFlush(args);
}

#else

int main(int argc, char** argv) {
    return runAndFlush(std::vector<std::string>(argv + 1, argv + argc));
}

#endif
