// Reading, resolving paths, listing, identity and the save's lock on Windows,
// through the wide API so that long paths and names in any script work.

#include "fileaccess.h"
#include "messagetext.h"
#include "resolvesafely.h"
#include "winfiles.h"

#include <aclapi.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sddl.h>
#include <thread>
#include <vector>

namespace lxe::files {

using namespace win32;

namespace {

// A regular file on a disk: no folder, device, pipe or console.
Result<void> checkRegular(HANDLE file) {
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        return plainError(ErrorCode::NotRegularFile);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return lastError(ErrorCode::CannotRead);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return plainError(ErrorCode::NotRegularFile);
    }
    return {};
}

std::int64_t unixSeconds(const FILETIME& time) {
    constexpr std::int64_t kEpochDifference = 116444736000000000LL; // 1601 to 1970, in 100 ns
    const std::int64_t ticks =
        (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - kEpochDifference) / 10000000;
}

// "\\?\C:\x" as "C:\x" and "\\?\UNC\server\x" as "\\server\x", for messages.
std::string shownPath(std::wstring path) {
    if (path.starts_with(L"\\\\?\\UNC\\")) {
        path = L"\\\\" + path.substr(8);
    } else if (path.starts_with(L"\\\\?\\")) {
        path = path.substr(4);
    }
    return utf8Of(path);
}

// A device ("\\.\NUL", "CON"): no folder holds it, there is nothing to resolve.
bool isDevice(const std::wstring& longForm) {
    return longForm.starts_with(L"\\\\.\\");
}

// A name ending in a dot or a space ("Exp.dat.", "Script "): Windows' path
// calls drop the end, the long form "\\?\" keeps it, so a read and a save
// would name two files. Refused before anything is opened.
Result<void> checkNameEnds(std::string_view path) {
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
        const std::string_view name = path.substr(start, end - start);
        if (!name.empty() && name != "." && name != ".." &&
            (name.back() == '.' || name.back() == ' ')) {
            return plainError(ErrorCode::NameEndsInDotOrSpace, quoted(name));
        }
        start = end + 1;
    }
    return {};
}

// The long form of a path whose names Windows keeps as they are written.
Result<std::wstring> checkedLongPath(const std::string& path) {
    if (auto names = checkNameEnds(path); !names) {
        return names.error();
    }
    return longPath(path);
}

// The path an open handle resolved to, "\\?\C:\x"; nothing where the system
// cannot say (Wine past MAX_PATH).
std::optional<std::wstring> finalPathOf(HANDLE handle) {
    const DWORD needed = ::GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
    if (needed == 0) {
        return std::nullopt;
    }
    std::wstring path(needed, L'\0');
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle, path.data(), needed, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= needed) {
        return std::nullopt;
    }
    path.resize(length);
    return path;
}

// Owners. On Windows root's part is played by Administrators, SYSTEM and
// TrustedInstaller; a security identifier is kept as its bytes, none when the
// system does not tell it (a volume without permissions, a folder whose
// permissions hide its owner from this user).
using Sid = std::vector<BYTE>;

Sid copied(PSID sid) {
    if (sid == nullptr || !::IsValidSid(sid)) {
        return {};
    }
    Sid copy(::GetLengthSid(sid));
    if (!::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) {
        return {};
    }
    return copy;
}

Sid ownerOf(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    Sid sid = copied(owner);
    ::LocalFree(descriptor);
    return sid;
}

// Who this program runs as: its user, the owner it gives what it makes
// (Administrators, for an elevated administrator), and whether it runs with
// an administrator's rights.
struct Account {
    Sid user;
    Sid defaultOwner;
    bool elevated = false;
};

const Account& thisAccount() {
    static const Account account = [] {
        Account found;
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            return found;
        }
        const Handle held(token);
        const auto information = [&](TOKEN_INFORMATION_CLASS what) {
            DWORD size = 0;
            ::GetTokenInformation(token, what, nullptr, 0, &size);
            std::vector<BYTE> bytes(size);
            if (size == 0 || !::GetTokenInformation(token, what, bytes.data(), size, &size)) {
                bytes.clear();
            }
            return bytes;
        };
        if (const auto user = information(TokenUser); !user.empty()) {
            found.user = copied(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
        }
        if (const auto owner = information(TokenOwner); !owner.empty()) {
            found.defaultOwner = copied(reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner);
        }
        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        found.elevated =
            ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
            elevation.TokenIsElevated != 0;
        std::array<BYTE, SECURITY_MAX_SID_SIZE> administrators{};
        DWORD length = administrators.size();
        BOOL member = FALSE;
        if (::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators.data(),
                                 &length) &&
            ::CheckTokenMembership(nullptr, administrators.data(), &member) && member) {
            found.elevated = true;
        }
        return found;
    }();
    return account;
}

