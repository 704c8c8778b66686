#pragma once

#include <string>

namespace lxe::bench {

// Measures Save without the flush to disk on the same disk: while a
// FlushSwitch lives, every fsync and fdatasync of this process (the project's
// own and Qt's, which reach this program's definitions through the dynamic
// linker) is counted, and passed on to the C library only when flushToDisk.
class FlushSwitch {
public:
    explicit FlushSwitch(bool flushToDisk);
    ~FlushSwitch();
    FlushSwitch(const FlushSwitch&) = delete;
    FlushSwitch& operator=(const FlushSwitch&) = delete;

    // fsync and fdatasync calls since this switch was made.
    long calls() const;

private:
    long callsBefore_;
};

// The file system a path lies on, for the benchmark's label ("ext4", "tmpfs").
std::string fileSystemOf(const std::string& path);

} // namespace lxe::bench
