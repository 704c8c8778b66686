/*
 * Tests reading, loading and saving Exp.dat on disk. saveWithBackup below performs a save by
 * joining the library's steps: find the file's folder, take that folder's lock, read what the file
 * holds now, then ask replaceWithBackup to write the backup and the new bytes. Before every test,
 * init builds a fresh temporary folder with an empty Script subfolder. The tests then check bytes,
 * permissions, the folder listing and the error text. Two tests fork a child under a file-size
 * limit so a write fails part-way without limiting the test process itself.
 */
#include "expdatfile.h"
#include "fileaccess.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lxe;
using namespace lxe::expdat;

using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

namespace {

struct SaveHooks {
    std::function<void()> afterBackup;
};

// A save of `bytes` over what the file holds now, under its folder's lock.
Result<void> saveWithBackup(const std::string& path, const std::string& backup,
                            std::span<const char> bytes, const SaveHooks& hooks = {}) {
    // Every failure comes back tagged with ErrorStage::Save and the file's path, which the tests
    // look for in the message text.
    const auto file = files::openFileFolder(path);
    if (!file) {
        return atStage(file.error(), ErrorStage::Save, path);
    }
    // The lock lives in this local until the function returns, so the read and the replace both
    // happen under it; it waits up to one second before giving up.
    const auto lock = files::FolderLock::acquire(file.value().folder, std::chrono::seconds(1));
    if (!lock) {
        return atStage(lock.error(), ErrorStage::Save, path);
    }
    // A failed read, as for a missing file, does not end the save here: expected is simply left
    // empty and the replace decides the outcome. kMaxFileBytes caps how much is read.
    const auto current = files::readWholeFile(path, kMaxFileBytes);
    files::ReplaceRequest request;
    request.folder = file.value().folder;
    request.name = file.value().name;
    // Only the last path component is kept, so the backup is named inside the file's own folder,
    // e.g. a backup path ending in Script/Exp.dat.sav gives Exp.dat.sav.
    request.backupName = QFileInfo(QString::fromStdString(backup)).fileName().toStdString();
    request.expected = current ? current.value() : Bytes{};
    request.bytes = bytes;
    request.afterBackup = hooks.afterBackup;
    const auto replaced = files::replaceWithBackup(request);
    if (!replaced) {
        return atStage(replaced.error(), ErrorStage::Save, path);
    }
    return {};
}

} // namespace

class TestExpDatFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void paths_data();
    void paths();
    void readMissingNeverCreates();
    void loadNamesTheFile();
    void saveWritesBackupThenFile();
    void secondSaveReplacesBackup();
    void saveKeepsPermissions();
    void hookRunsBetweenBackupAndReplace();
    void failedBackupTouchesNothing_data();
    void failedBackupTouchesNothing();
    void failedWriteAfterBackupKeepsFile();
    void writeFailureLeavesWholeFiles_data();
    void writeFailureLeavesWholeFiles();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString file_;
    QString backup_;
};

// Runs before every test, so each test gets a new empty folder and never sees another's files; the
// old folder goes away when dir_ is replaced.
void TestExpDatFile::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkdir("Script"));
    file_ = dir_->filePath("Script/Exp.dat");
    backup_ = dir_->filePath("Script/Exp.dat.sav");
}

void TestExpDatFile::paths_data() {
    QTest::addColumn<QString>("serverPath");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("backup");
    QTest::newRow("empty: relative to the current folder") << ""
                                                           << "Script/Exp.dat"
                                                           << "Script/Exp.dat.sav";
    QTest::newRow("absolute with backslashes") << "\\srv\\game\\"
                                               << "/srv/game/Script/Exp.dat"
                                               << "/srv/game/Script/Exp.dat.sav";
    QTest::newRow("single backslash") << "\\"
                                      << "/Script/Exp.dat"
                                      << "/Script/Exp.dat.sav";
    QTest::newRow("forward slashes kept") << "/srv/game/"
                                          << "/srv/game/Script/Exp.dat"
                                          << "/srv/game/Script/Exp.dat.sav";
    QTest::newRow("nothing inserted between the pieces") << "/srv/game"
                                                         << "/srv/gameScript/Exp.dat"
                                                         << "/srv/gameScript/Exp.dat.sav";
    QTest::newRow("drive letter") << "D:\\GameServer\\"
                                  << "D:/GameServer/Script/Exp.dat"
                                  << "D:/GameServer/Script/Exp.dat.sav";
}

void TestExpDatFile::paths() {
    QFETCH(QString, serverPath);
    QFETCH(QString, file);
    QFETCH(QString, backup);
    QCOMPARE(QString::fromStdString(expDatPath(serverPath.toStdString())), file);
    QCOMPARE(QString::fromStdString(backupPath(serverPath.toStdString())), backup);
}