bool administrative(const Sid& sid) {
    if (sid.empty()) {
        return false;
    }
    static const Sid trustedInstaller = [] {
        PSID made = nullptr;
        Sid copy;
        if (::ConvertStringSidToSidW(
                L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &made)) {
            copy = copied(made);
            ::LocalFree(made);
        }
        return copy;
    }();
    const PSID id = const_cast<BYTE*>(sid.data());
    return ::IsWellKnownSid(id, WinBuiltinAdministratorsSid) ||
           ::IsWellKnownSid(id, WinLocalSystemSid) || sid == trustedInstaller;
}

bool mine(const Sid& sid) {
    const Account& account = thisAccount();
    return !sid.empty() && (sid == account.user || sid == account.defaultOwner);
}

// An account as messages name it: "DOMAIN\name", else its SID's text.
std::string accountName(const Sid& sid) {
    if (sid.empty()) {
        return "an owner Windows does not tell";
    }
    const PSID id = const_cast<BYTE*>(sid.data());
    std::array<wchar_t, 256> name{};
    std::array<wchar_t, 256> domain{};
    DWORD nameLength = name.size();
    DWORD domainLength = domain.size();
    SID_NAME_USE use{};
    if (::LookupAccountSidW(nullptr, id, name.data(), &nameLength, domain.data(), &domainLength,
                            &use)) {
        const std::wstring account = domainLength == 0
                                         ? std::wstring(name.data())
                                         : std::wstring(domain.data()) + L"\\" + name.data();
        return utf8Of(account);
    }
    LPWSTR text = nullptr;
    if (::ConvertSidToStringSidW(id, &text)) {
        std::string shown = utf8Of(text);
        ::LocalFree(text);
        return shown;
    }
    return "an owner Windows does not tell";
}

// Resolving a path, as on POSIX: once, one name at a time from its root,
// each name opened without following a link there. A link is followed only
// when it belongs to the administrators, to the owner of the folder that
// holds it, or (in a folder of this user's own) to this user; and a link in
// a folder that is not the administrators' leads to a file, or a folder, of
// that folder's owner, in a folder of that owner.

constexpr int kMaxLinksFollowed = 40;
constexpr std::size_t kReparseBufferBytes = 16 * 1024;

// An entry opened to look at: its attributes and owner, never its data, so
// that a file another program holds without sharing it opens all the same.
// Where the permissions keep the owner from this user, it opens without.
Handle openToLook(const std::wstring& path, DWORD share) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    Handle entry(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
                               share, nullptr, OPEN_EXISTING, flags, nullptr));
    if (!entry.valid() && ::GetLastError() == ERROR_ACCESS_DENIED) {
        entry = Handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, share,
                                     nullptr, OPEN_EXISTING, flags, nullptr));
    }
    return entry;
}

// A folder reached while resolving: its handle, held without delete sharing
// so that neither it nor a folder above it is renamed or removed while the
// walk goes on by its path, and that long path.
struct Place {
    std::shared_ptr<Handle> handle;
    std::wstring path;
    Sid owner() const { return ownerOf(handle->get()); }
};

// Where a path leads: the folder its last name lies in and that name, which
// may be missing, or "." for the folder itself.
struct Reached {
    Place folder;
    std::wstring name;
};

std::wstring childOf(const std::wstring& folder, std::wstring_view name) {
    if (name == L".") {
        return folder;
    }
    return folder.ends_with(L'\\') ? folder + std::wstring(name)
                                   : folder + L'\\' + std::wstring(name);
}

