// The history of saved versions beside Exp.dat: what each save adds, the
// bound, identical saves, failed saves, restoring through expdat.

#include "clirun.h"
#include "editsession.h"
#include "expdatfile.h"
#include "fileaccess.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace lxe;
using clirun::runCli;
using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

// `init` gives every test a fresh temporary folder holding an `Exp.dat` whose level 1 is 100, with
// no history and no `.sav`.
class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void init();
    void saveSequences_data();
    void saveSequences();
    void versionsKeepOwnerAndMode();
    void restoreRoundTrip();
    void missingVersionSaysWhatIsKept_data();
    void missingVersionSaysWhatIsKept();
    void restoreIsByteExact();
    void linkedHistoryFolderIsRefused();

private:
    // Saves the table with level 1 set to `experience` (0: nothing changed).
    Result<editor::SaveReport> save(int experience, std::size_t keep);
    // "serial:level1" of each kept version, oldest first.
    QStringList versions() const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::string file_;
};

void TestHistory::init() {
    // Assigning a new `QTemporaryDir` destroys the previous test's one, which by default removes
    // that folder and everything in it.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    file_ = dir_->filePath(QStringLiteral("Exp.dat")).toStdString();
    // A file in the form Save writes, level 1 holding 100.
    editor::EditSession session('.');
    writeAll(QString::fromStdString(file_), toQt(testbytes::simpleFile(5)));
    QVERIFY(session.reload(file_).ok());
    QVERIFY(session.setExperience(1, 100).ok());
    // Saving with `historyKeep` set to 0 puts the file into Save's form without creating a history
    // folder. Removing the `.sav` afterwards makes every test start from `Exp.dat` alone.
    editor::SaveOptions withoutHistory;
    withoutHistory.historyKeep = 0;
    QVERIFY(session.save(withoutHistory).ok());
    QFile::remove(QString::fromStdString(file_ + ".sav"));
}

// Builds a new session for each call, so `reload` reads whatever is on disk now. An `experience`
// of 0 skips `setExperience`, which makes this a save of an unchanged table. Errors from loading
// or storing are handed back as they are.
Result<editor::SaveReport> TestHistory::save(int experience, std::size_t keep) {
    editor::EditSession session('.');
    if (auto loaded = session.reload(file_); !loaded) {
        return loaded.error();
    }
    if (experience != 0) {
        if (auto stored = session.setExperience(1, experience); !stored) {
            return stored.error();
        }
    }
    editor::SaveOptions options;
    options.historyKeep = keep;
    return session.save(options);
}

QStringList TestHistory::versions() const {
    QStringList shown;
    const auto list = expdat::listHistory(file_);
    if (!list) {
        return {QStringLiteral("error")};
    }
    for (const expdat::Version& version : list.value()) {
        const auto table = expdat::loadFile(version.path, '.');
        shown << QStringLiteral("%1:%2")
                     .arg(version.serial)
                     .arg(table ? table.value().table[1].Xp : -1.0);
    }
    return shown;
}

// Each save that changes something turns the file it replaces into the next version. For example,
// with bound 3, saves of 200, 300, 400 and 500 replace 100, 200, 300 and 400 as serials 1 to 4.
// Trimming drops serial 1 and leaves 2 to 4 without renumbering them.
void TestHistory::saveSequences_data() {
    QTest::addColumn<QList<int>>("experiences"); // level 1 of each save; 0: unchanged save
    QTest::addColumn<int>("keep");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one save keeps the file it replaced")
        << QList<int>{200} << 3 << QStringList{"1:100"};
    QTest::newRow("three saves, bound 3")
        << QList<int>{200, 300, 400} << 3 << QStringList{"1:100", "2:200", "3:300"};
    QTest::newRow("four saves, bound 3: the oldest goes, serials stay")
        << QList<int>{200, 300, 400, 500} << 3 << QStringList{"2:200", "3:300", "4:400"};
    QTest::newRow("a save that changes nothing adds nothing")
        << QList<int>{200, 0, 0} << 3 << QStringList{"1:100"};
    // Saving 200, then 100, then 200 replaces 100, 200 and 100. Each save differs from the file
    // before it, so all three are kept even though values repeat.
    QTest::newRow("back and forth keeps every step")
        << QList<int>{200, 100, 200} << 5 << QStringList{"1:100", "2:200", "3:100"};
    QTest::newRow("bound 0 keeps none") << QList<int>{200, 300} << 0 << QStringList{};
}