// Reading a missing file must fail with its path in the message and must not leave an empty file
// behind.
void TestExpDatFile::readMissingNeverCreates() {
    const auto read = readFile(file_.toStdString());
    QVERIFY(!read.ok());
    QVERIFY(QString::fromStdString(read.error().message).contains(file_));
    QVERIFY(!QFile::exists(file_));
}

// Five bytes are shorter than the 12-byte header, so the load must fail and name both the path and
// the header size; a file from simpleFile(5) then loads with levelMax 5.
void TestExpDatFile::loadNamesTheFile() {
    writeAll(file_, QByteArray(5, '\x03'));
    const auto loaded = loadFile(file_.toStdString(), '.');
    QVERIFY(!loaded.ok());
    const QString message = QString::fromStdString(loaded.error().message);
    QVERIFY2(message.contains(file_) && message.contains("12-byte header"), qPrintable(message));

    writeAll(file_, toQt(testbytes::simpleFile(5)));
    const auto good = loadFile(file_.toStdString(), '.');
    QVERIFY(good.ok());
    QCOMPARE(good.value().levelMax, 5);
}

// The old bytes must end up in the backup and the new ones in Exp.dat; exactly two entries in
// Script means nothing else was created.
void TestExpDatFile::saveWritesBackupThenFile() {
    const QByteArray old = toQt(testbytes::simpleFile(4));
    writeAll(file_, old);
    const Bytes fresh = testbytes::simpleFile(7);
    const auto saved = saveWithBackup(file_.toStdString(), backup_.toStdString(), fresh);
    QVERIFY(saved.ok());
    QCOMPARE(readAll(file_), toQt(fresh));
    QCOMPARE(readAll(backup_), old);
    // No temporary file is left beside them.
    QCOMPARE(QDir(dir_->filePath("Script")).entryList(QDir::Files).size(), 2);
}

// Each save backs up what the file held just before it. After saving second and then third, the
// backup holds second, not the original first.
void TestExpDatFile::secondSaveReplacesBackup() {
    writeAll(file_, "first");
    QVERIFY(
        saveWithBackup(file_.toStdString(), backup_.toStdString(), testbytes::text("second")).ok());
    QVERIFY(
        saveWithBackup(file_.toStdString(), backup_.toStdString(), testbytes::text("third")).ok());
    QCOMPARE(readAll(file_), QByteArray("third"));
    QCOMPARE(readAll(backup_), QByteArray("second"));
}

// Owner read/write and group read are set before the save and must still hold afterward. The mask
// keeps Qt's owner, group and other bits and drops its separate user bits, which describe the
// current user rather than the file's mode.
void TestExpDatFile::saveKeepsPermissions() {
    writeAll(file_, "old");
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(file_, permissions));
    QVERIFY(
        saveWithBackup(file_.toStdString(), backup_.toStdString(), testbytes::text("new")).ok());
    QCOMPARE(QFile::permissions(file_) & 0x7077, permissions); // owner, group, other
}

// The hook reads both files while it runs: Exp.dat still holds old and the backup already holds
// old, so the backup is complete before the replace begins.
void TestExpDatFile::hookRunsBetweenBackupAndReplace() {
    writeAll(file_, "old");
    QByteArray fileDuringHook;
    QByteArray backupDuringHook;
    SaveHooks hooks;
    hooks.afterBackup = [&] {
        fileDuringHook = readAll(file_);
        backupDuringHook = readAll(backup_);
    };
    QVERIFY(
        saveWithBackup(file_.toStdString(), backup_.toStdString(), testbytes::text("new"), hooks)
            .ok());
    QCOMPARE(fileDuringHook, QByteArray("old"));
    QCOMPARE(backupDuringHook, QByteArray("old"));
}

// Each row gives a setup and text the error must contain. missing leaves Script empty,
// backup-is-folder puts a folder at the backup path, and no-script-folder removes Script
// altogether.
void TestExpDatFile::failedBackupTouchesNothing_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("Exp.dat missing") << "missing"
                                     << "No such file or directory";
    QTest::newRow("a folder stands where the backup goes") << "backup-is-folder"
                                                           << "cannot write the backup";
    QTest::newRow("Script folder missing") << "no-script-folder"
                                           << "No such file or directory";
}