// A long path's root ("\\?\C:\", "\\?\UNC\server\share\", "\\?\Volume{...}\")
// and its names, "." and ".." resolved by their spelling as Windows resolves
// them (GetFullPathNameW leaves a "\\?\" path as it is).
bool splitPath(const std::wstring& full, std::wstring& root, std::vector<std::wstring>& names) {
    constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
    if (!full.starts_with(kLongPrefix)) {
        return false;
    }
    std::size_t at = kLongPrefix.size();
    int rootNames = 1;
    if (full.compare(at, 4, L"UNC\\") == 0) {
        at += 4;
        rootNames = 2;
    }
    for (int i = 0; i < rootNames && at < full.size(); ++i) {
        const std::size_t slash = full.find_first_of(L"\\/", at);
        at = slash == std::wstring::npos ? full.size() : slash + 1;
    }
    root = full.substr(0, at);
    if (!root.ends_with(L'\\')) {
        root += L'\\';
    }
    names.clear();
    while (at < full.size()) {
        const std::size_t slash = std::min(full.find_first_of(L"\\/", at), full.size());
        const std::wstring name = full.substr(at, slash - at);
        if (name == L"..") {
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!name.empty() && name != L".") {
            names.push_back(name);
        }
        at = slash + 1;
    }
    return true;
}

// Where a symbolic link or a junction leads, read from the link itself, as
// a long path; nothing for a link of another kind or a target that is no
// path of this system's, which the system is then asked to follow.
std::optional<std::wstring> reparseTarget(HANDLE link, const std::wstring& folder) {
    std::vector<BYTE> data(kReparseBufferBytes);
    DWORD got = 0;
    if (!::DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                           static_cast<DWORD>(data.size()), &got, nullptr) ||
        got < 16) {
        return std::nullopt;
    }
    const auto number = [&](std::size_t at, auto value) {
        std::memcpy(&value, data.data() + at, sizeof value);
        return value;
    };
    const ULONG tag = number(0, ULONG{});
    std::size_t names = 0;
    bool relative = false;
    if (tag == IO_REPARSE_TAG_SYMLINK && got >= 20) {
        relative = (number(16, ULONG{}) & 1) != 0; // SYMLINK_FLAG_RELATIVE
        names = 20;
    } else if (tag == IO_REPARSE_TAG_MOUNT_POINT) {
        names = 16;
    } else {
        return std::nullopt;
    }
    const std::size_t offset = names + number(8, USHORT{});
    const std::size_t length = number(10, USHORT{});
    if (length == 0 || length % 2 != 0 || offset + length > got) {
        return std::nullopt;
    }
    std::wstring target(length / 2, L'\0');
    std::memcpy(target.data(), data.data() + offset, length);
    if (relative) {
        // From the link's folder; a target starting with "\" from its drive's root.
        if (target.starts_with(L'\\')) {
            std::wstring root;
            std::vector<std::wstring> unused;
            return splitPath(folder, root, unused) ? std::optional(root + target.substr(1))
                                                   : std::nullopt;
        }
        return childOf(folder, target);
    }
    if (target.starts_with(L"\\??\\")) {
        return L"\\\\?\\" + target.substr(4);
    }
    return std::nullopt;
}

