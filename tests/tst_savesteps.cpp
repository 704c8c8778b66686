// The save, paused or made to fail at one step at a time through the file
// layer's fault hook: what another program, another user or a failing disk
// could do at that moment, made deterministic.

#include "clirun.h"
#include "editsession.h"
#include "expdatcli.h"
#include "expdatfile.h"
#include "fileaccess.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace lxe;
using clirun::runCli;
using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

Q_DECLARE_METATYPE(lxe::files::Step)
Q_DECLARE_METATYPE(lxe::ErrorCode)

namespace {

// One Script folder with Exp.dat, an older backup and a session that
// halves the table when it saves.
struct Trial {
    QTemporaryDir root;
    QString script = root.path() + "/Script";
    QString file = script + "/Exp.dat";
    QByteArray old = toQt(testbytes::simpleFile(5));
    QByteArray olderBackup = toQt(testbytes::simpleFile(3));
    editor::EditSession session{'.'};

    Trial() {
        QDir(root.path()).mkdir("Script");
        writeAll(file, old);
        writeAll(file + ".sav", olderBackup);
    }

    bool load() {
        if (!session.reload(file.toStdString())) {
            return false;
        }
        return session.setIndex(2).ok();
    }

    QStringList entries(const QString& folder) const {
        return testfiles::withoutLockFile(QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
};

bool hasAccessAcl(const QString& path) {
    return ::getxattr(QFile::encodeName(path), "system.posix_acl_access", nullptr, 0) >= 0;
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path), &info);
    return info.st_mode & 07777;
}

} // namespace

class TestSaveSteps : public QObject {
    Q_OBJECT

private slots:
    void failedStepChangesNothing_data();
    void failedStepChangesNothing();
    void exchangeUnsupportedFallsBack();
    void otherWritersNewestFileKept();
    void examinedLinkIsAChange();
    void dryRunSeesLinkedFile();
    void historySwappedMidSaveRefused();
    void backupStaysInLoadedFolder();
    void defaultAclNotInherited();
    void readBackFailureSaysSaved();
    void cleanupIsBounded();
    void dryRunSeesRefusals_data();
    void dryRunSeesRefusals();
    void readOnlyMountRefused();
    void newHistoryFolderLikeItsParent();
    void onlyRegularFilesAreVersions();
    void longNameSaves();
    void plantedNextVersionSkipped();
    void stickyFolderSeenByDryRun();
};

void TestSaveSteps::failedStepChangesNothing_data() {
    QTest::addColumn<files::Step>("step");
    QTest::addColumn<int>("failure");
    QTest::addColumn<ErrorCode>("code");
    QTest::newRow("file examined") << files::Step::Examine << EIO << ErrorCode::CannotRead;
    QTest::newRow("temporary file's owner")
        << files::Step::TempOwner << EPERM << ErrorCode::CannotKeepOwner;
    QTest::newRow("temporary file's mode")
        << files::Step::TempMode << EPERM << ErrorCode::CannotKeepOwner;
    QTest::newRow("old backup set aside")
        << files::Step::SetBackupAside << EIO << ErrorCode::CannotBackUp;
    // Only a file system without exchange may fall back to a plain rename.
    QTest::newRow("exchange fails otherwise")
        << files::Step::Exchange << EIO << ErrorCode::CannotReplace;
    QTest::newRow("exchange refused") << files::Step::Exchange << EPERM << ErrorCode::CannotReplace;
    if (::geteuid() == 0) {
        QTest::newRow("history folder's owner (root)")
            << files::Step::HistoryOwner << EPERM << ErrorCode::CannotKeepVersion;
    }
}

