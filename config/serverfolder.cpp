/*
 * Maps a server path written with a Windows drive letter to a folder on this system.
 * hostServerPath returns any other path unchanged. For a drive path it tries Wine's dosdevices
 * entry under $WINEPREFIX or ~/.wine first, then the WSL mount. Under Wine, lookedUpAsWine
 * resolves each name whatever its ASCII case. serverExpDatPath runs a drive path through
 * hostServerPath twice, once for the folder and once for Script\Exp.dat, so the case of those two
 * names is resolved too.
 */
#include "serverfolder.h"

#include "expdatfile.h"
#include "fileaccess.h"

#include <cstdlib>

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

// An empty path counts as missing, so without a Wine prefix or HOME the Wine entry never matches.
bool exists(const std::string& path) {
    return !path.empty() && files::identityOf(path).ok();
}

// Only ASCII letters fold; every other byte must match exactly.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerLetter(a[i]) != lowerLetter(b[i])) {
            return false;
        }
    }
    return true;
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// `rest` under the drive's folder `root` as Wine finds it: each name that is
// not on disk as written matches an entry of its folder whatever its case
// (ASCII letters, as Windows programs name their folders). From the first
// name that matches nothing on, the rest stays as written; separators too.
std::string lookedUpAsWine(const std::string& root, std::string_view rest) {
    std::string found = root;
    std::string folder = root;
    // Once a name matches nothing, no later name is looked up and the rest is appended as written.
    bool lost = false;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        if (isSeparator(rest[pos])) {
            found += rest[pos++];
            continue;
        }
        std::size_t end = pos;
        while (end < rest.size() && !isSeparator(rest[end])) {
            ++end;
        }
        std::string name(rest.substr(pos, end - pos));
        // With root holding "gameserver", the name "GameServer" is replaced by it and the next
        // name is looked for under root/gameserver.
        if (!lost && !exists(joined(folder, name))) {
            lost = true;
            // A folder that cannot be listed leaves the name unmatched.
            if (const auto entries = files::listFolder(folder)) {
                for (const files::FolderEntry& entry : entries.value()) {
                    if (sameIgnoringCase(entry.name, name)) {
                        name = entry.name;
                        lost = false;
                        break;
                    }
                }
            }
        }
        folder = joined(folder, name);
        found += name;
        pos = end;
    }
    return found;
}

} // namespace

bool isDrivePath(std::string_view serverPath) {
    // "D:" and "d:\x" are drive paths; "D:x" and "1:\x" are not.
    return serverPath.size() >= 2 && isLetter(serverPath[0]) && serverPath[1] == ':' &&
           (serverPath.size() == 2 || serverPath[2] == '\\' || serverPath[2] == '/');
}

Result<std::string> hostServerPath(std::string_view serverPath, const DriveRoots& roots) {
    if (!isDrivePath(serverPath)) {
        return std::string(serverPath);
    }
    // Lowered because the dosdevices entry and the WSL mount both use the small letter, as in "d:"
    // and "/mnt/d".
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
    // A bare "D:" is treated as the drive's root.
    if (rest.empty()) {
        rest = "\\";
    }
    if (exists(wineEntry)) {
        return lookedUpAsWine(wineEntry, rest);
    }
    if (exists(wslMount)) {
        // The rest is appended as written, backslashes included.
        return wslMount + std::string(rest);
    }
    Error error;
    error.code = ErrorCode::DriveNotMapped;
    error.value = std::string(serverPath);
    // The error carries both places tried, the Wine entry (empty when no prefix) and the WSL
    // mount.
    error.file = wineEntry;
    error.text = wslMount;
    return finished(std::move(error));
}

DriveRoots environmentDriveRoots() {
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::string(value) : std::string();
    };
    DriveRoots roots;
    roots.winePrefix = variable("WINEPREFIX");
    roots.home = variable("HOME");
    return roots;
}

Result<std::string> serverExpDatPath(std::string_view serverPath, const DriveRoots& roots) {
    const auto folder = hostServerPath(serverPath, roots);
    if (!folder) {
        // A drive that maps nowhere stops here, before Exp.dat is looked for.
        return folder.error();
    }
    if (isDrivePath(serverPath)) {
        // Builds Script\Exp.dat in Windows form first so that its names are resolved like the
        // folder's; if that fails, the path is built on the resolved folder instead.
        if (const auto found = hostServerPath(expdat::expDatPath(serverPath), roots)) {
            return expdat::hostPath(found.value());
        }
    }
    return expdat::expDatPath(folder.value());
}

} // namespace lxe::config
