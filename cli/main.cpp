#include "expdatcli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = lxe::cli::run(args, std::cin, std::cout, std::cerr);
    // Output that never arrived (a full device, a closed file) is a failure, not a success.
    errno = 0;
    std::cout.flush();
    int failure = errno;
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        failure = failure != 0 ? failure : errno;
        std::cerr << "expdat: cannot write to standard output"
                  << (failure != 0 ? std::string(": ") + std::strerror(failure) : std::string())
                  << '\n';
        return lxe::cli::kExitFailed;
    }
    return status;
}
