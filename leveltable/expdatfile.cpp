#include "expdatfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lxe::expdat {

namespace {

constexpr std::string_view kScriptFolder = "Script\\";
constexpr std::string_view kExpDatName = "Exp.dat";
constexpr std::string_view kBackupSuffix = ".sav";

QString toQString(const std::string& path) {
    return QString::fromStdString(path);
}

std::string reason(const QFileDevice& file) {
    return file.errorString().toStdString();
}

// The system's reason for a failed call (its errno), else what Qt says.
std::string reason(const QFileDevice& file, int systemError) {
    return systemError != 0 ? std::string(std::strerror(systemError)) : reason(file);
}

// Writes every byte of the temporary file and puts it on disk. QSaveFile keeps
// up to 16 KiB in a buffer, and its commit() renames the file into place even
// when writing that buffer out failed (a full disk, a file-size limit) and
// ignores a failed sync, so each step is checked here before the commit.
Result<void> writeAndSync(QSaveFile& file, const std::string& path, std::span<const char> bytes) {
    const auto size = static_cast<qint64>(bytes.size());
    errno = 0;
    bool written = file.write(bytes.data(), size) == size;
    int systemError = errno;
    if (written) {
        errno = 0;
        written = file.flush();
        systemError = errno;
    }
    if (written && ::fdatasync(file.handle()) != 0 && errno != EINVAL && errno != ENOTSUP) {
        written = false; // EINVAL, ENOTSUP: this file system has nothing to sync
        systemError = errno;
    }
    if (!written) {
        return Error{"cannot write " + path + ": " + reason(file, systemError)};
    }
    return {};
}

} // namespace

std::string hostPath(std::string_view backslashPath) {
    std::string path(backslashPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string expDatPath(std::string_view serverPath) {
    std::string path(serverPath);
    path += kScriptFolder;
    path += kExpDatName;
    return hostPath(path);
}

std::string backupPath(std::string_view serverPath) {
    return expDatPath(serverPath) + std::string(kBackupSuffix);
}

Result<void> writeFileAtomically(const std::string& path, std::span<const char> bytes) {
    QSaveFile file(toQString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return Error{"cannot write " + path + ": " + reason(file)};
    }
    if (auto written = writeAndSync(file, path, bytes); !written) {
        file.cancelWriting();
        return written;
    }
    if (!file.commit()) {
        return Error{"cannot write " + path + ": " + reason(file)};
    }
    // The rename is durable only once the folder itself is on disk.
    const QByteArray folder = QFile::encodeName(QFileInfo(toQString(path)).absolutePath());
    if (const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return {};
}

Result<Bytes> readFile(const std::string& path) {
    QFile file(toQString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return Error{"cannot read " + path + ": " + reason(file)};
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return Error{"cannot read " + path + ": " + reason(file)};
    }
    return Bytes(content.begin(), content.end());
}

Result<LoadedTable> loadFile(const std::string& path, char decimalSeparator) {
    auto bytes = readFile(path);
    if (!bytes) {
        return bytes.error();
    }
    auto loaded = decodeFile(bytes.value(), decimalSeparator);
    if (!loaded) {
        return Error{"cannot load " + path + ": " + loaded.error().message};
    }
    return loaded;
}

Result<void> saveWithBackup(const std::string& path, const std::string& backup,
                            std::span<const char> bytes, const SaveHooks& hooks) {
    const auto original = readFile(path);
    if (!original) {
        return Error{"cannot back up " + path + " to " + backup + ": " + original.error().message};
    }
    if (auto copied = writeFileAtomically(backup, original.value()); !copied) {
        return Error{"cannot back up " + path + ": " + copied.error().message};
    }
    if (hooks.afterBackup) {
        hooks.afterBackup();
    }
    return writeFileAtomically(path, bytes);
}

} // namespace lxe::expdat
