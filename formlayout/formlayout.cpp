/*
 * Joins a prefix and three version numbers into a caption: "v", 1, 2, 3 gives "v1.2 r3".
 */
#include "formlayout.h"

namespace lxe::formlayout {

std::string versionedCaption(std::string_view prefix, int major, int minor, int revision) {
    return std::string(prefix) + std::to_string(major) + '.' + std::to_string(minor) + " r" +
           std::to_string(revision);
}

} // namespace lxe::formlayout