void TestHistory::saveSequences() {
    QFETCH(QList<int>, experiences);
    QFETCH(int, keep);
    QFETCH(QStringList, expected);
    for (const int experience : experiences) {
        const auto saved = save(experience, static_cast<std::size_t>(keep));
        QVERIFY2(saved.ok(), saved.ok() ? "" : saved.error().message.c_str());
    }
    QCOMPARE(versions(), expected);
    // With a bound of 0, the history folder must not be created at all, not just left empty.
    if (keep == 0) {
        QVERIFY(!QFileInfo::exists(QString::fromStdString(expdat::historyFolderOf(file_))));
    }
}

// Only root may change a file's owner, so the owner check runs only when the effective user id is
// 0. The folder's `stat` is taken before the first save creates the history folder beside it.
void TestHistory::versionsKeepOwnerAndMode() {
    QVERIFY(::chmod(file_.c_str(), 0640) == 0);
    if (::geteuid() == 0) {
        QVERIFY(::chown(file_.c_str(), 65534, 65534) == 0);
    }
    struct stat folder {};
    QVERIFY(::stat(dir_->path().toLocal8Bit().constData(), &folder) == 0);
    QVERIFY(save(200, 3).ok());
    // A failed save leaves the history as it was: the file changed on disk meanwhile.
    editor::EditSession stale('.');
    QVERIFY(stale.reload(file_).ok());
    QVERIFY(save(300, 3).ok());
    QVERIFY(stale.setExperience(1, 999).ok());
    const auto refused = stale.save();
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error().code, ErrorCode::ChangedOnDisk);
    QCOMPARE(versions(), (QStringList{"1:100", "2:200"}));

    const auto list = expdat::listHistory(file_);
    QVERIFY(list.ok());
    for (const expdat::Version& version : list.value()) {
        struct stat info {};
        QVERIFY(::stat(version.path.c_str(), &info) == 0);
        // Masking with `07777` compares every permission bit, setuid, setgid and sticky included,
        // and ignores the file-type bits.
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
        if (::geteuid() == 0) {
            QCOMPARE(info.st_uid, uid_t(65534));
            QCOMPARE(info.st_gid, gid_t(65534));
        }
    }
    struct stat history {};
    QVERIFY(::stat(expdat::historyFolderOf(file_).c_str(), &history) == 0);
    // The history folder takes its mode and owner from the folder that holds `Exp.dat`, not from
    // the file.
    QCOMPARE(history.st_mode & 07777, folder.st_mode & 07777);
    QCOMPARE(history.st_uid, folder.st_uid);
}

void TestHistory::restoreRoundTrip() {
    // After these two saves, the history holds `1:100` and `2:200`, and the file holds 300.
    QVERIFY(save(200, 20).ok());
    QVERIFY(save(300, 20).ok());
    const QByteArray before = readAll(QString::fromStdString(file_));
    const QString file = QString::fromStdString(file_);

    // A dry run exits 0 but leaves both the file and the history untouched.
    const auto dry =
        runCli({QStringLiteral("restore"), file, QStringLiteral("1"), QStringLiteral("--dry-run")});
    QCOMPARE(dry.code, 0);
    QCOMPARE(readAll(file), before);
    QCOMPARE(versions(), (QStringList{"1:100", "2:200"}));

    // Restoring version 1 puts 100 back. The 300 it replaced becomes version 3, and `.sav` holds
    // the bytes from before.
    const auto restored = runCli({QStringLiteral("restore"), file, QStringLiteral("1")});
    QCOMPARE(restored.code, 0);
    QCOMPARE(expdat::loadFile(file_, '.').value().table[1].Xp, 100.0);
    // The file it replaced is a version now, and the .sav as always.
    QCOMPARE(versions(), (QStringList{"1:100", "2:200", "3:300"}));
    QCOMPARE(readAll(file + QStringLiteral(".sav")), before);

    // `@-1` names the newest version, here `3:300`. The expected line shows `diff` exiting with 1
    // when levels differ.
    const auto diff = runCli({QStringLiteral("diff"), file + QStringLiteral("@-1"), file});
    QCOMPARE(diff.code, 1);
    QVERIFY2(diff.out.contains(QStringLiteral("level 1: experience 300 -> 100")),
             qPrintable(diff.out));

    // A version that is not a table must be refused with exit code 1, and the file must keep the
    // 100 it held.
    writeAll(QString::fromStdString(expdat::historyFolderOf(file_)) + QStringLiteral("/000007.dat"),
             "not a table");
    const auto broken = runCli({QStringLiteral("restore"), file, QStringLiteral("7")});
    QCOMPARE(broken.code, 1);
    QVERIFY2(broken.err.contains(QStringLiteral("does not load")), qPrintable(broken.err));
    QCOMPARE(expdat::loadFile(file_, '.').value().table[1].Xp, 100.0);
}

