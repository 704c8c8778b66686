#pragma once

// A pause right before a save puts its new file in place, for tests.

#include "fileaccess.h"

#include <cerrno>
#include <functional>

namespace testfiles {

// While it lives, runs `run` right before a save puts its new file in place
// (where another program could act); with `withoutExchange` the save then
// goes on by a plain rename, as on a file system that cannot exchange names.
class AtReplace {
public:
    explicit AtReplace(std::function<void()> run, bool withoutExchange = false)
        : guard_([run = std::move(run), withoutExchange](lxe::files::Step step) {
            if (step != lxe::files::Step::Exchange) {
                return 0;
            }
            if (run) {
                run();
            }
            return withoutExchange ? EINVAL : 0;
        }) {}

private:
    lxe::files::FaultHookGuard guard_;
};

} // namespace testfiles
