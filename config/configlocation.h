#pragma once

#include "configreader.h"
#include "result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lxe::config {

// Where config.cfg is looked for, in order: the program's own folder, then
// (for an installed program whose folder holds none) $XDG_CONFIG_HOME, or
// ~/.config when that is unset or empty, under level-xp-editor/. Empty
// environment values are passed as empty views.
std::vector<std::string> configFileCandidates(std::string_view programFolder,
                                              std::string_view xdgConfigHome,
                                              std::string_view home);

// What start-up found: the file it read, or why none could be read.
struct Configuration {
    std::vector<std::string> candidates; // every place looked in, in order
    std::string path;                    // the first that exists, else the first looked in
    std::optional<Error> readError;      // why no file could be read; then no actions
    ReadResult result;                   // the actions to apply in order, and the warnings
};

// Finds config.cfg among the candidates and reads it.
Configuration loadConfiguration(std::string_view programFolder, std::string_view xdgConfigHome,
                                std::string_view home);

} // namespace lxe::config