// A version the history does not hold is named with what it does hold,
// whichever command asked for it; nothing is written.
void TestHistory::missingVersionSaysWhatIsKept_data() {
    // The saves store 200, 300, and so on in level 1, giving that many versions before the command
    // runs.
    QTest::addColumn<int>("saves");
    QTest::addColumn<QString>("command"); // FILE stands for the file
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString none = QStringLiteral("no such version is kept; the history of FILE keeps none");
    const QString two =
        QStringLiteral("no such version is kept; the history of FILE keeps 2 versions, 1 to 2 "
                       "(\"expdat history FILE\" lists them)");
    QTest::newRow("diff, no history") << 0 << "diff FILE@-1 FILE" << 2 << "FILE@-1: " + none;
    QTest::newRow("diff, newest beyond the count")
        << 2 << "diff FILE@-3 FILE" << 2 << "FILE@-3: " + two;
    QTest::newRow("diff, a number never kept") << 2 << "diff FILE FILE@5" << 2 << "FILE@5: " + two;
    // With one kept version, the message uses the singular and names the single serial. The
    // expected text stops at `"("` and is matched with `contains`, so it checks only that prefix.
    QTest::newRow("show, a number never kept")
        << 1 << "show FILE@2" << 1
        << "FILE@2: no such version is kept; the history of FILE keeps 1 version, 1 (";
    QTest::newRow("restore, no history")
        << 0 << "restore FILE 1" << 1 << "version 1 of FILE: " + none;
    QTest::newRow("restore, beyond the count")
        << 2 << "restore FILE -3" << 1 << "version -3 of FILE: " + two;
    // Exit codes differ by command: `diff` fails with 2, while `show` and `restore` fail with 1.
    QTest::newRow("restore, no number")
        << 2 << "restore FILE x" << 1 << "\"x\" is no version number";
}

void TestHistory::missingVersionSaysWhatIsKept() {
    QFETCH(int, saves);
    QFETCH(QString, command);
    QFETCH(int, status);
    QFETCH(QString, message);
    for (int i = 0; i < saves; ++i) {
        QVERIFY(save(200 + 100 * i, 20).ok());
    }
    const QString file = QString::fromStdString(file_);
    const QByteArray before = readAll(file);
    // Splitting before substituting `FILE` keeps a temporary path that contains spaces as one
    // argument.
    QStringList args = command.split(QLatin1Char(' '));
    for (QString& arg : args) {
        arg.replace(QStringLiteral("FILE"), file);
    }
    const auto run = runCli(args);
    QCOMPARE(run.code, status);
    QVERIFY2(run.err.contains(QString(message).replace(QStringLiteral("FILE"), file)),
             qPrintable(run.err));
    // Rules out the plain file-not-found error standing in for the message about kept versions.
    QVERIFY2(!run.err.contains(QStringLiteral("No such file")), qPrintable(run.err));
    QCOMPARE(readAll(file), before);
}

