// A save whose flush to disk or whose final rename fails must fail with the
// system's reason and leave Exp.dat, its backup and the folder as they were.
// This program's own definitions of fsync and rename stand in for the C
// library's (the core is linked into it statically), failing on demand.

#include "editsession.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>

namespace {

enum class Failing { Nothing, Fsync, RenameOverExpDat };
Failing failing = Failing::Nothing;

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd) {
    if (failing == Failing::Fsync) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(int)>("fsync")(fd);
}

extern "C" int rename(const char* from, const char* to) {
    if (failing == Failing::RenameOverExpDat && std::string_view(to).ends_with("/Exp.dat")) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}

using namespace lxe;
using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

class TestSyncFailure : public QObject {
    Q_OBJECT

private slots:
    void failedStepLeavesBothFiles_data();
    void failedStepLeavesBothFiles();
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
    session.multiplierText = "2";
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
    QCOMPARE(script.entryList().size(), withOlderBackup ? 2 : 1);
}

QTEST_GUILESS_MAIN(TestSyncFailure)
#include "tst_syncfailure.moc"
