#pragma once

// What the Windows file access shares between its files: paths turned into
// the wide API's long form, handles closed on scope exit, links told apart,
// temporary files beside a target, removed only while they are still the
// save's own, and errors made from the system's error codes. Only
// fileaccess_win32.cpp and replacefile_win32.cpp include it.

#include "fileaccess.h"
#include "pathtext.h"
#include "readbounded.h"
#include "savenames.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <windows.h>

namespace lxe::files::win32 {

// Every share mode: reading a file never keeps another program from it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The errno that stands for a system error code in an Error: the messages,
// the window's words and --json's systemError are the same as on POSIX.
// A file another program holds open without sharing it is kHeldOpenErrno.
inline int errnoOf(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return kHeldOpenErrno;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    default:
        return EIO;
    }
}

inline Error systemError(ErrorCode code, DWORD systemCode, std::string value = {}) {
    Error error;
    error.code = code;
    error.systemError = errnoOf(systemCode);
    error.value = std::move(value);
    return finished(std::move(error));
}

inline Error lastError(ErrorCode code, std::string value = {}) {
    return systemError(code, ::GetLastError(), std::move(value));
}

// An error with an errno of its own: one the system has no code for (ELOOP),
// or one the fault hook gave.
inline Error errnoError(ErrorCode code, int errnoValue, std::string value = {}) {
    Error error;
    error.code = code;
    error.systemError = errnoValue;
    error.value = std::move(value);
    return finished(std::move(error));
}

// UTF-16 of UTF-8 text; bytes that are not UTF-8 become U+FFFD.
inline std::wstring wideOf(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return wide;
}

inline std::string utf8Of(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                          length, nullptr, nullptr);
    return narrow;
}

// The path in the form every wide call takes at any length: made absolute
// against the current folder, "/" read as "\", "." and ".." resolved, then
// "\\?\" (or "\\?\UNC\" for a share) in front, which lifts MAX_PATH.
inline std::wstring longPath(const std::string& path) {
    std::wstring wide = wideOf(path);
    if (wide.starts_with(L"\\\\?\\")) {
        return wide;
    }
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return wide;
    }
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    full.resize(length);
    if (full.starts_with(L"\\\\.\\")) {
        return full; // a device: no long form
    }
    if (full.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

// Closes a handle when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE)
        : handle_(handle) {}
    Handle(Handle&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    // Closes now and says whether the close succeeded.
    bool close() {
        const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        return handle == INVALID_HANDLE_VALUE || handle == nullptr || ::CloseHandle(handle) != 0;
    }

private:
    void reset() {
        if (valid()) {
            ::CloseHandle(handle_);
        }
        handle_ = INVALID_HANDLE_VALUE;
    }
    HANDLE handle_;
};

// Opens an existing file or folder (FILE_FLAG_BACKUP_SEMANTICS) without
// following a final symbolic link when `ownLink` is set.
inline Handle openExisting(const std::string& path, DWORD access, DWORD share = kShareAll,
                           bool ownLink = false) {
    return Handle(::CreateFileW(
        longPath(path).c_str(), access, share, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (ownLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
}

inline bool writeAll(HANDLE handle, std::span<const char> bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            return false;
        }
        bytes = bytes.subspan(written);
    }
    return true;
}

// The whole of an open file, at most maxBytes long.
inline Result<Bytes> readOpened(HANDLE file, std::size_t maxBytes) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        return lastError(ErrorCode::CannotRead);
    }
    return readBounded(static_cast<std::uint64_t>(size.QuadPart), maxBytes,
                       [file](char* buffer, std::size_t room) -> Result<std::size_t> {
                           DWORD got = 0;
                           const DWORD wanted =
                               static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30));
                           if (!::ReadFile(file, buffer, wanted, &got, nullptr)) {
                               return lastError(ErrorCode::CannotRead);
                           }
                           return static_cast<std::size_t>(got);
                       });
}

// Attributes of a path itself (a link is not followed), or INVALID_FILE_ATTRIBUTES.
inline DWORD attributesOf(const std::string& path) {
    return ::GetFileAttributesW(longPath(path).c_str());
}

// What makes two names one file: the volume's serial number and the file index.
inline Result<FileIdentity> identityOfOpen(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return lastError(ErrorCode::CannotRead);
    }
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
}

// Whether an entry opened with FILE_FLAG_OPEN_REPARSE_POINT is a link: a
// symbolic link, a junction or another name surrogate (a reparse point of
// OneDrive or deduplication holds the file's own data and is no link).
// `pathAttributes` are those GetFileAttributesW gave for its path: Wine
// follows a link however it is opened and tells that a name is a link to a
// folder only there, which is `hidden` then.
struct LinkKind {
    bool link = false;
    bool hidden = false;
    explicit operator bool() const { return link || hidden; }
};

inline LinkKind linkKind(HANDLE opened, DWORD pathAttributes) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(opened, FileAttributeTagInfo, &tag, sizeof tag)) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(opened, &info)) {
            return {true, false}; // nothing known: taken for a link, never followed blindly
        }
        tag.FileAttributes = info.dwFileAttributes;
        tag.ReparseTag = IO_REPARSE_TAG_SYMLINK; // a reparse point of unknown kind
    }
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return {IsReparseTagNameSurrogate(tag.ReparseTag) != 0, false};
    }
    const bool pathSaysLink = pathAttributes != INVALID_FILE_ATTRIBUTES &&
                              (pathAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return {false, pathSaysLink};
}