// Where the system takes a link: the final path of what it opens through it.
Result<std::wstring> finalPathThrough(const std::wstring& link) {
    const Handle entry(::CreateFileW(link.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.valid()) {
        return lastError(ErrorCode::CannotRead);
    }
    auto path = finalPathOf(entry.get());
    if (!path) {
        return lastError(ErrorCode::CannotRead);
    }
    return std::move(*path);
}

class SafeWalk {
public:
    bool throughLink = false;

    // Resolves `full`, a long path, the last name followed when it is a link
    // and `followLast` is set.
    Result<Reached> walk(const std::wstring& full, bool followLast) {
        std::wstring root;
        std::vector<std::wstring> names;
        if (!splitPath(full, root, names)) {
            return errnoError(ErrorCode::CannotRead, ENOENT);
        }
        Handle start = openToLook(root, kShareButDelete);
        if (!start.valid()) {
            return lastError(ErrorCode::CannotRead);
        }
        Place here{std::make_shared<Handle>(std::move(start)), root};
        if (names.empty()) {
            return Reached{std::move(here), L"."};
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            const bool last = i + 1 == names.size();
            const std::wstring& name = names[i];
            if (last && !followLast) {
                return Reached{std::move(here), name};
            }
            const std::wstring path = childOf(here.path, name);
            const DWORD pathAttributes = ::GetFileAttributesW(path.c_str());
            // The last name is not held: only a link there is looked into.
            if (last && (pathAttributes == INVALID_FILE_ATTRIBUTES ||
                         (pathAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)) {
                return Reached{std::move(here), name};
            }
            Handle entry = openToLook(path, last ? kShareAll : kShareButDelete);
            if (!entry.valid()) {
                return lastError(ErrorCode::CannotRead);
            }
            if (const LinkKind kind = linkKind(entry.get(), pathAttributes)) {
                auto followed = follow(here, name, entry.get(), kind.hidden);
                if (!followed || last) {
                    return followed;
                }
                auto entered = enter(followed.value());
                if (!entered) {
                    return entered.error();
                }
                here = std::move(entered).value();
                continue;
            }
            if (last) {
                return Reached{std::move(here), name};
            }
            if (auto folder = asFolder(entry); !folder) {
                return folder.error();
            }
            here = Place{std::make_shared<Handle>(std::move(entry)), path};
        }
        return errnoError(ErrorCode::CannotRead, ENOENT);
    }

private:
    int linksLeft_ = kMaxLinksFollowed;

    static Result<void> asFolder(const Handle& entry) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(entry.get(), &info)) {
            return lastError(ErrorCode::CannotRead);
        }
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return errnoError(ErrorCode::CannotRead, ENOTDIR);
        }
        return {};
    }

    // The folder a followed link ended at (no link there: walk followed those).
    static Result<Place> enter(const Reached& reached) {
        if (reached.name == L".") {
            return reached.folder;
        }
        const std::wstring path = childOf(reached.folder.path, reached.name);
        const DWORD pathAttributes = ::GetFileAttributesW(path.c_str());
        Handle entry = openToLook(path, kShareButDelete);
        if (!entry.valid()) {
            return lastError(ErrorCode::CannotRead);
        }
        if (linkKind(entry.get(), pathAttributes)) {
            return errnoError(ErrorCode::CannotRead, ELOOP);
        }
        if (auto folder = asFolder(entry); !folder) {
            return folder.error();
        }
        return Place{std::make_shared<Handle>(std::move(entry)), path};
    }

    // The link `name` in `here`, followed when it is safe to.
    Result<Reached> follow(const Place& here, const std::wstring& name, HANDLE link, bool hidden) {
        if (--linksLeft_ < 0) {
            return errnoError(ErrorCode::CannotRead, ELOOP);
        }
        const std::wstring linkPath = childOf(here.path, name);
        std::optional<std::wstring> target;
        if (!hidden) {
            target = reparseTarget(link, here.path);
        }
        if (!target) {
            auto through = finalPathThrough(linkPath);
            if (!through) {
                return through.error();
            }
            target = std::move(through).value();
        }
        const Sid folderOwner = here.owner();
        const Sid linkOwner = hidden ? Sid{} : ownerOf(link);
        throughLink = true;
        if (linkOwner.empty() || folderOwner.empty()) {
            return followUntold(linkPath, *target, folderOwner);
        }
        // This user's own link in this user's own folder: nobody else made it.
        const bool own = mine(linkOwner) && mine(folderOwner);
        if (!own && !administrative(linkOwner) && linkOwner != folderOwner) {
            return refused(ErrorCode::UntrustedLink, linkPath, *target, linkOwner, folderOwner);
        }
        auto reached = walk(*target, true);
        if (!reached || own || administrative(folderOwner)) {
            return reached;
        }
        // A link another user made leads only to what that user owns: a
        // file in a folder of theirs, or a folder of theirs.
        const Reached& end = reached.value();
        const std::wstring endPath = childOf(end.folder.path, end.name);
        const Handle entry = openToLook(endPath, kShareAll);
        BY_HANDLE_FILE_INFORMATION info{};
        const bool exists = entry.valid() && ::GetFileInformationByHandle(entry.get(), &info);
        if (exists) {
            if (const Sid owner = ownerOf(entry.get()); owner != folderOwner) {
                return refused(ErrorCode::UnsafeLink, linkPath, endPath, owner, folderOwner);
            }
        }
        if (!exists || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            if (const Sid owner = end.folder.owner(); owner != folderOwner) {
                return refused(ErrorCode::UnsafeLink, linkPath, end.folder.path, owner,
                               folderOwner);
            }
        }
        return reached;
    }

    // A link whose owner the system does not tell: Wine shows a link to a
    // folder only by the attributes of its path, and through any handle the
    // folder it leads to. It is followed as it always was, but not for a
    // program with an administrator's rights unless it lies in a folder of
    // this user's or of the administrators': in any other folder, another
    // user may have planted it.
    Result<Reached> followUntold(const std::wstring& linkPath, const std::wstring& target,
                                 const Sid& folderOwner) {
        auto reached = walk(target, true);
        if (!reached || !thisAccount().elevated || mine(folderOwner) ||
            administrative(folderOwner)) {
            return reached;
        }
        const Reached& end = reached.value();
        const std::wstring endPath = childOf(end.folder.path, end.name);
        const Handle entry = openToLook(endPath, kShareAll);
        return entry.valid() ? refused(ErrorCode::UnsafeLink, linkPath, endPath,
                                       ownerOf(entry.get()), folderOwner)
                             : refused(ErrorCode::UnsafeLink, linkPath, end.folder.path,
                                       end.folder.owner(), folderOwner);
    }

    static Error refused(ErrorCode code, const std::wstring& link, const std::wstring& target,
                         const Sid& owner, const Sid& folderOwner) {
        Error error;
        error.code = code;
        error.value = shownPath(link);
        error.text = shownPath(target);
        error.owner = accountName(owner);
        error.folderOwner = accountName(folderOwner);
        return finished(std::move(error));
    }
};

} // namespace

