/*
 * Builds the paths of Exp.dat, its backup and its history folder from a server path, and wraps the
 * lxe::files calls so that each failure is tagged with a stage (Read, Write or Load) and the path
 * it concerns. loadFile chains readFile, which caps the read at kMaxFileBytes, with decodeFile.
 * listHistory turns a missing history folder into an empty list.
 */
#include "expdatfile.h"

#include "fileaccess.h"

#include <algorithm>
#include <cerrno>

namespace lxe::expdat {

namespace {

constexpr std::string_view kScriptFolder = "Script\\";
constexpr std::string_view kExpDatName = "Exp.dat";

} // namespace

std::string hostPath(std::string_view backslashPath) {
    std::string path(backslashPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Example: serverPath "C:\Game\" gives "C:/Game/Script/Exp.dat". A server path without a trailing
// separator is joined straight onto "Script", because nothing is inserted between the two.
std::string expDatPath(std::string_view serverPath) {
    std::string path(serverPath);
    path += kScriptFolder;
    path += kExpDatName;
    return hostPath(path);
}

std::string backupPathOf(std::string_view file) {
    return std::string(file) + std::string(kBackupSuffix);
}

std::string historyFolderOf(std::string_view file) {
    return std::string(file) + ".history";
}

Result<std::vector<Version>> listHistory(const std::string& file) {
    const std::string folder = historyFolderOf(file);
    auto entries = files::listFolder(folder);
    if (!entries) {
        // A history folder that does not exist yet means no version was kept, so ENOENT yields an
        // empty list; any other failure is reported at the Read stage.
        if (entries.error().systemError == ENOENT) {
            return std::vector<Version>{};
        }
        return atStage(entries.error(), ErrorStage::Read, folder);
    }
    std::vector<Version> versions;
    for (const files::FolderEntry& entry : entries.value()) {
        // Entries for which versionSerial gives 0, and entries that are not regular files, are
        // skipped.
        if (const auto serial = files::versionSerial(entry.name); serial != 0 && entry.regular) {
            versions.push_back({serial, folder + "/" + entry.name, entry.modified, entry.size});
        }
    }
    // Ascending serial puts the oldest version first and the newest last, whatever order
    // listFolder returned.
    std::sort(versions.begin(), versions.end(),
              [](const Version& a, const Version& b) { return a.serial < b.serial; });
    return versions;
}

std::string backupPath(std::string_view serverPath) {
    return backupPathOf(expDatPath(serverPath));
}

Result<void> writeFileAtomically(const std::string& path, std::span<const char> bytes) {
    auto written = files::writeFileAtomically(path, bytes);
    if (!written) {
        return atStage(written.error(), ErrorStage::Write, path);
    }
    return {};
}

Result<Bytes> readFile(const std::string& path) {
    auto bytes = files::readWholeFile(path, kMaxFileBytes);
    if (!bytes) {
        return atStage(bytes.error(), ErrorStage::Read, path);
    }
    return std::move(bytes).value();
}

Result<LoadedTable> loadFile(const std::string& path, char decimalSeparator) {
    auto bytes = readFile(path);
    if (!bytes) {
        // A read failure already carries its Read stage and path, so it is passed on unchanged;
        // only a decode failure is tagged here.
        return bytes.error();
    }
    auto loaded = decodeFile(bytes.value(), decimalSeparator);
    if (!loaded) {
        return atStage(loaded.error(), ErrorStage::Load, path);
    }
    return loaded;
}

} // namespace lxe::expdat
