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
    const auto serial = serialNumber(name.substr(0, name.size() - kEnding.size()));
    return serial && versionName(*serial) == name ? *serial : 0;
}

std::optional<std::uint64_t> serialNumber(std::string_view digits) {
    std::uint64_t serial = 0;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto [end, failure] =
        std::from_chars(digits.data(), digits.data() + digits.size(), serial);
    if (failure != std::errc{} || end != digits.data() + digits.size() || serial == 0) {
        return std::nullopt;
    }
    return serial;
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
