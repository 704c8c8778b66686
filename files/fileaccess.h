#pragma once

#include "result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Every call the tools make on the file system, behind one small interface.
// Reading, locking, listing and resolving a path are each system's own
// (fileaccess_posix.cpp with posixfiles.h, fileaccess_win32.cpp with
// winfiles.h); the save is written once (replacefile.cpp) over the calls
// each system's SaveFolder gives (savefolder.h). A port to another system
// writes those.
namespace lxe::files {

using Bytes = std::vector<char>;

// The whole of a regular file, at most maxBytes long. Refuses folders,
// devices and pipes without waiting on them, and a larger file before
// reading it. Errors carry the system's errno.
Result<Bytes> readWholeFile(const std::string& path, std::size_t maxBytes);

// The path a chain of symbolic links ends at (the path itself when it is no
// link), so that an edit goes to the linked file and the link stays a link.
// Resolved as openFileFolder resolves it: a link it may not follow is refused.
Result<std::string> resolvedPath(const std::string& path);

// What makes two paths one file: its device and inode, through any link or "..".
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
Result<FileIdentity> identityOf(const std::string& path);
// Whether two paths name one existing file, through links and "..", so that
// an output never replaces the file it was made from.
inline bool sameFile(const std::string& a, const std::string& b) {
    const auto first = identityOf(a);
    const auto second = identityOf(b);
    return first.ok() && second.ok() && first.value() == second.value();
}

// A folder opened once, by which every later call names the files in it:
// whatever happens to the folder's path afterwards (renamed, replaced by a
// symbolic link), the calls stay in the folder that was opened. Copies share
// the one open folder, which is closed with the last of them.
class Folder {
public:
    struct Handle; // the system's own, defined by the implementation

