#pragma once

#include "expdatlayout.h"
#include "result.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

// Where Exp.dat lies and how it is read and replaced on disk.
namespace lxe::expdat {

// Maps a path written with "\" as the folder separator onto this file system.
std::string hostPath(std::string_view backslashPath);

// ServerPath + "Script\" + "Exp.dat" (plain concatenation), mapped onto this
// file system; an empty server path gives a path relative to the current folder.
std::string expDatPath(std::string_view serverPath);
// The backup beside it: ServerPath + "Script\" + "Exp.dat.sav".
std::string backupPath(std::string_view serverPath);

// The whole file; never creates it. Errors name the path and the system's reason.
Result<Bytes> readFile(const std::string& path);

// readFile, then decodeFile; errors name the path.
Result<LoadedTable> loadFile(const std::string& path, char decimalSeparator);

// Writes bytes to path through a temporary file in the same folder, flushed to
// disk and renamed over it: path holds either its old bytes or all the new ones.
Result<void> writeFileAtomically(const std::string& path, std::span<const char> bytes);

struct SaveHooks {
    // Runs once the backup is complete and before the file is replaced.
    std::function<void()> afterBackup;
};

// Copies `path` byte for byte to `backup` (replacing an older backup), then
// replaces `path` with `bytes` through a temporary file in the same folder,
// flushed to disk and renamed over it. If the backup fails nothing else is
// touched; whatever fails, `path` holds either its old bytes or the new ones.
Result<void> saveWithBackup(const std::string& path, const std::string& backup,
                            std::span<const char> bytes, const SaveHooks& hooks = {});

} // namespace lxe::expdat
