#pragma once

#include "fileaccess.h"
#include "savenames.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace lxe::files {

// The whole of an open file whose size the system gave as `size`, at most
// maxBytes long, read through `readSome(buffer, room)`, which gives the
// bytes it read (0 at the end) or the Error of a failed read. A file larger
// than maxBytes is refused before it is read, and one that grows while it is
// read is refused once it passes maxBytes.
template <typename ReadSome>
Result<Bytes> readBounded(std::uint64_t size, std::size_t maxBytes, ReadSome readSome) {
    if (size > maxBytes) {
        return plainError(ErrorCode::TooLarge, std::to_string(size));
    }
    Bytes bytes(static_cast<std::size_t>(size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxBytes) {
                return plainError(ErrorCode::TooLarge, "more than " + std::to_string(maxBytes));
            }
            bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
        }
        const Result<std::size_t> got = readSome(bytes.data() + filled, bytes.size() - filled);
        if (!got) {
            return got.error();
        }
        if (got.value() == 0) {
            break;
        }
        filled += got.value();
    }
    if (filled > maxBytes) {
        return plainError(ErrorCode::TooLarge, std::to_string(filled));
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace lxe::files
