#pragma once

#include "fuzzchecks.h"

#include <cstdio>
#include <cstdlib>

// libFuzzer treats an abort as a finding and saves the input that caused it.
namespace lxe::fuzz {

inline int runCheck(Finding (*check)(Input), const std::uint8_t* data, std::size_t size) {
    if (const Finding finding = check(Input(data, size))) {
        std::fprintf(stderr, "finding: %s\n", finding->c_str());
        std::abort();
    }
    return 0;
}

} // namespace lxe::fuzz