Result<FileInFolder> resolveSafely(const std::string& path, bool followLast) {
    auto checked = checkedLongPath(path);
    if (!checked) {
        return checked.error();
    }
    const std::wstring& full = checked.value();
    if (isDevice(full)) {
        return plainError(ErrorCode::NotRegularFile);
    }
    SafeWalk walk;
    auto reached = walk.walk(full, followLast);
    if (!reached) {
        return reached.error();
    }
    const Reached& end = reached.value();
    // The folder opened for listing and locking, by the path the walk's
    // handle keeps in place; the handle stays open for as long as the
    // session has the file.
    Handle folder(::CreateFileW(
        end.folder.path.c_str(), kFolderAccess, kShareButDelete, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder.valid()) {
        return lastError(ErrorCode::CannotRead);
    }
    // Where the system cannot give the handle's path, the walk's.
    const std::wstring resolved = finalPathOf(folder.get()).value_or(end.folder.path);
    std::string folderPath = shownPath(resolved);
    std::string name = utf8Of(end.name);
    std::string shown = walk.throughLink ? joinPath(folderPath, name) : path;
    if (const int fault = faultAt(Step::Resolved); fault != 0) {
        return errnoError(ErrorCode::CannotRead, fault);
    }
    auto handle = std::make_shared<const Folder::Handle>(folder.release(), utf8Of(resolved));
    return FileInFolder{Folder(std::move(folderPath), std::move(handle)), std::move(name),
                        std::move(shown), walk.throughLink};
}

Result<Bytes> readWholeFile(const std::string& path, std::size_t maxBytes) {
    auto checked = checkedLongPath(path);
    if (!checked) {
        return checked.error();
    }
    if (isDevice(checked.value())) {
        // Every share mode granted: reading never keeps another program from it.
        const Handle file = openExisting(path, GENERIC_READ);
        if (!file.valid()) {
            return lastError(ErrorCode::CannotRead);
        }
        if (auto regular = checkRegular(file.get()); !regular) {
            return regular.error();
        }
        return readOpened(file.get(), maxBytes);
    }
    auto file = resolveSafely(path, true);
    if (!file) {
        return file.error();
    }
    return readWholeFile(file.value().folder, file.value().name, maxBytes);
}

Result<FileIdentity> identityOf(const std::string& path) {
    auto checked = checkedLongPath(path);
    if (!checked) {
        return checked.error();
    }
    if (isDevice(checked.value())) {
        const Handle file = openExisting(path, FILE_READ_ATTRIBUTES);
        if (!file.valid()) {
            return lastError(ErrorCode::CannotRead);
        }
        return identityOfOpen(file.get());
    }
    auto file = resolveSafely(path, true);
    if (!file) {
        return file.error();
    }
    return identityIn(file.value().folder, file.value().name);
}

Result<FileIdentity> identityIn(const Folder& folder, const std::string& name) {
    if (name.empty() || name == ".") {
        return identityOfOpen(folder.handle().folder);
    }
    const Handle file(::CreateFileW(
        longPath(pathIn(folder, name)).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        return lastError(ErrorCode::CannotRead);
    }
    return identityOfOpen(file.get());
}

Result<Folder> openSubfolder(const Folder& folder, const std::string& name) {
    auto opened = openFolderIn(folder.handle().longPath, name);
    if (!opened) {
        return opened.error();
    }
    auto handle =
        std::make_shared<const Folder::Handle>(opened.value().release(), pathIn(folder, name));
    return Folder(joinPath(folder.path(), name), std::move(handle));
}

Result<Bytes> readWholeFile(const Folder& folder, const std::string& name, std::size_t maxBytes) {
    const std::wstring path = longPath(pathIn(folder, name));
    const Handle file = openWaiting(folder, [&] {
        return Handle(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
    });
    if (!file.valid()) {
        return lastError(ErrorCode::CannotRead);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file.get(), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        Error error = plainError(ErrorCode::CannotRead);
        error.systemError = ELOOP;
        return finished(std::move(error));
    }
    if (auto regular = checkRegular(file.get()); !regular) {
        return regular.error();
    }
    return readOpened(file.get(), maxBytes);
}

// The lock file's handle: closing it lets go of the lock.
struct FolderLock::Held {
    Handle file;
};

// The lock is a byte range of a hidden file in the folder, locked with
// LockFileEx; the system lets go of it when the handle closes, also when the
// process is killed. While it is held, the save waits up to the same time for
// a file that another program (a game server reading its table) holds open
// without sharing it.
// The lock file is the lock itself here: a dry run makes it as a save does.
Result<FolderLock> FolderLock::acquire(const Folder& folder, std::chrono::milliseconds wait, bool) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // A link planted at the name is opened as itself, never made or opened
    // where it leads, and refused.
    const std::wstring path = longPath(pathIn(folder, kLockName));
    const DWORD pathAttributes = ::GetFileAttributesW(path.c_str());
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr));
    if (!file.valid()) {
        return lastError(ErrorCode::CannotLock);
    }
    if (linkKind(file.get(), pathAttributes)) {
        return errnoError(ErrorCode::CannotLock, ELOOP);
    }
    for (;;) {
        OVERLAPPED range{};
        if (::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &range)) {
            break;
        }
        const DWORD failure = ::GetLastError();
        if (failure != ERROR_LOCK_VIOLATION && failure != ERROR_IO_PENDING) {
            return systemError(ErrorCode::CannotLock, failure);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return plainError(ErrorCode::Locked);
        }
        std::this_thread::sleep_for(kLockPoll);
    }
    folder.handle().waitUntil = deadline;
    return FolderLock(std::make_unique<Held>(Held{std::move(file)}));
}

FolderLock::FolderLock(std::unique_ptr<Held> held)
    : held_(std::move(held)) {}
FolderLock::FolderLock(FolderLock&& other) noexcept = default;
FolderLock& FolderLock::operator=(FolderLock&& other) noexcept = default;
FolderLock::~FolderLock() = default;

Result<std::vector<FolderEntry>> listFolder(const std::string& folder) {
    const std::wstring pattern = longPath(folder) + L"\\*";
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    std::vector<FolderEntry> entries;
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD failure = ::GetLastError();
        const DWORD attributes = attributesOf(folder);
        if (failure == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return entries; // an empty drive's root
        }
        return systemError(ErrorCode::CannotRead,
                           failure == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : failure);
    }
    do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..") {
            continue;
        }
        FolderEntry entry{utf8Of(name)};
        entry.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        entry.modified = unixSeconds(found.ftLastWriteTime);
        entry.regular =
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                       FILE_ATTRIBUTE_DEVICE)) == 0;
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return entries;
}

Result<std::vector<FolderEntry>> listFolder(const Folder& folder) {
    return listFolder(folder.handle().longPath);
}

} // namespace lxe::files
