// lxe_holdfile FILE SECONDS: holds FILE open for reading and writing without
// sharing it with anyone, as a game server may hold its table, says "held"
// on standard output once it has it, and lets go after SECONDS. For the Wine
// tests of expdat.exe: a save must then refuse, or wait, and lose nothing.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: lxe_holdfile FILE SECONDS\n", stderr);
        return 2;
    }
    const HANDLE file = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "lxe_holdfile: cannot open the file (error %lu)\n",
                     static_cast<unsigned long>(::GetLastError()));
        return 1;
    }
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10) * 1000));
    ::CloseHandle(file);
    return 0;
}