// A version holding bytes the save would not write itself (a decimal
// comma, NUL padding, a final LevelCode of 999) comes back byte for byte;
// a save that only changes the bytes' form says so.
void TestHistory::restoreIsByteExact() {
    using testbytes::RawRecord;
    const QByteArray odd = toQt(testbytes::rawFile(
        4, {RawRecord{0, "0", "0", "0"}, RawRecord{1, "1", "38010,5", "38010,5", "x"},
            RawRecord{2, "2", "50000", "50000"}, RawRecord{3, "999", "0", "0"}}));
    const QString file = QString::fromStdString(file_);
    writeAll(file, odd);

    // Storing the value level 1 shows rewrites the file in Save's form only.
    const auto same = runCli({"set", file, "1=38010", "--exit-code"});
    QCOMPARE(same.code, 3);
    QCOMPARE(same.out, file +
                           ": no level changed; only the bytes' form changed (old file kept as " +
                           file + ".sav)\n");
    const QByteArray saved = readAll(file);
    QVERIFY(saved != odd);
    QCOMPARE(readAll(file + ".sav"), odd);
    // The file is already in Save's form, so the same set writes nothing and exits 0.
    const auto again = runCli({"set", file, "1=38010", "--exit-code"});
    QCOMPARE(again.code, 0);
    QCOMPARE(again.out, file + ": no level changed (file unchanged; nothing was written)\n");

    // `@1` is `odd`, and the file is its rewrite. Equal levels give exit code 0 even though the
    // bytes differ.
    const auto diff = runCli({"diff", file + "@1", file});
    QCOMPARE(diff.code, 0);
    QVERIFY2(diff.out.contains("hold the same levels (LevelMax 3) in different bytes"),
             qPrintable(diff.out));

    // The dry run reports code 3 yet leaves the file as Save wrote it.
    const auto dry = runCli({"restore", file, "1", "--dry-run", "--exit-code"});
    QCOMPARE(dry.code, 3);
    QCOMPARE(dry.out, file + ": version 1 restored, no level changed; only the bytes' form would "
                             "change (dry run; nothing was written)\n");
    QCOMPARE(readAll(file), saved);

    // Restoring puts back exactly `odd`, moves Save's bytes to `.sav`, and keeps them as version
    // 2.
    const auto restored = runCli({"restore", file, "1", "--exit-code"});
    QCOMPARE(restored.code, 3);
    QCOMPARE(restored.out, file +
                               ": version 1 restored, no level changed; only the bytes' form "
                               "changed (old file kept as " +
                               file + ".sav)\n");
    QCOMPARE(readAll(file), odd);
    QCOMPARE(readAll(file + ".sav"), saved);
    const auto list = expdat::listHistory(file_);
    QVERIFY(list.ok());
    QCOMPARE(list.value().size(), std::size_t(2));
    QCOMPARE(readAll(QString::fromStdString(list.value()[1].path)), saved);

    // A version whose levels differ comes back exactly too.
    QVERIFY(runCli({"set", file, "2=60000"}).code == 0);
    QCOMPARE(runCli({"restore", file, "1"}).code, 0);
    QCOMPARE(readAll(file), odd);
}

void TestHistory::linkedHistoryFolderIsRefused() {
    // Whoever can write beside Exp.dat must not steer versions, or their
    // trimming, into another folder.
    const QString elsewhere = dir_->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    writeAll(elsewhere + QStringLiteral("/000001.dat"), "someone else's file");
    // The history folder is a symbolic link to `elsewhere`, which already holds a `000001.dat`. A
    // bound of 1 would trim that file if the save followed the link.
    QVERIFY(QFile::link(elsewhere, QString::fromStdString(expdat::historyFolderOf(file_))));
    const QByteArray before = readAll(QString::fromStdString(file_));
    const auto saved = save(200, 1);
    // The save is refused with `CannotKeepVersion` and `ENOTDIR` before `Exp.dat` is written, so
    // the file keeps its earlier bytes.
    QVERIFY(!saved.ok());
    QCOMPARE(saved.error().code, ErrorCode::CannotKeepVersion);
    QCOMPARE(saved.error().systemError, ENOTDIR);
    QCOMPARE(readAll(QString::fromStdString(file_)), before);
    QCOMPARE(readAll(elsewhere + QStringLiteral("/000001.dat")), QByteArray("someone else's file"));
    // `elsewhere` still holds only the one file: nothing was added or trimmed there.
    QCOMPARE(QDir(elsewhere).entryList(QDir::Files).size(), 1);
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
