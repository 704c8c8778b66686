// lxe_holdfile FILE SECONDS: holds FILE open for reading and writing without
// sharing it; with --share, open for reading only and shared as told, as a
// game server reading its table may hold it. Says "held" on standard output
// once it has it, and lets go after SECONDS.
// lxe_holdfile --lock FOLDER SECONDS: locks the first byte of FOLDER's
// .lxe-lock as a Windows save does, says "held", and lets go after SECONDS.
// For the Wine tests of expdat.exe and expdat: a save must then refuse, or
// wait, and lose nothing.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <windows.h>

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "lxe_holdfile: %s (error %lu)\n", what,
                 static_cast<unsigned long>(::GetLastError()));
    return 1;
}

DWORD shareNamed(const std::wstring& name) {
    if (name == L"read") {
        return FILE_SHARE_READ;
    }
    if (name == L"read-delete") {
        return FILE_SHARE_READ | FILE_SHARE_DELETE;
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const bool lock = argc == 4 && std::wstring(argv[1]) == L"--lock";
    const bool shared = argc == 5 && std::wstring(argv[1]) == L"--share";
    if (argc != 3 && !lock && !shared) {
        std::fputs("usage: lxe_holdfile [--share read|read-delete|none] FILE SECONDS\n"
                   "       lxe_holdfile --lock FOLDER SECONDS\n",
                   stderr);
        return 2;
    }
    const wchar_t* seconds = argv[argc - 1];
    HANDLE file = INVALID_HANDLE_VALUE;
    if (lock) {
        const std::wstring path = std::wstring(argv[2]) + L"\\.lxe-lock";
        file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
        OVERLAPPED range{};
        if (file == INVALID_HANDLE_VALUE ||
            !::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                          &range)) {
            return fail("cannot lock the folder");
        }
    } else {
        const DWORD share = shared ? shareNamed(argv[2]) : 0;
        // A reader (a game server reading its table) asks for reading alone.
        const DWORD access = shared ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
        file = ::CreateFileW(argv[argc - 2], access, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return fail("cannot open the file");
        }
    }
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    ::Sleep(static_cast<DWORD>(std::wcstoul(seconds, nullptr, 10) * 1000));
    ::CloseHandle(file);
    return 0;
}
