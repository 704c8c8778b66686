// Reading, listing, identity and the save's lock on Windows, through the wide
// API so that long paths and names in any script work.

#include "fileaccess.h"
#include "winfiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <io.h>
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

// The lock is a byte range of a hidden file in the folder, locked with
// LockFileEx; the system lets go of it when the handle closes, also when the
// process is killed. The handle lives in a C runtime descriptor, which is
// what FolderLock keeps. Once the lock is held, the file itself is waited for
// too: a program that holds it open without letting others delete (rename
// over) it, as a game server reading its table may, keeps any save from
// replacing it.
Result<FolderLock> FolderLock::acquire(const std::string& fileInFolder,
                                       std::chrono::milliseconds wait) {
    const std::string lockPath = joined(folderOf(fileInFolder), kLockName);
    Handle file(::CreateFileW(longPath(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!file.valid()) {
        return lastError(ErrorCode::CannotLock);
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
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
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), 0);
    if (fd < 0) {
        return systemError(ErrorCode::CannotLock, ERROR_TOO_MANY_OPEN_FILES);
    }
    file.release();
    FolderLock lock(fd);
    for (;;) {
        const Handle probe = openExisting(fileInFolder, DELETE);
        const DWORD failure = probe.valid() ? ERROR_SUCCESS : ::GetLastError();
        if (failure != ERROR_SHARING_VIOLATION && failure != ERROR_LOCK_VIOLATION) {
            break; // free, or missing: the load says so
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return systemError(ErrorCode::CannotReplace, failure);
        }
        std::this_thread::sleep_for(kLockPoll);
    }
    return lock;
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::_close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        ::_close(fd_); // closing the handle lets go of the lock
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

std::uint64_t versionSerial(std::string_view name) {
    constexpr std::string_view kEnding = ".dat";
    if (!name.ends_with(kEnding) || name.size() <= kEnding.size()) {
        return 0;
    }
    const std::string_view digits = name.substr(0, name.size() - kEnding.size());
    std::uint64_t serial = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9' || serial > UINT64_MAX / 10 - 1) {
            return 0;
        }
        serial = serial * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return serial;
}

std::string versionName(std::uint64_t serial) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%06llu.dat", static_cast<unsigned long long>(serial));
    return text.data();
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
