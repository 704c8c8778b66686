/*
 * Splits and joins paths as text, with roots measured per platform: on Windows `windowsRootLength`
 * recognises drive, share and long-form roots through `pastName` and `driveLength`, and elsewhere
 * a root is only a leading "/". `splitPath` and `folderPrefix` both walk back to the last
 * separator but never into the root, so a root keeps its separator.
 */
#include "pathtext.h"

namespace lxe::files {

namespace {

#ifdef _WIN32
constexpr bool kWindowsPaths = true;
constexpr char kSeparator = '\\';
#else
constexpr bool kWindowsPaths = false;
constexpr char kSeparator = '/';
#endif

bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The end of the next name from `at`, and past the separator after it.
std::size_t pastName(std::string_view path, std::size_t at) {
    // For "\\server\share\x", pastName(path, 2) gives 9, just past "server\", and pastName(path,
    // 9) gives 15, just past "share\". A name with no separator after it ends at the path's end.
    while (at < path.size() && !isSeparator(path[at])) {
        ++at;
    }
    return at < path.size() ? at + 1 : at;
}

// "C:" or "C:\" from `at`, or 0.
std::size_t driveLength(std::string_view path, std::size_t at) {
    if (path.size() < at + 2 || !isDriveLetter(path[at]) || path[at + 1] != ':') {
        return 0;
    }
    // "C:\x" gives 3, while "C:" and "C:x" give 2.
    return path.size() > at + 2 && isSeparator(path[at + 2]) ? 3 : 2;
}

std::size_t windowsRootLength(std::string_view path) {
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) {
        // For "\\?\UNC\srv\sh\f" the scan starts at 8, after "UNC\", and passes the server and
        // then the share.
        if (path.substr(4, 4) == "UNC\\") {
            return pastName(path, pastName(path, 8)); // server, then share
        }
        const std::size_t drive = driveLength(path, 4);
        // "\\?\C:\" gives 4 + 3 = 7.
        return drive != 0 ? 4 + drive : pastName(path, 4);
    }
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        return pastName(path, pastName(path, 2)); // \\server\share\ .
    }
    if (const std::size_t drive = driveLength(path, 0); drive != 0) {
        return drive;
    }
    return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

} // namespace

bool isSeparator(char c) {
    return c == '/' || (kWindowsPaths && c == '\\');
}

std::size_t rootLength(std::string_view path) {
    if (kWindowsPaths) {
        return windowsRootLength(path);
    }
    return !path.empty() && path[0] == '/' ? 1 : 0;
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && !isSeparator(path.back()) &&
        !(kWindowsPaths && rootLength(path) == path.size() && path.back() == ':')) {
        path += kSeparator;
    }
    path += name;
    return path;
}

PathParts splitPath(std::string_view path) {
    const std::size_t root = rootLength(path);
    std::size_t cut = path.size();
    while (cut > root && !isSeparator(path[cut - 1])) {
        --cut;
    }
    std::string_view name = path.substr(cut);
    // With no separator and no root, "b" splits into "." and "b".
    if (cut == 0) {
        return {".", std::string(name)};
    }
    std::size_t folderEnd = cut;
    // The separator before the name goes, unless it is the root's own.
    while (folderEnd > root && isSeparator(path[folderEnd - 1])) {
        --folderEnd;
    }
    // The folder is not left empty when only separators stand before the name.
    if (folderEnd == 0) {
        folderEnd = cut;
    }
    return {std::string(path.substr(0, folderEnd)), std::string(name)};
}

std::string folderPrefix(std::string_view path) {
    std::size_t cut = path.size();
    const std::size_t root = rootLength(path);
    while (cut > root && !isSeparator(path[cut - 1])) {
        --cut;
    }
    // "/a/b" gives "/a/", "C:b" on Windows gives "C:", and "b" gives "".
    return std::string(path.substr(0, cut));
}

} // namespace lxe::files