// A step that fails ends the save with its error, and Exp.dat, its backup
// and the folder are as they were: no version, no temporary file.
void TestSaveSteps::failedStepChangesNothing() {
    QFETCH(files::Step, step);
    QFETCH(int, failure);
    QFETCH(ErrorCode, code);
    Trial trial;
    QVERIFY(trial.load());
    int met = 0;
    const files::FaultHookGuard hook([&](files::Step at) {
        met += at == step ? 1 : 0;
        return at == step ? failure : 0;
    });
    const auto saved = trial.session.save();
    QVERIFY(met > 0);
    QVERIFY(!saved);
    QCOMPARE(saved.error().code, code);
    QCOMPARE(saved.error().systemError, code == ErrorCode::CannotReplace ? failure : failure);
    QCOMPARE(readAll(trial.file), trial.old);
    QCOMPARE(readAll(trial.file + ".sav"), trial.olderBackup);
    QCOMPARE(trial.entries(trial.script), (QStringList{"Exp.dat", "Exp.dat.sav"}));
}

// Where the file system has no exchange (EINVAL), a last comparison and a
// rename put the new file in.
void TestSaveSteps::exchangeUnsupportedFallsBack() {
    Trial trial;
    QVERIFY(trial.load());
    const auto expected = trial.session.saveBytes();
    const files::FaultHookGuard hook(
        [](files::Step at) { return at == files::Step::Exchange ? EINVAL : 0; });
    const auto saved = trial.session.save();
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    QCOMPARE(readAll(trial.file), toQt(expected.value()));
    QCOMPARE(readAll(trial.file + ".sav"), trial.old);
}

// A program replacing Exp.dat by rename twice while the save exchanges
// names (once before, once before the exchange back): the save is refused
// and no table of that program's is removed, its newest above all.
void TestSaveSteps::otherWritersNewestFileKept() {
    Trial trial;
    QVERIFY(trial.load());
    const QByteArray first = toQt(testbytes::simpleFile(7));
    const QByteArray newest = toQt(testbytes::simpleFile(9));
    const auto renameIn = [&](const QByteArray& bytes) {
        writeAll(trial.script + "/theirs.tmp", bytes);
        ::rename(QFile::encodeName(trial.script + "/theirs.tmp"), QFile::encodeName(trial.file));
    };
    const files::FaultHookGuard hook([&](files::Step at) {
        if (at == files::Step::Exchange) {
            renameIn(first);
        } else if (at == files::Step::ExchangeBack) {
            renameIn(newest);
        }
        return 0;
    });
    const auto saved = trial.session.save();
    QVERIFY(!saved);
    QCOMPARE(saved.error().code, ErrorCode::ChangedOnDisk);
    QStringList held;
    for (const QString& name : trial.entries(trial.script)) {
        const QByteArray bytes = readAll(trial.script + "/" + name);
        held << (bytes == newest ? "newest" : bytes == first ? "first" : name);
    }
    QVERIFY2(held.contains("newest"), qPrintable(held.join(", ")));
    QCOMPARE(readAll(trial.file + ".sav"), trial.olderBackup);
}

// Exp.dat swapped for a link to a copy of the same bytes is another file:
// the save is refused, never written through the link.
void TestSaveSteps::examinedLinkIsAChange() {
    Trial trial;
    QVERIFY(trial.load());
    const QString copy = trial.root.path() + "/copy.dat";
    const files::FaultHookGuard hook([&](files::Step at) {
        if (at == files::Step::Examine && !QFileInfo(trial.file).isSymLink()) {
            writeAll(copy, trial.old);
            QFile::remove(trial.file);
            QFile::link(copy, trial.file);
        }
        return 0;
    });
    const auto saved = trial.session.save();
    QVERIFY(!saved);
    QCOMPARE(saved.error().code, ErrorCode::ChangedOnDisk);
    QCOMPARE(readAll(copy), trial.old);
    QVERIFY(QFileInfo(trial.file).isSymLink());
}

// The same for the dry run, which looks and writes nothing.
void TestSaveSteps::dryRunSeesLinkedFile() {
    Trial trial;
    QVERIFY(trial.load());
    const QString copy = trial.root.path() + "/copy.dat";
    writeAll(copy, trial.old);
    QVERIFY(QFile::remove(trial.file));
    QVERIFY(QFile::link(copy, trial.file));
    const auto checked = trial.session.checkSave({});
    QVERIFY(!checked);
    QCOMPARE(checked.error().code, ErrorCode::ChangedOnDisk);
}