// In every setup the save must fail before the hook runs, and the error must name Exp.dat's path.
// Afterward, an existing file keeps its bytes and the blocking folder stays; a missing file is not
// created.
void TestExpDatFile::failedBackupTouchesNothing() {
    QFETCH(QString, setup);
    QFETCH(QString, messagePart);

    const QByteArray old = "old bytes";
    if (setup == "backup-is-folder") {
        writeAll(file_, old);
        QVERIFY(QDir().mkdir(backup_));
    } else if (setup == "no-script-folder") {
        QVERIFY(QDir(dir_->filePath("Script")).removeRecursively());
    }
    // hookRan stays false only if the save stopped before the backup stage completed.
    bool hookRan = false;
    SaveHooks hooks;
    hooks.afterBackup = [&] { hookRan = true; };
    const auto saved =
        saveWithBackup(file_.toStdString(), backup_.toStdString(), testbytes::text("new"), hooks);
    QVERIFY(!saved.ok());
    QVERIFY(!hookRan);
    const QString message = QString::fromStdString(saved.error().message);
    QVERIFY2(message.contains(messagePart) && message.contains(file_), qPrintable(message));
    if (setup == "backup-is-folder") {
        QCOMPARE(readAll(file_), old);
        QVERIFY(QFileInfo(backup_).isDir());
    } else {
        QVERIFY(!QFile::exists(file_));
    }
}

void TestExpDatFile::failedWriteAfterBackupKeepsFile() {
    // In a child process, a file-size limit lets the small backup through and
    // stops the larger new file part-way; Exp.dat must keep its old bytes.
    const QByteArray old = toQt(testbytes::simpleFile(2));
    writeAll(file_, old);
    const Bytes fresh = testbytes::simpleFile(250);

    // The limit is set only in the child, so the test process never runs under it; the parent
    // learns the outcome solely from the exit status.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error the save can report,
        // instead of the signal ending the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // old is simpleFile(2), 792 bytes, so the limit is 792 + 4096 = 4888: the backup fits, but
        // a LevelMax 250 file needs 12 + 251 × 260 = 65272 bytes and cannot.
        const rlimit limit{static_cast<rlim_t>(old.size() + 4096),
                           static_cast<rlim_t>(old.size() + 4096)};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto saved = saveWithBackup(file_.toStdString(), backup_.toStdString(), fresh);
        const bool namesFile =
            !saved.ok() && saved.error().message.find(file_.toStdString()) != std::string::npos;
        // _exit ends the child without running the test framework's exit handling. 1 means the
        // save wrongly succeeded, 2 that its message lacks the path, 0 the expected failure.
        _exit(saved.ok() ? 1 : (namesFile ? 0 : 2));
    }
    int status = 0;
    // waitpid must report this child and a normal exit; a crash or signal fails WIFEXITED before
    // the status is read.
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(readAll(file_), old);
    // A failed save leaves the backup as it was: there was none.
    QCOMPARE(readAll(backup_), QByteArray("<missing>"));
    // A single file in Script means only Exp.dat remains: neither a backup nor a part-written new
    // file survives.
    QCOMPARE(QDir(dir_->filePath("Script")).entryList(QDir::Files).size(), 1);
}

// A file of LevelMax n needs 12 + 260 × (n + 1) bytes. New 30 needs 8072 and new 250 needs 65272,
// both over 4096. In the second row the old 40 needs 10672, so the backup write is what overruns
// the limit.
void TestExpDatFile::writeFailureLeavesWholeFiles_data() {
    QTest::addColumn<int>("oldLevelMax");
    QTest::addColumn<int>("newLevelMax");
    // Under a 4 KiB file-size limit; a failed save leaves no backup where there was none.
    QTest::newRow("new file beyond the limit") << 2 << 30;
    QTest::newRow("backup beyond the limit") << 40 << 3;
    QTest::newRow("new file far beyond the limit") << 2 << 250;
}

void TestExpDatFile::writeFailureLeavesWholeFiles() {
    QFETCH(int, oldLevelMax);
    QFETCH(int, newLevelMax);
    const QByteArray old = toQt(testbytes::simpleFile(oldLevelMax));
    writeAll(file_, old);
    const Bytes fresh = testbytes::simpleFile(newLevelMax);

    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The message must name the path and include the system's text for EFBIG, the error a
        // write past RLIMIT_FSIZE gives once SIGXFSZ is ignored.
        const auto saved = saveWithBackup(file_.toStdString(), backup_.toStdString(), fresh);
        const bool saysWhatAndWhy =
            !saved.ok() && saved.error().message.find(file_.toStdString()) != std::string::npos &&
            saved.error().message.find(std::strerror(EFBIG)) != std::string::npos;
        _exit(saved.ok() ? 1 : (saysWhatAndWhy ? 0 : 2));
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(readAll(file_), old);
    QCOMPARE(readAll(backup_), QByteArray("<missing>"));
    // Nothing cut short is left beside them either.
    QCOMPARE(QDir(dir_->filePath("Script")).entryList(QDir::Files).size(), 1);
}

QTEST_GUILESS_MAIN(TestExpDatFile)
#include "tst_expdatfile.moc"
