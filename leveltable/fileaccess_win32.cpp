// Reading, listing, identity and the save's lock on Windows, through the wide
// API so that long paths and names in any script work.

#include "fileaccess.h"
#include "winfiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <thread>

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

} // namespace

Result<Bytes> readWholeFile(const std::string& path, std::size_t maxBytes) {
    // Every share mode granted: reading never keeps the game server or another
    // save from the file.
    const Handle file = openExisting(path, GENERIC_READ);
    if (!file.valid()) {
        return lastError(ErrorCode::CannotRead);
    }
    if (auto regular = checkRegular(file.get()); !regular) {
        return regular.error();
    }
    return readOpened(file.get(), maxBytes);
}

Result<std::string> resolvedPath(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return lastError(ErrorCode::CannotRead);
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return path;
    }
    // A symbolic link (or a junction on the way): the file it ends at.
    const Handle file = openExisting(path, FILE_READ_ATTRIBUTES);
    if (!file.valid()) {
        return lastError(ErrorCode::CannotRead);
    }
    const DWORD needed = ::GetFinalPathNameByHandleW(file.get(), nullptr, 0, FILE_NAME_NORMALIZED);
    if (needed == 0) {
        return lastError(ErrorCode::CannotRead);
    }
    std::wstring target(needed, L'\0');
    const DWORD length =
        ::GetFinalPathNameByHandleW(file.get(), target.data(), needed, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= needed) {
        return lastError(ErrorCode::CannotRead);
    }
    target.resize(length);
    return shownPath(target);
}

Result<FileIdentity> identityOf(const std::string& path) {
    const Handle file = openExisting(path, FILE_READ_ATTRIBUTES);
    if (!file.valid()) {
        return lastError(ErrorCode::CannotRead);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) {
        return lastError(ErrorCode::CannotRead);
    }
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
}

Result<FileInFolder> openFileFolder(const std::string& path) {
    auto shown = resolvedPath(path);
    if (!shown) {
        return shown.error();
    }
    // Links on the way to the folder are followed once, here; the handle
    // stays open for as long as the session has the file.
    Handle folder = openExisting(folderOf(shown.value()),
                                 FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES |
                                     READ_CONTROL | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!folder.valid()) {
        return lastError(ErrorCode::CannotRead);
    }
    // The path the handle resolved to; where the system cannot say (Wine past
    // MAX_PATH), the path as given made absolute, which the handle still holds.
    const DWORD needed =
        ::GetFinalPathNameByHandleW(folder.get(), nullptr, 0, FILE_NAME_NORMALIZED);
    std::wstring resolved(needed, L'\0');
    const DWORD length = needed == 0 ? 0
                                     : ::GetFinalPathNameByHandleW(folder.get(), resolved.data(),
                                                                   needed, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= needed) {
        resolved = longPath(folderOf(shown.value()));
    } else {
        resolved.resize(length);
    }
    const std::string longForm = utf8Of(resolved);
    auto handle = std::make_shared<const Folder::Handle>(folder.release(), longForm);
    std::string name = nameOf(shown.value());
    return FileInFolder{Folder(shownPath(resolved), std::move(handle)), std::move(name),
                        std::move(shown).value()};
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

// The lock is a byte range of a hidden file in the folder, locked with
// LockFileEx; the system lets go of it when the handle closes, also when the
// process is killed. While it is held, the save waits up to the same time for
// a file that another program (a game server reading its table) holds open
// without sharing it.
Result<FolderLock> FolderLock::acquire(const Folder& folder, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    Handle file(::CreateFileW(longPath(pathIn(folder, kLockName)).c_str(),
                              GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!file.valid()) {
        return lastError(ErrorCode::CannotLock);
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
    return FolderLock(reinterpret_cast<std::intptr_t>(file.release()));
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) {
            ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
        }
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (handle_ != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); // lets go of the lock
    }
}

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

Result<void> writeFileAtomically(const std::string& path, std::span<const char> bytes) {
    TempFile temp;
    if (!temp.create(path, bytes, FILE_ATTRIBUTE_NORMAL)) {
        return lastError(ErrorCode::CannotWrite);
    }
    if (!moveReplacing(temp.path(), path)) {
        return lastError(ErrorCode::CannotWrite);
    }
    temp.release();
    return {};
}

} // namespace lxe::files
