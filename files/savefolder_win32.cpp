// The save's calls on a Windows folder: every name in the long path the
// folder's handle resolved to when it was opened (the handle, held without
// delete sharing, keeps that path the folder's), none followed where it is a
// link. Windows cannot exchange two names: the save holds the old file open
// against writers from its check until just before the rename, and keeps it
// under a second name through the rename to compare it afterwards.

#include "savefolder.h"
#include "savenames.h"
#include "winfiles.h"

#include <aclapi.h>
#include <chrono>
#include <memory>
#include <thread>

namespace lxe::files {

using namespace win32;

namespace {

int lastErrno() {
    return errnoOf(::GetLastError());
}

// The access control list of a file, to be given to the files that replace it.
class Permissions {
public:
    bool readFrom(HANDLE file) {
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const DWORD failure = ::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                                nullptr, nullptr, &dacl, nullptr, &descriptor);
        if (failure != ERROR_SUCCESS) {
            ::SetLastError(failure);
            return false;
        }
        descriptor_.reset(descriptor);
        dacl_ = dacl;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        protected_ = ::GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                     (control & SE_DACL_PROTECTED) != 0;
        return true;
    }

    // A list of the file's own stays its own; one inherited from the folder
    // goes on being inherited. The list is given by name, for the system to
    // work out what the folder passes on; the name is held meanwhile, and
    // must still be the temporary file, so that it cannot be swapped for a
    // link that would carry the list elsewhere. Gives the errno of a failure.
    int giveTo(const std::string& path, const FileIdentity& identity) const {
        for (const Step step : {Step::TempOwner, Step::TempMode}) {
            if (const int fault = faultAt(step); fault != 0) {
                return fault;
            }
        }
        if (dacl_ == nullptr) {
            return 0;
        }
        std::wstring wide = longPath(path);
        const Handle pinned(
            ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!pinned.valid()) {
            return lastErrno();
        }
        if (const auto now = identityOfOpen(pinned.get()); !now || now.value() != identity) {
            return ENOENT;
        }
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION | (protected_ ? PROTECTED_DACL_SECURITY_INFORMATION
                                                    : UNPROTECTED_DACL_SECURITY_INFORMATION);
        const DWORD failure = ::SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, what, nullptr,
                                                      nullptr, dacl_, nullptr);
        return failure == ERROR_SUCCESS ? 0 : errnoOf(failure);
    }

private:
    struct Freer {
        void operator()(void* memory) const { ::LocalFree(memory); }
    };
    std::unique_ptr<void, Freer> descriptor_;
    PACL dacl_ = nullptr;
    bool protected_ = false;
};

