// A save run by root in a server folder that another user owns and may
// change while the save runs: the folder swapped for a link, the history
// swapped for a link, another program replacing Exp.dat without the lock,
// ACLs and extended attributes that must survive, planted history names.

#include "atreplace.h"
#include "editsession.h"
#include "expdatfile.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace lxe;
using testfiles::AtReplace;
using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

namespace {

// The folders of one trial: the server's Script folder and a folder the
// server's owner would like root to write into.
struct Trial {
    QTemporaryDir root;
    QString script;
    QString file;
    QString elsewhere;
    QByteArray old = toQt(testbytes::simpleFile(5));

    Trial() {
        QDir(root.path()).mkdir(QStringLiteral("Script"));
        QDir(root.path()).mkdir(QStringLiteral("elsewhere"));
        script = root.filePath(QStringLiteral("Script"));
        file = script + QStringLiteral("/Exp.dat");
        elsewhere = root.filePath(QStringLiteral("elsewhere"));
        writeAll(file, old);
    }
};

QStringList entriesOf(const QString& folder) {
    return testfiles::withoutLockFile(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot));
}

// The folder's path now names a link to `target`; the folder itself lives on
// under another name.
bool swapForLink(const QString& folder, const QString& target) {
    return ::rename(QFile::encodeName(folder), QFile::encodeName(folder + ".moved")) == 0 &&
           ::symlink(QFile::encodeName(target), QFile::encodeName(folder)) == 0;
}

std::optional<std::string> attribute(const QString& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t size = ::getxattr(QFile::encodeName(path), name, value.data(), value.size());
    if (size < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(size));
    return value;
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path), &info);
    return info.st_mode & 07777;
}

} // namespace

class TestHostileFolder : public QObject {
    Q_OBJECT

private slots:
    void folderSwappedDuringSaveIsNotFollowed_data();
    void folderSwappedDuringSaveIsNotFollowed();
    void historyLinkIsRefused();
    void replacedWithoutTheLockIsKept_data();
    void replacedWithoutTheLockIsKept();
    void aclAndAttributesKept();
    void plantedHistoryNames_data();
    void plantedHistoryNames();
    void exhaustedSerialsRefused();
    void lockOfTheLockFileExcludesSaves();
    void lockFileBelongsToTheFolderOwner();
    void plantedLockFileNotFollowed();
};

void TestHostileFolder::folderSwappedDuringSaveIsNotFollowed_data() {
    QTest::addColumn<bool>("afterBackup"); // else right before the replace
    QTest::newRow("after the backup") << true;
    QTest::newRow("before the replace") << false;
}

// Root's new file, backup and history version all land in the folder that
// was loaded, never in the folder a link put in its place.
void TestHostileFolder::folderSwappedDuringSaveIsNotFollowed() {
    QFETCH(bool, afterBackup);
    Trial trial;
    QVERIFY(trial.root.isValid());
    editor::EditSession session('.');
    QVERIFY(session.reload(trial.file.toStdString()));
    QVERIFY(session.setIndex(2));
    const auto expected = session.saveBytes();
    QVERIFY(expected);

    editor::SaveOptions options;
    bool swapped = false;
    const auto swap = [&] { swapped = swapForLink(trial.script, trial.elsewhere); };
    std::optional<AtReplace> beforeReplace;
    if (afterBackup) {
        options.afterBackup = swap;
    } else {
        beforeReplace.emplace(swap);
    }
    const auto saved = session.save(options);
    QVERIFY(swapped);
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());

    QCOMPARE(entriesOf(trial.elsewhere), QStringList());
    const QString moved = trial.script + ".moved";
    QCOMPARE(readAll(moved + "/Exp.dat"), toQt(expected.value()));
    QCOMPARE(readAll(moved + "/Exp.dat.sav"), trial.old);
    QCOMPARE(readAll(moved + "/Exp.dat.history/000001.dat"), trial.old);
    // The reload that ends the save read the folder it wrote.
    QCOMPARE(session.loaded().levelMax, 5);
    QCOMPARE(session.indexNumber(), 1.0);
}

// A history folder swapped for a link after the load: no version goes
// through it and the save is refused with Exp.dat as it was.
void TestHostileFolder::historyLinkIsRefused() {
    Trial trial;
    editor::EditSession session('.');
    QVERIFY(session.reload(trial.file.toStdString()));
    QVERIFY(session.setIndex(2));
    QCOMPARE(
        ::symlink(QFile::encodeName(trial.elsewhere), QFile::encodeName(trial.file + ".history")),
        0);
    const auto saved = session.save();
    QVERIFY(!saved);
    QCOMPARE(saved.error().code, ErrorCode::CannotKeepVersion);
    QCOMPARE(entriesOf(trial.elsewhere), QStringList());
    QCOMPARE(readAll(trial.file), trial.old);
    QCOMPARE(readAll(trial.file + ".sav"), QByteArray("<missing>"));
}

