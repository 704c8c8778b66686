// The names of a history's versions: the same on every system, so that a
// history copied between them reads the same. And the tests' fault hook,
// which every system's file access asks at its steps.

#include "fileaccess.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace lxe::files {

std::uint64_t versionSerial(std::string_view name) {
    constexpr std::string_view kEnding = ".dat";
    if (!name.ends_with(kEnding)) {
        return 0;
    }
    const std::string_view digits = name.substr(0, name.size() - kEnding.size());
    std::uint64_t serial = 0;
    const auto [end, failure] =
        std::from_chars(digits.data(), digits.data() + digits.size(), serial);
    if (digits.empty() || failure != std::errc{} || end != digits.data() + digits.size()) {
        return 0;
    }
    return versionName(serial) == name ? serial : 0;
}

std::string versionName(std::uint64_t serial) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%06llu.dat", static_cast<unsigned long long>(serial));
    return text.data();
}

namespace {

FaultHook& currentHook() {
    static FaultHook hook;
    return hook;
}

} // namespace

FaultHookGuard::FaultHookGuard(FaultHook hook) {
    currentHook() = std::move(hook);
}

FaultHookGuard::~FaultHookGuard() {
    currentHook() = nullptr;
}

int faultAt(Step step) {
    const FaultHook& hook = currentHook();
    return hook ? hook(step) : 0;
}

} // namespace lxe::files