// Sets the attributes of an open file (FILE_WRITE_ATTRIBUTES), none as NORMAL.
inline bool setAttributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO basic{}; // times left as they are
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Removes what is at `path`, a link as itself, through one handle so that
// nothing can be swapped in between a check and the removal; with `still`,
// only while the name still holds that file: a name a save made is never
// taken back once another program put its own file there.
inline bool removeEntry(const std::string& path, const FileIdentity* still = nullptr) {
    const Handle file(
        ::CreateFileW(longPath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                      kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info)) {
        return false;
    }
    if (still != nullptr) {
        const auto now = identityOfOpen(file.get());
        if (!now || now.value() != *still || faultAt(Step::RemoveTemporary) != 0) {
            return false;
        }
    }
    // A read-only file cannot be marked for deletion.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        setAttributes(file.get(), info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

inline bool removeIfStill(const std::string& path, const FileIdentity& identity) {
    return removeEntry(path, &identity);
}

// Renames within a folder, replacing the target, through to the disk before it returns.
inline bool moveReplacing(const std::string& from, const std::string& to) {
    return ::MoveFileExW(longPath(from).c_str(), longPath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// A temporary file named `prefix` and kTempNoise letters or digits, holding `bytes`
// with the given attributes, flushed to the disk (FlushFileBuffers); removed
// again unless kept, and only while its name still holds it. The letters mix
// the process id, a count and the clock; CREATE_NEW makes the name its own.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!path_.empty()) {
            removeIfStill(path_, identity_);
        }
    }

    // GetLastError() tells why when this fails.
    bool create(const std::string& prefix, std::span<const char> bytes, DWORD attributes) {
        static constexpr std::string_view kLetters = "0123456789abcdefghijklmnopqrstuvwxyz";
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::uint64_t noise =
                ::GetCurrentProcessId() * 1000003ull + ++counter * 7919ull + ::GetTickCount64();
            std::string name = prefix;
            for (std::size_t letter = 0; letter < kTempNoise; ++letter, noise /= kLetters.size()) {
                name += kLetters[noise % kLetters.size()];
            }
            Handle file(::CreateFileW(longPath(name).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file.valid()) {
                if (::GetLastError() == ERROR_FILE_EXISTS) {
                    continue;
                }
                return false;
            }
            const auto made = identityOfOpen(file.get());
            if (!made) {
                const DWORD failure = ::GetLastError();
                FILE_DISPOSITION_INFO disposition{};
                disposition.DeleteFile = TRUE;
                ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                             sizeof disposition);
                ::SetLastError(failure);
                return false;
            }
            path_ = name;
            identity_ = made.value();
            if (!writeAll(file.get(), bytes) || !::FlushFileBuffers(file.get())) {
                const DWORD failure = ::GetLastError();
                file.close();
                ::SetLastError(failure);
                return false;
            }
            // Set last, through the handle: whatever is at the name later is
            // not this file's to change.
            if (attributes != 0 && attributes != FILE_ATTRIBUTE_NORMAL) {
                setAttributes(file.get(), attributes);
            }
            return file.close();
        }
        ::SetLastError(ERROR_FILE_EXISTS);
        return false;
    }

    const std::string& path() const { return path_; }
    const FileIdentity& identity() const { return identity_; }
    void release() { path_.clear(); }

private:
    std::string path_;
    FileIdentity identity_;
};

} // namespace lxe::files::win32

namespace lxe::files {

// An opened folder: its handle, held without delete sharing so that Windows
// refuses to rename, delete or replace the folder (or any folder above it)
// while a session has it, and the path the handle resolved to when it was
// opened, in the long form, by which the calls name the files in it. A lock
// taken on it sets the moment until which a file held open without sharing
// by another program is waited for.
struct Folder::Handle {
    Handle(HANDLE folder, std::string longPath)
        : folder(folder)
        , longPath(std::move(longPath)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { ::CloseHandle(folder); }
    HANDLE folder;
    std::string longPath; // "\\?\C:\Servers\eu1\Script", UTF-8
    mutable std::chrono::steady_clock::time_point waitUntil{};
};

} // namespace lxe::files

namespace lxe::files::win32 {

inline std::string pathIn(const Folder& folder, std::string_view name) {
    return joinPath(folder.handle().longPath, name);
}

// How an opened folder's handle is held (see Folder::Handle).
constexpr DWORD kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
constexpr DWORD kShareButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The folder `name` in the folder at `parent` (its long path), held as an
// opened folder is, never through a link: ELOOP for a link there, ENOTDIR
// for anything but a folder.
inline Result<Handle> openFolderIn(const std::string& parent, const std::string& name) {
    const std::wstring path = longPath(joinPath(parent, name));
    const DWORD pathAttributes = ::GetFileAttributesW(path.c_str());
    Handle folder(
        ::CreateFileW(path.c_str(), kFolderAccess, kShareButDelete, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder.valid()) {
        return lastError(ErrorCode::CannotRead);
    }
    if (linkKind(folder.get(), pathAttributes)) {
        return errnoError(ErrorCode::CannotRead, ELOOP);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(folder.get(), &info)) {
        return lastError(ErrorCode::CannotRead);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return errnoError(ErrorCode::CannotRead, ENOTDIR);
    }
    return folder;
}

// Opens a file, retrying while another program holds it without sharing it
// and the folder's lock still allows waiting.
template <typename Open> Handle openWaiting(const Folder& folder, Open open) {
    for (;;) {
        Handle file = open();
        if (file.valid()) {
            return file;
        }
        const DWORD failure = ::GetLastError();
        if ((failure != ERROR_SHARING_VIOLATION && failure != ERROR_LOCK_VIOLATION) ||
            std::chrono::steady_clock::now() >= folder.handle().waitUntil) {
            ::SetLastError(failure);
            return file;
        }
        std::this_thread::sleep_for(kLockPoll);
    }
}

} // namespace lxe::files::win32
