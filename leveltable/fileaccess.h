#pragma once

#include "result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Every call the tools make on the file system, behind one small interface.
// The POSIX implementation (fileaccess_posix.cpp) is the only one; a port to
// another system replaces that one file.
namespace lxe::files {

using Bytes = std::vector<char>;

// The whole of a regular file, at most maxBytes long. Refuses folders,
// devices and pipes without waiting on them, and a larger file before
// reading it. Errors carry the system's errno.
Result<Bytes> readWholeFile(const std::string& path, std::size_t maxBytes);

// The path a chain of symbolic links ends at (the path itself when it is no
// link), so that an edit goes to the linked file and the link stays a link.
Result<std::string> resolvedPath(const std::string& path);

// What makes two paths one file: its device and inode, through any link or "..".
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
Result<FileIdentity> identityOf(const std::string& path);

// An exclusive advisory lock on the folder that holds a file: the folder is
// the one thing a save's renames never replace. Released when destroyed.
class FolderLock {
public:
    // Waits up to `wait` for another holder to let go.
    static Result<FolderLock> acquire(const std::string& fileInFolder,
                                      std::chrono::milliseconds wait);
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(int fd)
        : fd_(fd) {}
    int fd_ = -1;
};

// One entry of a folder.
struct FolderEntry {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // seconds since 1970, UTC
    bool regular = false;
};
// The entries of a folder, "." and ".." left out, in no particular order.
Result<std::vector<FolderEntry>> listFolder(const std::string& folder);

struct ReplaceRequest {
    std::string path;   // the file itself, no link (see resolvedPath)
    std::string backup; // its byte copy beside it
    // The history of earlier versions: a folder of numbered whole files,
    // "000001.dat" upwards, of which the newest `historyKeep` are kept. No
    // history is written when historyKeep is 0.
    std::string historyFolder;
    std::size_t historyKeep = 0;
    Bytes expected;              // what the file must still hold: the bytes the edit started from
    std::span<const char> bytes; // what it is to hold
    // Runs once the backup is in place and before the file is replaced.
    std::function<void()> afterBackup;
};

enum class ReplaceOutcome { Replaced, Unchanged };

// Replaces `path` with `bytes`, keeping `expected` as `backup`, for a caller
// that holds the folder's lock. First clears what a killed save left. Refuses
// a file that no longer holds `expected` and a file nobody may write to. Writes
// nothing when the file already holds `bytes`. The backup and the new file
// get the owner, group and mode of the old one, each through a temporary file
// in the same folder put on disk before it is renamed into place; a backup
// that is a symbolic link is replaced, never written through. The previous
// backup stays under a temporary name until the file is replaced and is put
// back if anything fails, so a failed save leaves both files as they were.
// With a history, `expected` is first kept as its next version (unless the
// newest already holds those bytes), and the oldest versions beyond the bound
// are removed once the file is replaced; a failed save removes the version it
// added.
Result<ReplaceOutcome> replaceWithBackup(const ReplaceRequest& request);

// Writes bytes to path through a temporary file in the same folder, put on
// disk and renamed over it: path holds either its old bytes or all the new ones.
Result<void> writeFileAtomically(const std::string& path, std::span<const char> bytes);

// The serial number of a history version's file name ("000017.dat" is 17), or 0.
std::uint64_t versionSerial(std::string_view name);
std::string versionName(std::uint64_t serial);

} // namespace lxe::files