    Folder(std::string path, std::shared_ptr<const Handle> handle)
        : path_(std::move(path))
        , handle_(std::move(handle)) {}
    // The folder's path as it was resolved when opened, for messages.
    const std::string& path() const { return path_; }
    const Handle& handle() const { return *handle_; }
    bool operator==(const Folder& other) const { return handle_ == other.handle_; }

private:
    std::string path_;
    std::shared_ptr<const Handle> handle_;
};

// A file named by the operator, resolved once: the folder it lies in (links
// in the path and a link at the file itself followed, as they stood now), its
// name there, and the path to show (a link's target, else the path as given).
struct FileInFolder {
    Folder folder;
    std::string name;
    std::string shownPath;
    bool throughLink = false; // a symbolic link was followed on the way
};
// The path is resolved once, one name at a time from "/" or the current
// folder, each name opened without following a link there. A symbolic link is
// followed only when another user cannot have planted it to lead the tool,
// root above all, out of that user's own files: the link belongs to root, to
// the owner of the folder that holds it, or (in a folder of this user's own)
// to this user; and a link in a folder that is not root's leads to a file, or
// a folder, of that folder's owner, in a folder of that owner. Any other link
// is refused (ErrorCode::UntrustedLink, UnsafeLink), naming it, its owner
// and where it leads.
Result<FileInFolder> openFileFolder(const std::string& path);
// The same for a file about to be written: the folder resolved as above, the
// last name not followed (a link there is replaced, never written through).
Result<FileInFolder> openParentFolder(const std::string& path);
// The identity of `name` in an opened folder; a link there is not followed.
Result<FileIdentity> identityIn(const Folder& folder, const std::string& name);
// A folder inside an opened one, never through a link (ELOOP for a link).
Result<Folder> openSubfolder(const Folder& folder, const std::string& name);

// readWholeFile of a file in an opened folder; a symbolic link there is
// refused (ELOOP), never followed.
Result<Bytes> readWholeFile(const Folder& folder, const std::string& name, std::size_t maxBytes);

// An exclusive advisory lock on an opened folder: the folder is the one thing
// a save's renames never replace. Released when destroyed. Saves on Linux
// and on Windows exclude each other on a folder both reach (a Samba share):
// both lock the first byte of kLockName's file in it, which Samba and Wine
// map to POSIX byte-range locks; Linux also locks the folder itself, as
// earlier versions of this program did.
class FolderLock {
public:
    struct Held; // the system's own
    // Waits up to `wait` for another holder to let go. Without
    // `makeLockFile` (a dry run, which changes nothing in the folder), the
    // lock file is locked only where it is there already.
    static Result<FolderLock> acquire(const Folder& folder, std::chrono::milliseconds wait,
                                      bool makeLockFile = true);
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(std::unique_ptr<Held> held);
    std::unique_ptr<Held> held_;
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
Result<std::vector<FolderEntry>> listFolder(const Folder& folder);

struct ReplaceRequest {
    // The file (no link), its byte copy and the folder of its history, all
    // named in `folder` so that no later call resolves a path again.
    std::optional<Folder> folder;
    std::string name;
    std::string backupName;
    // The history of earlier versions: a folder of numbered whole files,
    // "000001.dat" upwards, of which the newest `historyKeep` are kept. No
    // history is written when historyKeep is 0.
    std::string historyName;
    std::size_t historyKeep = 0;
    Bytes expected;              // what the file must still hold: the bytes the edit started from
    std::span<const char> bytes; // what it is to hold
    // Runs once the backup is in place and before the file is replaced.
    std::function<void()> afterBackup;
};

enum class ReplaceOutcome { Replaced, Unchanged };

// Replaces the file with `bytes`, keeping `expected` as its backup, for a
// caller that holds the folder's lock. First clears what a killed save left.
// Refuses a file that no longer holds `expected` and a file nobody may write
// to. Writes nothing when the file already holds `bytes`. The backup and the
// new file get the owner, group, mode, ACL and extended attributes of the old
// one, each through a temporary file in the same folder put on disk before it
// is renamed into place; a backup that is a symbolic link is replaced, never
// written through. The previous backup stays under a temporary name until the
// file is replaced and is put back if anything fails, so a failed save leaves
// both files as they were. The new file is exchanged with the old one and
// what came out is compared with `expected` once more: a file that another
// program replaced meanwhile is swapped back and the save refused. With a
// history, `expected` is first kept as its next version (unless the newest
// already holds those bytes), and the oldest versions beyond the bound are
// removed once the file is replaced; a failed save removes the version it
// added.
Result<ReplaceOutcome> replaceWithBackup(const ReplaceRequest& request);

// What replaceWithBackup would answer before it writes anything, found
// without changing the folder: the file changed on disk, write-protected, a
// read-only mount, an immutable file or folder, a folder this user cannot
// create files in, an owner this user cannot give, a history that is no
// folder. Replaced means the save would change the file; the save runs the
// same checks itself.
Result<ReplaceOutcome> checkReplace(const ReplaceRequest& request);

// Writes bytes to path through a temporary file in the same folder, put on
// disk and renamed over it: path holds either its old bytes or all the new ones.
// The folder is resolved as openParentFolder resolves it.
Result<void> writeFileAtomically(const std::string& path, std::span<const char> bytes);
// The same for `name` in an opened folder.
Result<void> writeFileAtomically(const Folder& folder, const std::string& name,
                                 std::span<const char> bytes);

// The serial number of a history version's file name ("000017.dat" is 17), or
// 0 for any other name: only the names versionName writes count ("17.dat",
// "0000017.dat" do not), so that no planted name can hide or shift versions.
std::uint64_t versionSerial(std::string_view name);
std::string versionName(std::uint64_t serial);
// A serial as an operator writes it ("17", "000017"): decimal digits only,
// 1 up to the largest serial a name can hold; nullopt for anything else.
// versionSerial reads names with it, and the command line version numbers.
std::optional<std::uint64_t> serialNumber(std::string_view digits);

// The steps of the file layer a test may pause or make fail, deterministically,
// where a hostile program or a failing disk could act.
enum class Step {
    Resolved,        // a path was resolved; nothing was read or written yet
    Examine,         // the save is about to look at the file on disk
    SetBackupAside,  // the old backup is about to go under its temporary name
    Exchange,        // the new file is about to take the old one's place
    ExchangeBack,    // a refused save is about to put the other file back
    ReadBack,        // the saved file is about to be read back
    TempOwner,       // a temporary file is about to get its owner and group
    TempMode,        // ... its mode
    HistoryOwner,    // a history folder just made is about to get its owner
    RemoveTemporary, // a temporary name is about to be removed
};
// Runs at each step; an errno other than 0 makes that step fail with it.
using FaultHook = std::function<int(Step)>;
// For tests: the hook until the returned guard goes; none by default.
class FaultHookGuard {
public:
    explicit FaultHookGuard(FaultHook hook);
    FaultHookGuard(const FaultHookGuard&) = delete;
    FaultHookGuard& operator=(const FaultHookGuard&) = delete;
    ~FaultHookGuard();
};
// 0, or the errno the hook makes `step` fail with.
int faultAt(Step step);

} // namespace lxe::files
