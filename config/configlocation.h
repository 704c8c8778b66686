#pragma once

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

} // namespace lxe::config