void TestHostileFolder::replacedWithoutTheLockIsKept_data() {
    QTest::addColumn<bool>("withoutExchange");
    QTest::newRow("names exchanged") << false;
    QTest::newRow("plain rename after a last look") << true;
}

// A program that replaces Exp.dat without taking the lock (an editor saving
// through a rename), up to the moment the new file goes in, keeps its bytes:
// the save is refused and the backup is as it was.
void TestHostileFolder::replacedWithoutTheLockIsKept() {
    QFETCH(bool, withoutExchange);
    Trial trial;
    const QByteArray olderBackup = toQt(testbytes::simpleFile(3));
    writeAll(trial.file + ".sav", olderBackup);
    editor::EditSession session('.');
    QVERIFY(session.reload(trial.file.toStdString()));
    QVERIFY(session.setIndex(2));

    const QByteArray theirs = toQt(testbytes::simpleFile(7));
    const AtReplace theirSave(
        [&] {
            writeAll(trial.script + "/their-copy", theirs);
            ::rename(QFile::encodeName(trial.script + "/their-copy"),
                     QFile::encodeName(trial.file));
        },
        withoutExchange);
    const auto saved = session.save();
    QVERIFY(!saved);
    QCOMPARE(saved.error().code, ErrorCode::ChangedOnDisk);
    QCOMPARE(readAll(trial.file), theirs);
    QCOMPARE(readAll(trial.file + ".sav"), olderBackup);
    QCOMPARE(entriesOf(trial.script), QStringList({"Exp.dat", "Exp.dat.sav"}));
}

// An ACL giving the game server's account read access to a 0600 file, and
// an attribute of the operator's own, are on the new file, its backup and
// its history version, with the mode unchanged.
void TestHostileFolder::aclAndAttributesKept() {
    Trial trial;
    const QString setfacl = QStandardPaths::findExecutable(QStringLiteral("setfacl"));
    QVERIFY2(!setfacl.isEmpty(), "setfacl (Debian's acl package) is needed");
    QCOMPARE(::chmod(QFile::encodeName(trial.file), 0600), 0);
    if (QProcess::execute(setfacl, {"-m", "u:54321:r", trial.file}) != 0) {
        QSKIP("this file system keeps no ACL");
    }
    if (::setxattr(QFile::encodeName(trial.file), "user.lxe-origin", "eu1", 3, 0) != 0) {
        QSKIP("this file system keeps no user attributes");
    }
    const auto acl = attribute(trial.file, "system.posix_acl_access");
    QVERIFY(acl);
    const mode_t mode = modeOf(trial.file);

    editor::EditSession session('.');
    QVERIFY(session.reload(trial.file.toStdString()));
    QVERIFY(session.setIndex(2));
    const auto saved = session.save();
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    for (const QString& path :
         {trial.file, trial.file + ".sav", trial.file + ".history/000001.dat"}) {
        QCOMPARE(attribute(path, "system.posix_acl_access"), acl);
        QCOMPARE(attribute(path, "user.lxe-origin"), std::optional<std::string>("eu1"));
        QCOMPARE(modeOf(path), mode);
    }
}

void TestHostileFolder::plantedHistoryNames_data() {
    QTest::addColumn<QStringList>("planted");
    QTest::addColumn<QString>("written"); // the version this save adds
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("a huge serial")
        << QStringList{"000001.dat", "18446744073709551609.dat"} << "18446744073709551610.dat"
        << QStringList{"1", "18446744073709551609", "18446744073709551610"};
    QTest::newRow("names that are not versions")
        << QStringList{"000001.dat", "1.dat", "0000002.dat", "+3.dat", "000004.dat.bak"}
        << "000002.dat" << QStringList{"1", "2"};
}