// The history swapped for a link after the save looked at it, while it
// writes its temporary files: no version goes through the link.
void TestSaveSteps::historySwappedMidSaveRefused() {
    Trial trial;
    const QString history = trial.file + ".history";
    const QString elsewhere = trial.root.path() + "/elsewhere";
    QVERIFY(QDir().mkpath(history));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(trial.load());
    const files::FaultHookGuard hook([&](files::Step at) {
        if (at == files::Step::TempOwner && !QFileInfo(history).isSymLink()) {
            QDir(trial.script).rename("Exp.dat.history", "history.moved");
            QFile::link(elsewhere, history);
        }
        return 0;
    });
    const auto saved = trial.session.save();
    QVERIFY(!saved);
    QCOMPARE(saved.error().code, ErrorCode::CannotKeepVersion);
    QCOMPARE(trial.entries(elsewhere), QStringList());
    QCOMPARE(readAll(trial.file), trial.old);
}

// The folder renamed and a new one made at its path just before the backup
// is set aside: every name the save touches is in the folder it loaded from.
void TestSaveSteps::backupStaysInLoadedFolder() {
    Trial trial;
    QVERIFY(trial.load());
    const files::FaultHookGuard hook([&](files::Step at) {
        if (at == files::Step::SetBackupAside && !QFile::exists(trial.script + ".moved")) {
            QDir(trial.root.path()).rename("Script", "Script.moved");
            QDir(trial.root.path()).mkdir("Script");
            writeAll(trial.script + "/Exp.dat.sav", "decoy");
        }
        return 0;
    });
    const auto saved = trial.session.save();
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    QCOMPARE(trial.entries(trial.script), QStringList{"Exp.dat.sav"});
    QCOMPARE(readAll(trial.script + "/Exp.dat.sav"), QByteArray("decoy"));
    QCOMPARE(readAll(trial.script + ".moved/Exp.dat.sav"), trial.old);
}

// A default ACL on the folder widens nothing: the new file, its backup and
// its version carry the old file's permissions exactly, no ACL when it had none.
void TestSaveSteps::defaultAclNotInherited() {
    Trial trial;
    const QString setfacl = QStandardPaths::findExecutable("setfacl");
    QVERIFY2(!setfacl.isEmpty(), "setfacl (Debian's acl package) is needed");
    QCOMPARE(::chmod(QFile::encodeName(trial.file), 0640), 0);
    if (QProcess::execute(setfacl, {"-d", "-m", "u:nobody:rwx", trial.script}) != 0) {
        QSKIP("this file system keeps no ACL");
    }
    QVERIFY(!hasAccessAcl(trial.file));
    QVERIFY(trial.load());
    const auto saved = trial.session.save();
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    for (const QString& path :
         {trial.file, trial.file + ".sav", trial.file + ".history/000001.dat"}) {
        QVERIFY2(!hasAccessAcl(path), qPrintable(path));
        QCOMPARE(modeOf(path), mode_t(0640));
    }
}

// The file is written, then hidden behind a pipe before it is read back:
// exit 4, saying the table was saved, so that nobody halves it twice.
void TestSaveSteps::readBackFailureSaysSaved() {
    Trial trial;
    const files::FaultHookGuard hook([&](files::Step at) {
        if (at == files::Step::ReadBack) {
            const QByteArray pipe = QFile::encodeName(trial.script + "/pipe");
            ::mkfifo(pipe.constData(), 0644);
            ::rename(pipe.constData(), QFile::encodeName(trial.file).constData());
        }
        return 0;
    });
    for (const QString& form : {QString(), QString("--json")}) {
        writeAll(trial.file + ".new", trial.old);
        QFile::remove(trial.file);
        QFile::rename(trial.file + ".new", trial.file);
        QStringList args{"scale", "--index", "2", trial.file};
        if (!form.isEmpty()) {
            args << form;
        }
        const auto result = runCli(args);
        QCOMPARE(result.code, cli::kExitSavedUnsure);
        QVERIFY2(result.err.contains("the table was saved and the old file kept as"),
                 qPrintable(result.err));
        QCOMPARE(readAll(trial.file + ".sav"), trial.old);
        if (!form.isEmpty()) {
            QVERIFY2(result.out.contains("\"changed\":true") &&
                         result.out.contains("\"code\":\"savedNotReadBack\""),
                     qPrintable(result.out));
        }
    }
}

