#include "serverfolder.h"

#include "fileaccess.h"

namespace lxe::config {

namespace {

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char lowerLetter(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string joined(std::string folder, std::string_view name) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    folder += name;
    return folder;
}

bool exists(const std::string& path) {
    return !path.empty() && files::identityOf(path).ok();
}

} // namespace

bool isDrivePath(std::string_view serverPath) {
    return serverPath.size() >= 2 && isLetter(serverPath[0]) && serverPath[1] == ':' &&
           (serverPath.size() == 2 || serverPath[2] == '\\' || serverPath[2] == '/');
}

Result<std::string> hostServerPath(std::string_view serverPath, const DriveRoots& roots) {
    if (!isDrivePath(serverPath)) {
        return std::string(serverPath);
    }
    const char letter = lowerLetter(serverPath[0]);
    std::string wineEntry;
    const std::string prefix =
        !roots.winePrefix.empty()
            ? roots.winePrefix
            : (roots.home.empty() ? std::string() : joined(roots.home, ".wine"));
    if (!prefix.empty()) {
        wineEntry = joined(joined(prefix, "dosdevices"), std::string{letter, ':'});
    }
    const std::string wslMount = joined(roots.wslMountRoot, std::string(1, letter));

    std::string_view rest = serverPath.substr(2);
    for (const std::string& root : {wineEntry, wslMount}) {
        if (exists(root)) {
            return root + (rest.empty() ? std::string("\\") : std::string(rest));
        }
    }
    Error error;
    error.code = ErrorCode::DriveNotMapped;
    error.value = std::string(serverPath);
    error.file = wineEntry;
    error.text = wslMount;
    return finished(std::move(error));
}

} // namespace lxe::config
