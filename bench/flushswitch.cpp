/*
 * Replaces fsync and fdatasync for the whole process with wrappers that count every call in one
 * shared atomic counter and forward to the next definition in the dynamic linker's search order
 * only while the flushing flag is set. FlushSwitch sets that flag for its lifetime, and calls()
 * reports the counter's growth since the switch was made.
 */
#include "flushswitch.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <linux/magic.h>
#include <sys/vfs.h>

namespace {

std::atomic<bool> flushing{true};
std::atomic<long> flushCalls{0};

using SyncFunction = int (*)(int);

int passOn(const char* name, int fd) {
    ++flushCalls;
    // A skipped flush still counts and reports success.
    if (!flushing) {
        return 0;
    }
    const auto real = reinterpret_cast<SyncFunction>(::dlsym(RTLD_NEXT, name));
    // Returns -1 when no further definition is found.
    return real ? real(fd) : -1;
}

} // namespace

// This program's own definitions of the two calls; see FlushSwitch.
extern "C" int fsync(int fd) {
    return passOn("fsync", fd);
}

extern "C" int fdatasync(int fd) {
    return passOn("fdatasync", fd);
}

namespace lxe::bench {

FlushSwitch::FlushSwitch(bool flushToDisk)
    : callsBefore_(flushCalls.load()) {
    flushing = flushToDisk;
}

FlushSwitch::~FlushSwitch() {
    // Restores true, not the earlier value, so nested switches end flushing early.
    flushing = true;
}

long FlushSwitch::calls() const {
    return flushCalls.load() - callsBefore_;
}

std::string fileSystemOf(const std::string& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) {
        return "unknown file system";
    }
    switch (info.f_type) {
    case EXT4_SUPER_MAGIC:
        return "ext4";
    case TMPFS_MAGIC:
        return "tmpfs";
    case BTRFS_SUPER_MAGIC:
        return "btrfs";
    case XFS_SUPER_MAGIC:
        return "xfs";
    case OVERLAYFS_SUPER_MAGIC:
        return "overlayfs";
    default: {
        char text[40];
        // Types without a name are shown in hex.
        std::snprintf(text, sizeof text, "file system 0x%lx",
                      static_cast<unsigned long>(info.f_type));
        return text;
    }
    }
}

} // namespace lxe::bench