// Only the names a save writes are versions: a planted name neither hides
// the next version from history and restore nor escapes the bound.
void TestHostileFolder::plantedHistoryNames() {
    QFETCH(QStringList, planted);
    QFETCH(QString, written);
    QFETCH(QStringList, listed);
    Trial trial;
    const QString history = trial.file + ".history";
    QDir().mkdir(history);
    for (const QString& name : planted) {
        writeAll(history + "/" + name, "planted");
    }
    editor::EditSession session('.');
    QVERIFY(session.reload(trial.file.toStdString()));
    QVERIFY(session.setIndex(2));
    editor::SaveOptions options;
    options.historyKeep = 3;
    const auto saved = session.save(options);
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    QCOMPARE(readAll(history + "/" + written), trial.old);

    const auto versions = expdat::listHistory(trial.file.toStdString());
    QVERIFY(versions);
    QStringList serials;
    for (const auto& version : versions.value()) {
        serials << QString::number(version.serial);
    }
    QCOMPARE(serials, listed);
    // Within the bound nothing is trimmed, and what is no version is never touched.
    for (const QString& name : planted) {
        QVERIFY2(QFile::exists(history + "/" + name), qPrintable(name));
    }
}

// The largest serial cannot grow: the save says so and changes nothing.
void TestHostileFolder::exhaustedSerialsRefused() {
    Trial trial;
    const QString history = trial.file + ".history";
    QDir().mkdir(history);
    writeAll(history + "/18446744073709551615.dat", "planted");
    editor::EditSession session('.');
    QVERIFY(session.reload(trial.file.toStdString()));
    QVERIFY(session.setIndex(2));
    const auto saved = session.save();
    QVERIFY(!saved);
    QCOMPARE(saved.error().code, ErrorCode::CannotKeepVersion);
    QCOMPARE(saved.error().systemError, EOVERFLOW);
    QCOMPARE(readAll(trial.file), trial.old);
    QCOMPARE(entriesOf(history), QStringList{"18446744073709551615.dat"});
}

// A save on another system (Windows, through a share or Wine) locks the first
// byte of the folder's lock file: a save here waits for it, and takes the
// same lock while it saves.
void TestHostileFolder::lockOfTheLockFileExcludesSaves() {
    Trial trial;
    editor::EditSession session('.');
    QVERIFY(session.reload(trial.file.toStdString()));
    QVERIFY(session.setIndex(2));
    const QByteArray lockPath = QFile::encodeName(trial.script + "/.lxe-lock");
    const int other = ::open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    QVERIFY(other >= 0);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    QCOMPARE(::fcntl(other, F_OFD_SETLK, &range), 0);

    editor::SaveOptions options;
    options.lockWait = std::chrono::milliseconds(50);
    const auto refused = session.save(options);
    QVERIFY(!refused);
    QCOMPARE(refused.error().code, ErrorCode::Locked);
    QCOMPARE(readAll(trial.file), trial.old);

    // While a save holds the folder, the other system's lock is refused.
    std::optional<AtReplace> probe;
    bool otherRefused = false;
    probe.emplace([&] {
        struct flock tried = range;
        otherRefused = ::fcntl(other, F_OFD_SETLK, &tried) != 0 && errno == EAGAIN;
    });
    range.l_type = F_UNLCK;
    QCOMPARE(::fcntl(other, F_OFD_SETLK, &range), 0);
    range.l_type = F_WRLCK;
    const auto saved = session.save(options);
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    QVERIFY(otherRefused);
    ::close(other);
}

// Root makes the lock file for the folder's owner, who saves there too.
void TestHostileFolder::lockFileBelongsToTheFolderOwner() {
    if (::geteuid() != 0) {
        QSKIP("only root can give a file to another user");
    }
    Trial trial;
    QCOMPARE(::chown(QFile::encodeName(trial.script), 54321, 54322), 0);
    editor::EditSession session('.');
    QVERIFY(session.reload(trial.file.toStdString()));
    QVERIFY(session.setIndex(2));
    QVERIFY(session.save());
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(trial.script + "/.lxe-lock"), &info), 0);
    QVERIFY(S_ISREG(info.st_mode));
    QCOMPARE(info.st_uid, uid_t(54321));
    QCOMPARE(info.st_gid, gid_t(54322));
}

// A link planted at the lock file's name is neither followed nor made into
// a file where it leads; the save goes on under the folder's own lock.
void TestHostileFolder::plantedLockFileNotFollowed() {
    Trial trial;
    const QString target = trial.elsewhere + "/made-by-root";
    QCOMPARE(::symlink(QFile::encodeName(target), QFile::encodeName(trial.script + "/.lxe-lock")),
             0);
    editor::EditSession session('.');
    QVERIFY(session.reload(trial.file.toStdString()));
    QVERIFY(session.setIndex(2));
    const auto saved = session.save();
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(QFileInfo(trial.script + "/.lxe-lock").isSymLink());
}

QTEST_GUILESS_MAIN(TestHostileFolder)
#include "tst_hostilefolder.moc"
