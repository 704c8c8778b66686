/*
 * Builds the paths of an Exp.dat, its backup and its history folder, reads a history bound, and
 * reads files and kept versions with each failure tagged by stage and shown path. listHistory
 * opens the history folder once from the file's resolved folder and keeps it open in the History
 * it returns. readVersion then reads each version from that held folder by its serial's name,
 * never by path again. loadFile chains readFile and decodeFile.
 */
#include "expdatfile.h"

#include "fileaccess.h"
#include "pathtext.h"

#include <algorithm>
#include <cerrno>

namespace lxe::expdat {

namespace {

constexpr std::string_view kScriptFolder = "Script\\";
constexpr std::string_view kExpDatName = "Exp.dat";

} // namespace

// Only backslashes change: "Server\Script\Exp.dat" becomes "Server/Script/Exp.dat".
std::string hostPath(std::string_view backslashPath) {
    std::string path(backslashPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// No separator is inserted: "srv\" gives "srv/Script/Exp.dat", while "srv" gives
// "srvScript/Exp.dat".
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

// "25" gives 25; "", "-3" and "1e3" give nullopt; "10001" is refused at its last digit.
std::optional<std::size_t> historyKeepOf(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::size_t versions = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        versions = versions * 10 + static_cast<std::size_t>(digit - '0');
        // Stops before a long run of digits could overflow.
        if (versions > kMaxHistoryKeep) {
            return std::nullopt;
        }
    }
    return versions;
}

Result<History> listHistory(const files::FileInFolder& file, const std::string& shownFile) {
    const std::string shownFolder = historyFolderOf(shownFile);
    auto folder = files::openSubfolder(file.folder, historyFolderOf(file.name));
    if (!folder) {
        Error error = folder.error();
        // A missing history is no error: an empty History without a folder, which readVersion
        // answers with NoHistory.
        if (error.systemError == ENOENT) {
            return History{};
        }
        // A link where the history goes is no history: saves refuse it too.
        if (error.systemError == ELOOP) {
            error.systemError = ENOTDIR;
        }
        return atStage(std::move(error), ErrorStage::Read, shownFolder);
    }
    auto entries = files::listFolder(folder.value());
    if (!entries) {
        return atStage(entries.error(), ErrorStage::Read, shownFolder);
    }
    History history{std::move(folder).value(), {}};
    for (const files::FolderEntry& entry : entries.value()) {
        // Entries that are not regular files, or whose names versionSerial rejects (0), are
        // skipped silently.
        if (const auto serial = files::versionSerial(entry.name); serial != 0 && entry.regular) {
            history.versions.push_back(
                {serial, files::joinPath(shownFolder, entry.name), entry.modified, entry.size});
        }
    }
    // listFolder gives no order, so sorting by serial puts the oldest first.
    std::sort(history.versions.begin(), history.versions.end(),
              [](const Version& a, const Version& b) { return a.serial < b.serial; });
    return history;
}

Result<std::vector<Version>> listHistory(const std::string& file) {
    auto resolved = files::openFileFolder(file);
    if (!resolved) {
        return atStage(resolved.error(), ErrorStage::Read, file);
    }
    auto history = listHistory(resolved.value(), resolved.value().shownPath);
    if (!history) {
        return history.error();
    }
    // Only the versions leave; the opened history folder is let go with `history`.
    return std::move(history).value().versions;
}

Result<Bytes> readVersion(const History& history, const Version& version) {
    // No folder means listHistory found no history to read from.
    if (!history.folder) {
        return atStage(Error(ErrorCode::NoHistory), ErrorStage::Read, version.path);
    }
    // The name comes from the serial and is looked up in the held folder; version.path only names
    // it in messages.
    auto bytes =
        files::readWholeFile(*history.folder, files::versionName(version.serial), kMaxFileBytes);
    if (!bytes) {
        return atStage(bytes.error(), ErrorStage::Read, version.path);
    }
    return std::move(bytes).value();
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
        return bytes.error();
    }
    // A decode failure is tagged Load here, while a read failure keeps the Read stage readFile
    // gave it.
    auto loaded = decodeFile(bytes.value(), decimalSeparator);
    if (!loaded) {
        return atStage(loaded.error(), ErrorStage::Load, path);
    }
    return loaded;
}

} // namespace lxe::expdat
