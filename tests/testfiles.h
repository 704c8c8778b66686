#pragma once

// File helpers shared by the tests: whole files in and out, and core byte
// buffers as QByteArray for QCOMPARE.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>
#include <span>

namespace testfiles {

// The file a save locks in its folder: it stays there between saves, like
// the folder itself, and is no file a save writes.
inline constexpr char kLockFileName[] = ".lxe-lock";

// A folder's entries, the lock file left out.
inline QStringList withoutLockFile(QStringList names) {
    names.removeAll(QLatin1String(kLockFileName));
    return names;
}

inline QByteArray toQt(std::span<const char> bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The whole file, or "<missing>" when it cannot be opened.
inline QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return file.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace testfiles
