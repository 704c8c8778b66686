/*
 * Decides which config.cfg start-up reads and reads it. configFileCandidates lists the program
 * folder first, then one per-user place. loadConfiguration takes the first candidate whose
 * identity can be read. If none can, it falls back to the first candidate so that the read error
 * still names a concrete path. The file, capped at kMaxConfigBytes, goes to readConfig, or the
 * failure is kept as readError with no actions.
 */
#include "configlocation.h"

#include "fileaccess.h"

#include <algorithm>

namespace lxe::config {

namespace {

constexpr std::string_view kFileName = "config.cfg";
constexpr std::string_view kAppFolder = "level-xp-editor";
// Far more than any configuration of two keys needs.
constexpr std::size_t kMaxConfigBytes = 1024 * 1024;

// Adds a '/' only between a non-empty folder and the name: joined("/opt/x", "config.cfg") gives
// "/opt/x/config.cfg", joined("", "config.cfg") gives "config.cfg".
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

Configuration loadConfiguration(std::string_view programFolder, std::string_view xdgConfigHome,
                                std::string_view home) {
    Configuration configuration;
    configuration.candidates = configFileCandidates(programFolder, xdgConfigHome, home);
    const auto found =
        std::find_if(configuration.candidates.begin(), configuration.candidates.end(),
                     [](const std::string& path) { return files::identityOf(path).ok(); });
    configuration.path =
        found != configuration.candidates.end() ? *found : configuration.candidates.front();
    const auto text = files::readWholeFile(configuration.path, kMaxConfigBytes);
    if (!text) {
        // Returns with a default ReadResult, so a file that cannot be read yields no actions and
        // no warnings.
        configuration.readError = atStage(text.error(), ErrorStage::Read, configuration.path);
        return configuration;
    }
    configuration.result = readConfig(std::string_view(text.value().data(), text.value().size()));
    return configuration;
}

} // namespace lxe::config
