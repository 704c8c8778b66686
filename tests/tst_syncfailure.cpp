// A save whose flush to disk, whose closing of a written file or whose final
// rename fails must fail with the system's reason and leave Exp.dat, its
// backup and the folder as they were; a save that succeeds puts the folder on
// disk after the rename. This program's own definitions of fsync, close and
// the renames stand in for the C library's (the core is linked into it
// statically), failing on demand and noting what they were asked.

#include "atreplace.h"
#include "editsession.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Failing { Nothing, Fsync, RenameOverExpDat, CloseOfWrittenFile };
Failing failing = Failing::Nothing;

// What the save did, in order: "replace" for a rename onto Exp.dat,
// "sync folder" for an fsync of a folder.
std::vector<std::string> steps;

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool isExpDat(std::string_view name) {
    return name == "Exp.dat" || name.ends_with("/Exp.dat");
}

// The path an open descriptor stands for.
std::string pathOf(int fd) {
    std::array<char, 4096> target{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), target.data(), target.size() - 1);
    return size > 0 ? std::string(target.data(), static_cast<std::size_t>(size)) : std::string();
}

int failRenameOntoExpDat(const char* to) {
    if (!isExpDat(to)) {
        return 0;
    }
    steps.emplace_back("replace");
    if (failing == Failing::RenameOverExpDat) {
        errno = EIO;
        return -1;
    }
    return 0;
}

} // namespace

extern "C" int fsync(int fd) {
    if (failing == Failing::Fsync) {
        errno = EIO;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        steps.emplace_back("sync folder");
    }
    return next<int (*)(int)>("fsync")(fd);
}

extern "C" int close(int fd) {
    const bool written =
        failing == Failing::CloseOfWrittenFile && pathOf(fd).find(".lxe-tmp-") != std::string::npos;
    const int closed = next<int (*)(int)>("close")(fd);
    if (written && closed == 0) {
        errno = EIO; // as a late write error of a network file system shows
        return -1;
    }
    return closed;
}

extern "C" int rename(const char* from, const char* to) {
    if (failRenameOntoExpDat(to) != 0) {
        return -1;
    }
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    if (failRenameOntoExpDat(to) != 0) {
        return -1;
    }
    return next<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder,
                                                                         to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) {
    if (failRenameOntoExpDat(to) != 0) {
        return -1;
    }
    return next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
        fromFolder, from, toFolder, to, flags);
}

using namespace lxe;
using testfiles::AtReplace;
using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

class TestSyncFailure : public QObject {
    Q_OBJECT

private slots:
    void failedStepLeavesBothFiles_data();
    void failedStepLeavesBothFiles();
    void folderSyncedAfterReplace_data();
    void folderSyncedAfterReplace();
};

void TestSyncFailure::failedStepLeavesBothFiles_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("withOlderBackup");
    QTest::newRow("fsync fails, no older backup") << int(Failing::Fsync) << false;
    QTest::newRow("fsync fails, older backup") << int(Failing::Fsync) << true;
    QTest::newRow("rename over Exp.dat fails, no older backup")
        << int(Failing::RenameOverExpDat) << false;
    QTest::newRow("rename over Exp.dat fails, older backup")
        << int(Failing::RenameOverExpDat) << true;
    QTest::newRow("closing a written file fails, no older backup")
        << int(Failing::CloseOfWrittenFile) << false;
    QTest::newRow("closing a written file fails, older backup")
        << int(Failing::CloseOfWrittenFile) << true;
}

void TestSyncFailure::failedStepLeavesBothFiles() {
    QFETCH(int, step);
    QFETCH(bool, withOlderBackup);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Script")));
    const QString file = dir.filePath(QStringLiteral("Script/Exp.dat"));
    const QString backup = file + QStringLiteral(".sav");
    const QByteArray old = toQt(testbytes::simpleFile(5));
    const QByteArray olderBackup = toQt(testbytes::simpleFile(3));
    writeAll(file, old);
    if (withOlderBackup) {
        writeAll(backup, olderBackup);
    }

    editor::EditSession session('.');
    QVERIFY(session.reload(file.toStdString()).ok());
    QVERIFY(session.setIndex(2));
    failing = static_cast<Failing>(step);
    const auto saved = session.save();
    failing = Failing::Nothing;

    QVERIFY(!saved.ok());
    QCOMPARE(saved.error().systemError, EIO);
    QCOMPARE(QString::fromStdString(saved.error().file), file);
    QVERIFY2(saved.error().message.find(std::strerror(EIO)) != std::string::npos,
             saved.error().message.c_str());
    QCOMPARE(readAll(file), old);
    QCOMPARE(readAll(backup), withOlderBackup ? olderBackup : QByteArray("<missing>"));
    QDir script(dir.filePath(QStringLiteral("Script")));
    script.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    QCOMPARE(testfiles::withoutLockFile(script.entryList()).size(), withOlderBackup ? 2 : 1);
}

void TestSyncFailure::folderSyncedAfterReplace_data() {
    QTest::addColumn<bool>("withoutExchange");
    QTest::newRow("names exchanged") << false;
    QTest::newRow("plain rename") << true;
}

// A rename is on disk only once its folder is: a save that reports success
// must have synced the folder after putting the new file in place.
void TestSyncFailure::folderSyncedAfterReplace() {
    QFETCH(bool, withoutExchange);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Script")));
    const QString file = dir.filePath(QStringLiteral("Script/Exp.dat"));
    writeAll(file, toQt(testbytes::simpleFile(5)));

    editor::EditSession session('.');
    QVERIFY(session.reload(file.toStdString()).ok());
    QVERIFY(session.setIndex(2));
    const AtReplace plainRename({}, withoutExchange);
    steps.clear();
    const auto saved = session.save();
    QVERIFY2(saved.ok(), saved.ok() ? "" : saved.error().message.c_str());
    const auto replaced = std::find(steps.begin(), steps.end(), "replace");
    QVERIFY(replaced != steps.end());
    QVERIFY(std::find(replaced, steps.end(), "sync folder") != steps.end());
}

QTEST_GUILESS_MAIN(TestSyncFailure)
#include "tst_syncfailure.moc"