// Thousands of planted temporary files and versions cost each save a
// bounded number of removals; later saves go on clearing them.
void TestSaveSteps::cleanupIsBounded() {
    Trial trial;
    const QString history = trial.file + ".history";
    QDir().mkdir(history);
    for (int i = 0; i < 200; ++i) {
        writeAll(trial.file + ".lxe-tmp-u" + QString::number(10000 + i), "planted");
    }
    for (int serial = 1; serial <= 100; ++serial) {
        writeAll(history + "/" + QString::fromStdString(files::versionName(serial)), "planted");
    }
    QVERIFY(trial.load());
    editor::SaveOptions options;
    options.historyKeep = 3;
    const auto saved = trial.session.save(options);
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    const QStringList temporary =
        QDir(trial.script).entryList({"Exp.dat.lxe-tmp-*"}, QDir::Files | QDir::Hidden);
    QCOMPARE(temporary.size(), 200 - 64);
    // 101 versions, the oldest 64 trimmed.
    QCOMPARE(trial.entries(history).size(), 101 - 64);
    QVERIFY(QFile::exists(history + "/000101.dat"));
}

void TestSaveSteps::dryRunSeesRefusals_data() {
    QTest::addColumn<QString>("plant");
    QTest::addColumn<ErrorCode>("code");
    QTest::addColumn<int>("failure");
    QTest::newRow("history that is a file")
        << "history file" << ErrorCode::CannotKeepVersion << ENOTDIR;
    QTest::newRow("history that is a link")
        << "history link" << ErrorCode::CannotKeepVersion << ENOTDIR;
    QTest::newRow("backup that is a folder")
        << "backup folder" << ErrorCode::CannotBackUp << EISDIR;
    if (::geteuid() == 0) {
        QTest::newRow("backup that is a device")
            << "backup device" << ErrorCode::CannotBackUp << EEXIST;
    }
}

// What the save would refuse, the dry run refuses, with the same error.
void TestSaveSteps::dryRunSeesRefusals() {
    QFETCH(QString, plant);
    QFETCH(ErrorCode, code);
    QFETCH(int, failure);
    Trial trial;
    const bool frozen = plant.startsWith("chattr");
    if (!frozen) {
        QVERIFY(QFile::remove(trial.file + ".sav"));
    }
    const QString history = trial.file + ".history";
    struct Unfreeze {
        QString path;
        ~Unfreeze() {
            if (!path.isEmpty()) {
                QProcess::execute("chattr", {"-i", "-a", path});
            }
        }
    } unfreeze;
    if (frozen) {
        if (QProcess::execute("chattr", {plant.mid(7), trial.file + ".sav"}) != 0) {
            QSKIP("no chattr here, or a file system without the flag");
        }
        unfreeze.path = trial.file + ".sav";
    } else if (plant == "parked folder") {
        writeAll(trial.file + ".sav", trial.olderBackup);
        QVERIFY(QDir(trial.script).mkpath("Exp.dat.sav.lxe-prev/inside"));
    } else if (plant == "largest serial") {
        QVERIFY(QDir().mkpath(history));
        writeAll(history + "/18446744073709551615.dat", "planted");
    } else if (plant == "long name") {
        const QString longName = trial.script + "/" + QString(252, 'x');
        QVERIFY(QFile::rename(trial.file, longName));
        trial.file = longName;
    } else if (plant == "history file") {
        writeAll(history, "planted");
    } else if (plant == "history link") {
        QVERIFY(QDir(trial.root.path()).mkdir("elsewhere"));
        QVERIFY(QFile::link(trial.root.path() + "/elsewhere", history));
    } else if (plant == "backup folder") {
        QVERIFY(QDir(trial.script).mkpath("Exp.dat.sav/inside"));
    } else {
        QCOMPARE(::mknod(QFile::encodeName(trial.file + ".sav"), S_IFCHR | 0600, makedev(1, 3)), 0);
    }
    QVERIFY(trial.load());
    const auto checked = trial.session.checkSave({});
    QVERIFY(!checked);
    QCOMPARE(checked.error().code, code);
    QCOMPARE(checked.error().systemError, failure);
    const auto saved = trial.session.save();
    QVERIFY(!saved);
    QCOMPARE(saved.error().code, code);
    QCOMPARE(saved.error().systemError, failure);
    QCOMPARE(readAll(trial.file), trial.old);
    if (plant == "parked folder") {
        QVERIFY2(saved.error().message.find("Exp.dat.sav.lxe-prev") != std::string::npos,
                 saved.error().message.c_str());
        QCOMPARE(readAll(trial.file + ".sav"), trial.olderBackup);
    }
    if (plant == "history link") {
        QCOMPARE(trial.entries(trial.root.path() + "/elsewhere"), QStringList());
    }
}

