#include "configlocation.h"

namespace lxe::config {

namespace {

constexpr std::string_view kFileName = "config.cfg";
constexpr std::string_view kAppFolder = "level-xp-editor";

std::string joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

} // namespace

std::vector<std::string> configFileCandidates(std::string_view programFolder,
                                              std::string_view xdgConfigHome,
                                              std::string_view home) {
    std::vector<std::string> candidates{joined(programFolder, kFileName)};
    // Relative XDG values are invalid and ignored, as the base-directory rules say.
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') {
        candidates.push_back(joined(joined(xdgConfigHome, kAppFolder), kFileName));
    } else if (!home.empty()) {
        candidates.push_back(joined(joined(joined(home, ".config"), kAppFolder), kFileName));
    }
    return candidates;
}

} // namespace lxe::config