// Whether another program holds `path` open without sharing its deletion,
// which a rename over it, or of it, needs.
bool heldAgainstDeletion(const std::string& path) {
    const Handle probe(::CreateFileW(longPath(path).c_str(), DELETE, kShareAll, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !probe.valid() && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// Whether any other program has `path` open: a rename over a file that is
// open fails on some Windows versions however it is shared.
bool openElsewhere(const std::string& path) {
    const Handle probe(::CreateFileW(longPath(path).c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !probe.valid() && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

struct WinOldFile : OldFile {
    Handle held;
    DWORD attributes = 0; // those the files replacing it carry over
    bool readOnly = false;
    Permissions permissions;
};

class WinFolder final : public SaveFolder {
public:
    explicit WinFolder(Folder folder)
        : folder_(std::move(folder)) {}

    std::vector<ListedName> list() override {
        std::vector<ListedName> names;
        if (auto entries = listFolder(folder_)) {
            for (FolderEntry& entry : entries.value()) {
                names.push_back({std::move(entry.name), entry.regular, true});
            }
        }
        return names;
    }

    EntryState entry(const std::string& name) override {
        const std::string path = pathIn(folder_, name);
        const DWORD pathAttributes = attributesOf(path);
        const Handle opened(::CreateFileW(
            longPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!opened.valid() || !::GetFileInformationByHandle(opened.get(), &info)) {
            return {};
        }
        EntryState state;
        state.identity = {info.dwVolumeSerialNumber,
                          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                              info.nFileIndexLow};
        if (linkKind(opened.get(), pathAttributes)) {
            state.kind = EntryKind::Link;
        } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            state.kind = EntryKind::Folder;
        } else {
            state.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::Other
                                                                              : EntryKind::Regular;
        }
        return state;
    }

    Result<Bytes> read(const std::string& name, std::size_t maxBytes) override {
        return readWholeFile(folder_, name, maxBytes);
    }

    // A save holds the file until it is replaced: others may read it and
    // rename over it (which the identity check sees) but not write to it.
    // While another program holds it without sharing it, the save waits for
    // as long as the folder's lock allows.
    Result<std::unique_ptr<OldFile>> open(const std::string& name, std::size_t maxBytes,
                                          bool forSave) override {
        const std::string path = pathIn(folder_, name);
        const std::wstring wide = longPath(path);
        const DWORD share = forSave ? FILE_SHARE_READ | FILE_SHARE_DELETE : kShareAll;
        const auto openIt = [&] {
            return Handle(::CreateFileW(wide.c_str(), GENERIC_READ | READ_CONTROL, share, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        };
        auto old = std::make_unique<WinOldFile>();
        old->held = forSave ? openWaiting(folder_, openIt) : openIt();
        if (!old->held.valid()) {
            const DWORD failure = ::GetLastError();
            return failure == ERROR_SHARING_VIOLATION
                       ? systemError(ErrorCode::CannotReplace, failure)
                       : systemError(ErrorCode::CannotRead, failure);
        }
        // A link where the loaded file was is another file now.
        if (linkKind(old->held.get(), attributesOf(path))) {
            return plainError(ErrorCode::ChangedOnDisk);
        }
        auto current = readOpened(old->held.get(), maxBytes);
        if (!current) {
            if (current.error().code != ErrorCode::TooLarge) {
                return current.error();
            }
            old->tooLarge = true;
        } else {
            old->bytes = std::move(current).value();
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(old->held.get(), &info)) {
            return lastError(ErrorCode::CannotRead);
        }
        old->identity = {info.dwVolumeSerialNumber,
                         (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                             info.nFileIndexLow};
        old->readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        // Hidden, system, archive and the like carry over; the rest is the system's.
        old->attributes =
            info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (!old->permissions.readFrom(old->held.get())) {
            return lastError(ErrorCode::CannotKeepOwner);
        }
        return std::unique_ptr<OldFile>(std::move(old));
    }

    // A rename over a read-only file would fail, and one over a file another
    // program holds without sharing its deletion (a game server reading its
    // table) fails while it holds it. Rights the save would lack show only
    // when it runs.
    Result<void> refusals(const std::string& name, const std::string& backupName,
                          const std::string&, const OldFile& old) override {
        if (static_cast<const WinOldFile&>(old).readOnly) {
            return plainError(ErrorCode::ReadOnlyAttribute);
        }
        if (!waitWhileHeld(name)) {
            return errnoError(ErrorCode::CannotReplace, kHeldOpenErrno);
        }
        if (!waitWhileHeld(backupName)) {
            return errnoError(ErrorCode::CannotBackUp, kHeldOpenErrno, backupName);
        }
        return {};
    }

    // Wine refuses to replace a file that is open.
    void letGo(OldFile& old) override { static_cast<WinOldFile&>(old).held.close(); }

    Result<Temporary> makeTemporary(const std::string& beside, std::span<const char> bytes,
                                    const OldFile* like) override {
        const auto* old = static_cast<const WinOldFile*>(like);
        TempFile temp;
        if (!temp.create(pathIn(folder_, tempPrefix(beside)), bytes,
                         old != nullptr ? old->attributes : FILE_ATTRIBUTE_NORMAL)) {
            return lastError(ErrorCode::CannotWrite);
        }
        if (old != nullptr) {
            if (const int refused = old->permissions.giveTo(temp.path(), temp.identity());
                refused != 0) {
                return errnoError(ErrorCode::CannotKeepOwner, refused);
            }
        }
        Temporary made{splitPath(temp.path()).name, temp.identity()};
        temp.release();
        return made;
    }

    // A file another program holds (the one renamed, or the one replaced) is
    // waited for as long as the folder's lock allows.
    int rename(const std::string& from, const std::string& to) override {
        for (;;) {
            if (moveReplacing(pathIn(folder_, from), pathIn(folder_, to))) {
                return 0;
            }
            const DWORD failure = ::GetLastError();
            const bool held =
                failure == ERROR_SHARING_VIOLATION ||
                (failure == ERROR_ACCESS_DENIED &&
                 (openElsewhere(pathIn(folder_, to)) || openElsewhere(pathIn(folder_, from))));
            if (!held) {
                return errnoOf(failure);
            }
            if (std::chrono::steady_clock::now() >= folder_.handle().waitUntil) {
                return kHeldOpenErrno;
            }
            std::this_thread::sleep_for(kLockPoll);
        }
    }

    int renameNew(const std::string& from, const std::string& to) override {
        return ::MoveFileExW(longPath(pathIn(folder_, from)).c_str(),
                             longPath(pathIn(folder_, to)).c_str(), MOVEFILE_WRITE_THROUGH) != 0
                   ? 0
                   : lastErrno();
    }

    int exchange(const std::string&, const std::string&) override { return ENOTSUP; }

    // The second name is made only once nobody holds the file against its
    // deletion: it could not be taken away again while they do.
    int link(const std::string& existing, const std::string& second) override {
        if (!waitWhileHeld(existing)) {
            return kHeldOpenErrno;
        }
        return ::CreateHardLinkW(longPath(pathIn(folder_, second)).c_str(),
                                 longPath(pathIn(folder_, existing)).c_str(), nullptr) != 0
                   ? 0
                   : lastErrno();
    }

    int remove(const std::string& name) override {
        return removeEntry(pathIn(folder_, name)) ? 0 : lastErrno();
    }

    bool removeIfStill(const std::string& name, const FileIdentity& identity) override {
        return win32::removeIfStill(pathIn(folder_, name), identity);
    }

    void makeRemovable(const std::string& name, const FileIdentity& identity) override {
        const Handle file(::CreateFileW(
            longPath(pathIn(folder_, name)).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
            kShareAll, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (const auto now = identityOfOpen(file.get());
            now && now.value() == identity && ::GetFileInformationByHandle(file.get(), &info) &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            setAttributes(file.get(), info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
        }
    }

    // Every rename is written through (MOVEFILE_WRITE_THROUGH).
    void sync() override {}

    // A folder made here inherits its permissions from this one.
    Result<Subfolder> subfolder(const std::string& name, bool make) override {
        const std::string path = pathIn(folder_, name);
        bool made = false;
        if (make) {
            if (::CreateDirectoryW(longPath(path).c_str(), nullptr)) {
                made = true;
            } else if (const DWORD code = ::GetLastError(); code != ERROR_ALREADY_EXISTS) {
                return systemError(ErrorCode::CannotKeepVersion, code);
            }
        }
        auto opened = openFolderIn(folder_.handle().longPath, name);
        if (!opened) {
            if (made) {
                ::RemoveDirectoryW(longPath(path).c_str());
            }
            return opened.error();
        }
        auto handle = std::make_shared<const Folder::Handle>(opened.value().release(), path);
        return Subfolder{std::make_unique<WinFolder>(Folder(path, std::move(handle))), made};
    }

    int removeSubfolder(const std::string& name) override {
        return ::RemoveDirectoryW(longPath(pathIn(folder_, name)).c_str()) != 0 ? 0 : lastErrno();
    }

private:
    // Waits, as long as the folder's lock allows, while another program holds
    // `name` against its deletion; false when it still does.
    bool waitWhileHeld(const std::string& name) const {
        const std::string path = pathIn(folder_, name);
        while (heldAgainstDeletion(path)) {
            if (std::chrono::steady_clock::now() >= folder_.handle().waitUntil) {
                return false;
            }
            std::this_thread::sleep_for(kLockPoll);
        }
        return true;
    }

    Folder folder_;
};

} // namespace

std::unique_ptr<SaveFolder> systemFolder(const Folder& folder) {
    return std::make_unique<WinFolder>(folder);
}

} // namespace lxe::files