// A folder on a read-only mount: the dry run says so, as the save does.
void TestSaveSteps::readOnlyMountRefused() {
    Trial trial;
    QVERIFY(trial.load());
    const QByteArray script = QFile::encodeName(trial.script);
    if (::mount(script.constData(), script.constData(), nullptr, MS_BIND, nullptr) != 0) {
        QSKIP("no bind mount here (needs root)");
    }
    const bool remounted = ::mount(nullptr, script.constData(), nullptr,
                                   MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    // The session's folder is the one under the mount now.
    editor::EditSession session('.');
    const bool loaded = session.reload(trial.file.toStdString()).ok();
    QVERIFY(session.setIndex(2));
    const auto checked = session.checkSave({});
    const auto saved = session.save();
    // Lazily: the session still holds the folder open.
    ::umount2(script.constData(), MNT_DETACH);
    QVERIFY(remounted && loaded);
    QVERIFY(!checked);
    QCOMPARE(checked.error().code, ErrorCode::CannotBackUp);
    QCOMPARE(checked.error().systemError, EROFS);
    QVERIFY(!saved);
    QCOMPARE(saved.error().systemError, EROFS);
}

// A history folder the save makes has its parent's owner, group and mode.
void TestSaveSteps::newHistoryFolderLikeItsParent() {
    Trial trial;
    QCOMPARE(::chmod(QFile::encodeName(trial.script), 0750), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        QCOMPARE(::chown(QFile::encodeName(trial.script), 2001, 2001), 0);
    }
    QVERIFY(trial.load());
    const auto saved = trial.session.save();
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    struct stat history {};
    QCOMPARE(::stat(QFile::encodeName(trial.file + ".history"), &history), 0);
    QCOMPARE(history.st_mode & 07777, mode_t(0750));
    if (root) {
        QCOMPARE(history.st_uid, uid_t(2001));
        QCOMPARE(history.st_gid, gid_t(2001));
    }
}

// A folder or a link named like a version is no version: not listed, not
// counted for the next serial.
void TestSaveSteps::onlyRegularFilesAreVersions() {
    Trial trial;
    const QString history = trial.file + ".history";
    QVERIFY(QDir().mkpath(history + "/000007.dat"));
    writeAll(trial.root.path() + "/target.dat", trial.old);
    QVERIFY(QFile::link(trial.root.path() + "/target.dat", history + "/000008.dat"));
    QVERIFY(trial.load());
    const auto saved = trial.session.save();
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    QCOMPARE(readAll(history + "/000001.dat"), trial.old);
    const auto versions = expdat::listHistory(trial.file.toStdString());
    QVERIFY(versions);
    QCOMPARE(versions.value().size(), std::size_t(1));
    QCOMPARE(versions.value().front().serial, std::uint64_t(1));
    QCOMPARE(readAll(trial.root.path() + "/target.dat"), trial.old);
}

// A file name as long as its history folder's name allows (247 bytes, and
// 251 without a history): its temporary names are cut to fit, and the save
// works, a second one included (which parks the first one's backup).
void TestSaveSteps::longNameSaves() {
    for (const auto& [length, keep] : {std::pair{247, std::size_t(20)}, {251, std::size_t(0)}}) {
        Trial trial;
        const QString longName = trial.script + "/" + QString(length, 'x');
        QVERIFY(QFile::rename(trial.file, longName));
        QVERIFY(QFile::rename(trial.file + ".sav", longName + ".sav"));
        trial.file = longName;
        QVERIFY(trial.load());
        editor::SaveOptions options;
        options.historyKeep = keep;
        const auto checked = trial.session.checkSave(options);
        QVERIFY2(checked, checked ? "" : checked.error().message.c_str());
        const auto saved = trial.session.save(options);
        QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
        QCOMPARE(readAll(longName + ".sav"), trial.old);
        QCOMPARE(trial.entries(trial.script).size(), keep > 0 ? 3 : 2);
    }
}

// A folder and a link named like the next versions are passed over, never
// replaced: the version goes to the first free serial.
void TestSaveSteps::plantedNextVersionSkipped() {
    Trial trial;
    const QString history = trial.file + ".history";
    QVERIFY(QDir().mkpath(history + "/000002.dat/inside"));
    writeAll(history + "/000001.dat", "an older version");
    writeAll(trial.root.path() + "/target.dat", "theirs");
    QVERIFY(QFile::link(trial.root.path() + "/target.dat", history + "/000003.dat"));
    QVERIFY(trial.load());
    QVERIFY(trial.session.checkSave({}));
    const auto saved = trial.session.save();
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    QCOMPARE(readAll(history + "/000004.dat"), trial.old);
    QVERIFY(QFileInfo(history + "/000002.dat/inside").isDir());
    QVERIFY(QFileInfo(history + "/000003.dat").isSymLink());
    QCOMPARE(readAll(trial.root.path() + "/target.dat"), QByteArray("theirs"));
}

// In a sticky folder (as /tmp is) an owner of Exp.dat who does not own its
// backup cannot set the backup aside: the dry run says so, as the save does.
void TestSaveSteps::stickyFolderSeenByDryRun() {
    if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty()) {
        QSKIP("needs root and setpriv to act as two users");
    }
    Trial trial;
    const QByteArray script = QFile::encodeName(trial.script);
    QCOMPARE(::chmod(QFile::encodeName(trial.root.path()), 0755), 0);
    QCOMPARE(::chmod(script, 01777), 0);
    QCOMPARE(::chown(QFile::encodeName(trial.file), 2001, 2001), 0);
    QCOMPARE(::chown(QFile::encodeName(trial.file + ".sav"), 2002, 2002), 0);
    const auto runAs = [&](const QStringList& args) {
        QProcess program;
        program.start(
            "setpriv",
            QStringList{"--reuid=2001", "--regid=2001", "--clear-groups", EXPDAT_PROGRAM} + args);
        program.waitForFinished(60000);
        return std::make_pair(program.exitCode(),
                              QString::fromUtf8(program.readAllStandardError()));
    };
    const auto [dryCode, dryErr] = runAs({"set", "--dry-run", trial.file, "2=5"});
    const auto [code, err] = runAs({"set", trial.file, "2=5"});
    QCOMPARE(code, 1);
    QCOMPARE(dryCode, 1);
    QVERIFY2(dryErr.contains("cannot write the backup") &&
                 dryErr.contains("Operation not permitted"),
             qPrintable(dryErr));
    QCOMPARE(dryErr.mid(dryErr.indexOf(':')), err.mid(err.indexOf(':')));
    QCOMPARE(readAll(trial.file), trial.old);
}

QTEST_GUILESS_MAIN(TestSaveSteps)
#include "tst_savesteps.moc"
