#pragma once

#include <string>
#include <string_view>

// Paths as text, split and joined the one way this system's calls read
// them: "/" separates names everywhere; on Windows "\" does too, a path may
// start with a drive ("C:"), a share ("\\server\share") or the long form
// ("\\?\C:\", "\\?\UNC\server\share"), and a name joined to a folder takes
// "\" (a "\\?\" path takes no "/").
namespace lxe::files {

bool isSeparator(char c);

// How many characters of `path` name its root: "/" (1), and on Windows
// "C:" (2), "C:\" (3), "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\";
// 0 for a relative path.
std::size_t rootLength(std::string_view path);

// `name` in `folder`, with one separator between them.
std::string joinPath(std::string_view folder, std::string_view name);

struct PathParts {
    std::string folder; // "." for a bare name; a root keeps its separator ("/", "C:\")
    std::string name;
};
// A path's folder and last name.
PathParts splitPath(std::string_view path);

// The folder part of a path with its separator, to which a name is appended
// as it is ("" for a bare name).
std::string folderPrefix(std::string_view path);

} // namespace lxe::files
