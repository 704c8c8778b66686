// What every system's resolution gives the same way.

#include "resolvesafely.h"
#include "savenames.h"

namespace lxe::files {

namespace {

// "." and ".." name a folder, never a file in one.
Result<FileInFolder> aFile(Result<FileInFolder> file) {
    if (file && (file.value().name == "." || file.value().name == "..")) {
        return plainError(ErrorCode::NotRegularFile);
    }
    return file;
}

} // namespace

Result<FileInFolder> openFileFolder(const std::string& path) {
    return aFile(resolveSafely(path, true));
}

Result<FileInFolder> openParentFolder(const std::string& path) {
    return aFile(resolveSafely(path, false));
}

Result<std::string> resolvedPath(const std::string& path) {
    auto file = resolveSafely(path, true);
    if (!file) {
        return file.error();
    }
    return std::move(file).value().shownPath;
}

} // namespace lxe::files
