#pragma once

#include "fileaccess.h"

#include <string>

namespace lxe::files {

// Each system's own resolution of a path to an opened folder and a name
// there, by the rules openFileFolder tells; with followLast, a link at the
// last name is followed as any other.
Result<FileInFolder> resolveSafely(const std::string& path, bool followLast);

} // namespace lxe::files
