#pragma once

#include "expdatlayout.h"
#include "fileaccess.h"
#include "result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Where Exp.dat lies, and reading it from disk.
namespace lxe::expdat {

// The backup beside an Exp.dat, made by every save that changes it.
inline constexpr std::string_view kBackupSuffix = ".sav";

// Maps a path written with "\" as the folder separator onto this file system.
std::string hostPath(std::string_view backslashPath);

// ServerPath + "Script\" + "Exp.dat" (plain concatenation), mapped onto this
// file system; an empty server path gives a path relative to the current folder.
std::string expDatPath(std::string_view serverPath);
// The backup of a file: the same path with ".sav" appended.
std::string backupPathOf(std::string_view file);
// The folder of earlier versions beside a file: the same path with ".history".
std::string historyFolderOf(std::string_view file);
// How many earlier versions a save keeps unless told otherwise.
inline constexpr std::size_t kDefaultHistoryKeep = 20;
// The most versions a history may be asked to keep (config.cfg, --history).
inline constexpr std::size_t kMaxHistoryKeep = 10000;
// A number of versions to keep as config.cfg and --history take it: digits
// only (no sign, blank, fraction or exponent), 0 to kMaxHistoryKeep.
std::optional<std::size_t> historyKeepOf(std::string_view text);
// One kept version of a file: its serial number (never reused), where it lies,
// when it was kept (seconds since 1970, UTC) and its size.
struct Version {
    std::uint64_t serial = 0;
    std::string path;
    std::int64_t kept = 0;
    std::uint64_t size = 0;
};
// A file's history as one resolution of the file found it: the folder held
// open (none when there is no history yet) and its versions, oldest first.
struct History {
    std::optional<files::Folder> folder;
    std::vector<Version> versions;
};
// The history beside a file resolved once: opened from the file's own
// folder, never through a symbolic link (a link there is refused, as every
// save refuses it). `shownFile` is the file's path as messages give it.
Result<History> listHistory(const files::FileInFolder& file, const std::string& shownFile);
// The same for a path, resolved here (a link at the file followed as a load
// follows it); the versions alone.
Result<std::vector<Version>> listHistory(const std::string& file);
// The bytes of one of its versions, read from the held folder.
Result<Bytes> readVersion(const History& history, const Version& version);

// The backup beside ServerPath's Exp.dat: ServerPath + "Script\" + "Exp.dat.sav".
std::string backupPath(std::string_view serverPath);

// The whole file, if it is a regular file of at most kMaxFileBytes; never
// creates it. Errors name the path and the system's reason.
Result<Bytes> readFile(const std::string& path);

// readFile, then decodeFile; errors name the path.
Result<LoadedTable> loadFile(const std::string& path, char decimalSeparator);

// Writes bytes to path through a temporary file in the same folder, put on
// disk and renamed over it: path holds either its old bytes or all the new ones.
Result<void> writeFileAtomically(const std::string& path, std::span<const char> bytes);

} // namespace lxe::expdat
