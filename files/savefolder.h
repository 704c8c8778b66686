#pragma once

#include "fileaccess.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

// The calls the save makes on one opened folder, and nothing more: the save
// itself (replacefile.cpp) is written once over them, and each system gives
// its own folder (POSIX's in savefolder_posix.cpp, Windows' in
// savefolder_win32.cpp); tests give one held in memory, which can fail or
// pause any call. Names are names in the folder, never paths; no call
// follows a symbolic link at the name. Calls that can fail give an errno
// (0 for success), as Windows' folder maps its own codes to one.
namespace lxe::files {

// What a name in the folder holds, the link itself where it is one.
enum class EntryKind { Missing, Regular, Link, Folder, Other };

struct EntryState {
    EntryKind kind = EntryKind::Missing;
    FileIdentity identity;
};

// A name as the folder's listing gives it; Unknown where the listing cannot
// tell what it holds (entry() then can).
struct ListedName {
    std::string name;
    bool regular = false;
    bool known = true;
};

// The file a save replaces, opened: its bytes, and what the files replacing
// it take from it (owner, group, mode, ACL, attributes, as the system has
// them). Where the system holds the file open until it is replaced, this
// holds it.
class OldFile {
public:
    virtual ~OldFile() = default;
    Bytes bytes;           // at most the bytes the save compares, and one more
    bool tooLarge = false; // the file held more than that
    FileIdentity identity;
};

// A file made for the save under a temporary name, on disk.
struct Temporary {
    std::string name;
    FileIdentity identity;
};

class SaveFolder {
public:
    virtual ~SaveFolder() = default;

    // The folder's names, "." and ".." left out.
    virtual std::vector<ListedName> list() = 0;
    virtual EntryState entry(const std::string& name) = 0;
    // The whole of a regular file, at most maxBytes; a link is refused (ELOOP).
    virtual Result<Bytes> read(const std::string& name, std::size_t maxBytes) = 0;

    // Opens the file the save replaces and reads up to maxBytes + 1 of it. A
    // save holds it against writers until letGo; a dry run only looks. The
    // error is the one to report (ErrorCode::CannotRead, ChangedOnDisk for a
    // link now at the name, CannotReplace for a file another program holds).
    virtual Result<std::unique_ptr<OldFile>> open(const std::string& name, std::size_t maxBytes,
                                                  bool forSave) = 0;
    // Why the system would refuse to replace the file, seen without writing
    // anything: a write-protected or immutable file, a read-only disk, a
    // folder this user cannot write to, an owner this user cannot give, a
    // name too long. The save reports these as they come.
    virtual Result<void> refusals(const std::string& name, const std::string& backupName,
                                  const std::string& historyName, const OldFile& old) = 0;
    // The save no longer holds the old file open (a held file cannot be
    // renamed over on some systems).
    virtual void letGo(OldFile& old) = 0;

    // A new file named after `beside` with a temporary suffix, holding
    // `bytes` and, when `like` is given, its owner, group, mode, ACL and
    // attributes; on disk before this returns. Error: ErrorCode::CannotKeepOwner
    // when the ownership was refused, else an errno in Error::systemError.
    virtual Result<Temporary> makeTemporary(const std::string& beside, std::span<const char> bytes,
                                            const OldFile* like) = 0;
    // Renames, replacing what is at `to`.
    virtual int rename(const std::string& from, const std::string& to) = 0;
    // Renames where nothing is at `to` yet (EEXIST otherwise).
    virtual int renameNew(const std::string& from, const std::string& to) = 0;
    // Exchanges two names atomically; EINVAL, ENOSYS or ENOTSUP where the
    // system or the file system cannot.
    virtual int exchange(const std::string& first, const std::string& second) = 0;
    // A second name for a file (a hard link).
    virtual int link(const std::string& existing, const std::string& second) = 0;
    virtual int remove(const std::string& name) = 0;
    // Removes `name` only while it is still `identity`: another program may
    // have put its own file there meanwhile.
    virtual bool removeIfStill(const std::string& name, const FileIdentity& identity) = 0;
    // A backup made read-only by hand is still only a backup: lets it be
    // set aside and removed like any other, while it is still `identity`.
    virtual void makeRemovable(const std::string& name, const FileIdentity& identity) = 0;
    // Puts the folder's names on disk.
    virtual void sync() = 0;

    // A folder in this one, never through a link (ELOOP, ENOTDIR); with
    // `make`, made where it is missing, with this folder's owner, group and
    // mode (`made` tells).
    struct Subfolder {
        std::unique_ptr<SaveFolder> folder;
        bool made = false;
    };
    virtual Result<Subfolder> subfolder(const std::string& name, bool make) = 0;
    virtual int removeSubfolder(const std::string& name) = 0;
};

// The system's own folder behind an opened Folder.
std::unique_ptr<SaveFolder> systemFolder(const Folder& folder);

// The save and its dry run on any folder (replaceWithBackup and checkReplace
// run them on the system's).
Result<ReplaceOutcome> replaceWithBackup(SaveFolder& folder, const ReplaceRequest& request);
Result<ReplaceOutcome> checkReplace(SaveFolder& folder, const ReplaceRequest& request);
// writeFileAtomically on any folder.
Result<void> writeFileAtomically(SaveFolder& folder, const std::string& name,
                                 std::span<const char> bytes);

} // namespace lxe::files
