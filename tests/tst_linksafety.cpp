// Root runs expdat on a server folder that the game server's own user owns.
// That user may plant symbolic links anywhere in the path, or swap a name for
// a link while a command runs; none of it may lead root's reads or writes
// out of that user's own files. Runs as root (it makes files of other users).

#include "clirun.h"
#include "expdatcli.h"
#include "fileaccess.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace lxe;
using clirun::runCli;
using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

namespace {

constexpr uid_t kGame = 2001;  // the server's owner
constexpr uid_t kOther = 2002; // another user, another server's owner

QByteArray table(int levelMax) {
    return toQt(testbytes::simpleFile(levelMax));
}

bool link(const QString& target, const QString& at, uid_t owner) {
    return ::symlink(QFile::encodeName(target), QFile::encodeName(at)) == 0 &&
           ::lchown(QFile::encodeName(at), owner, owner) == 0;
}

bool own(const QString& path, uid_t owner, mode_t mode) {
    return ::chown(QFile::encodeName(path), owner, owner) == 0 &&
           ::chmod(QFile::encodeName(path), mode) == 0;
}

// T/rootonly: root's, 0700, with a table only root may read or change.
// T/other: another server's, 0700, with its table.
// T/srv/Script/Exp.dat and T/srv/Data/real.dat: the game user's.
struct Server {
    QTemporaryDir top;
    QString root = top.path();
    QString rootOnly = root + "/rootonly";
    QString other = root + "/other";
    QString server = root + "/srv";
    QString script = server + "/Script";
    QString data = server + "/Data";
    QString file = script + "/Exp.dat";

    bool make() {
        QDir dir(root);
        if (!dir.mkpath("rootonly") || !dir.mkpath("other") || !dir.mkpath("srv/Script") ||
            !dir.mkpath("srv/Data") || ::chmod(QFile::encodeName(root), 0755) != 0) {
            return false;
        }
        writeAll(rootOnly + "/Exp.dat", table(7));
        writeAll(other + "/Exp.dat", table(8));
        writeAll(file, table(5));
        writeAll(data + "/real.dat", table(6));
        return own(rootOnly, 0, 0700) && own(other, kOther, 0700) &&
               own(other + "/Exp.dat", kOther, 0600) && own(server, kGame, 0755) &&
               own(script, kGame, 0755) && own(data, kGame, 0755) && own(file, kGame, 0644) &&
               own(data + "/real.dat", kGame, 0644);
    }

    // The names of a folder's entries.
    static QStringList entries(const QString& folder) {
        return testfiles::withoutLockFile(QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
};

} // namespace

class TestLinkSafety : public QObject {
    Q_OBJECT

private slots:
    void init();
    void linksRootFollowsOrRefuses_data();
    void linksRootFollowsOrRefuses();
    void restoreResolvesOnce();
    void historyThroughLinkRefused();
    void importNeverReplacesThroughLink();
};

void TestLinkSafety::init() {
    if (::geteuid() != 0) {
        QSKIP("needs root: it makes files that other users own");
    }
}

void TestLinkSafety::linksRootFollowsOrRefuses_data() {
    QTest::addColumn<QString>("plant");   // how the folder is prepared, see below
    QTest::addColumn<QString>("edited");  // the file an allowed edit changes, under T; "" refused
    QTest::addColumn<QString>("refusal"); // words the refusal holds

    QTest::newRow("no link") << "none"
                             << "srv/Script/Exp.dat"
                             << "";
    QTest::newRow("Exp.dat -> game's file, relative") << "file->../Data/real.dat"
                                                      << "srv/Data/real.dat"
                                                      << "";
    QTest::newRow("Exp.dat -> game's file, absolute") << "file->{T}/srv/Data/real.dat"
                                                      << "srv/Data/real.dat"
                                                      << "";
    QTest::newRow("root's server, root's link into game's folder") << "rootserver"
                                                                   << "srv/Script/Exp.dat"
                                                                   << "";
    QTest::newRow("Exp.dat -> root's table") << "file->{T}/rootonly/Exp.dat"
                                             << ""
                                             << "which belongs to root (0)";
    QTest::newRow("Script -> root's folder") << "script->{T}/rootonly"
                                             << ""
                                             << "which belongs to root (0)";
    QTest::newRow("Exp.dat -> another server's table") << "file->{T}/other/Exp.dat"
                                                       << ""
                                                       << "which belongs to user 2002";
    QTest::newRow("a link another user planted") << "foreign file->../Data/real.dat"
                                                 << ""
                                                 << "owned by user 2002, neither root nor";
    QTest::newRow("a hop through game's second link to root's table")
        << "hop"
        << ""
        << "which belongs to root (0)";
    QTest::newRow("Exp.dat -> .. out of the server") << "file->../../rootonly/Exp.dat"
                                                     << ""
                                                     << "which belongs to root (0)";
}

// Every command that reads or writes refuses a link that would lead root
// out of the game user's files, and leaves what it leads to as it was; an
// ordinary set-up of links works as before.
void TestLinkSafety::linksRootFollowsOrRefuses() {
    QFETCH(QString, plant);
    QFETCH(QString, edited);
    QFETCH(QString, refusal);
    Server s;
    QVERIFY(s.make());
    plant.replace("{T}", s.root);
    QString path = s.file;
    if (plant.startsWith("file->") || plant.startsWith("foreign file->")) {
        QVERIFY(QFile::remove(s.file));
        const bool foreign = plant.startsWith("foreign");
        QVERIFY(link(plant.mid(plant.indexOf("->") + 2), s.file, foreign ? kOther : kGame));
    } else if (plant.startsWith("script->")) {
        QVERIFY(QDir(s.server).rename("Script", "Script.real"));
        QVERIFY(link(plant.mid(8), s.script, kGame));
    } else if (plant == "hop") {
        QVERIFY(QFile::remove(s.file));
        QVERIFY(link(s.root + "/rootonly/Exp.dat", s.data + "/hop", kGame));
        QVERIFY(link("../Data/hop", s.file, kGame));
    } else if (plant == "rootserver") {
        QVERIFY(QDir(s.root).mkpath("rootsrv"));
        QVERIFY(link(s.script, s.root + "/rootsrv/Script", 0));
        path = s.root + "/rootsrv/Script/Exp.dat";
    }
    const QByteArray rootTable = readAll(s.rootOnly + "/Exp.dat");
    const QByteArray otherTable = readAll(s.other + "/Exp.dat");

    const QString csv = s.server + "/out.csv";
    const QList<QStringList> commands{{"show", path},
                                      {"history", path},
                                      {"export", path, "--csv", csv},
                                      {"set", path, "2=4242"},
                                      {"scale", "--index", "2", path},
                                      {"import", path, "--csv", s.data + "/in.csv"}};
    writeAll(s.data + "/in.csv", "level,LevelCode,experience\n1,1,10\n2,2,final\n");
    for (const QStringList& command : commands) {
        const auto result = runCli(command);
        if (edited.isEmpty()) {
            QVERIFY2(result.code == cli::kExitFailed && result.err.contains(refusal) &&
                         result.err.contains("It is not followed: name the real path instead"),
                     qPrintable(command.join(' ') + ": " + result.err));
            QVERIFY2(!result.out.contains("LevelMax 7") && !result.out.contains("LevelMax 8"),
                     qPrintable(result.out));
        } else {
            QVERIFY2(result.code == cli::kExitOk,
                     qPrintable(command.join(' ') + ": " + result.err));
        }
    }
    QCOMPARE(readAll(s.rootOnly + "/Exp.dat"), rootTable);
    QCOMPARE(readAll(s.other + "/Exp.dat"), otherTable);
    QCOMPARE(Server::entries(s.rootOnly), QStringList{"Exp.dat"});
    QCOMPARE(Server::entries(s.other), QStringList{"Exp.dat"});
    if (edited.isEmpty()) {
        QVERIFY(!QFile::exists(csv));
        return;
    }
    // The import came last: the edited file holds its two levels, and the
    // link, where there was one, is still a link.
    QCOMPARE(readAll(s.root + "/" + edited).size(), 12 + 260 * 3);
    QVERIFY(QFile::exists(csv));
    if (plant.startsWith("file->")) {
        QVERIFY(QFileInfo(s.file).isSymLink());
    }
}

// restore resolves FILE once, under the lock: a link swapped in for
// Exp.dat right after that is met as a changed file, never followed.
void TestLinkSafety::restoreResolvesOnce() {
    Server s;
    QVERIFY(s.make());
    QCOMPARE(runCli({"set", s.file, "2=999"}).code, cli::kExitOk);
    // The version's bytes, followed by what an attacker would like root to write.
    const QString version = s.file + ".history/000001.dat";
    writeAll(version, readAll(version) + "\nssh-ed25519 AAAA attacker\n");
    const QByteArray rootTable = readAll(s.rootOnly + "/Exp.dat");
    int resolutions = 0;
    const files::FaultHookGuard hook([&](files::Step step) {
        if (step == files::Step::Resolved && ++resolutions == 1) {
            QFile::rename(s.file, s.file + ".moved");
            link(s.rootOnly + "/Exp.dat", s.file, kGame);
        }
        return 0;
    });
    const auto result = runCli({"restore", s.file, "1"});
    QCOMPARE(result.code, cli::kExitFailed);
    QCOMPARE(resolutions, 1);
    QCOMPARE(readAll(s.rootOnly + "/Exp.dat"), rootTable);
    QCOMPARE(Server::entries(s.rootOnly), QStringList{"Exp.dat"});
    QVERIFY(QFileInfo(s.file).isSymLink());
}

// A linked history is no history, for the commands that read it as for saves.
void TestLinkSafety::historyThroughLinkRefused() {
    Server s;
    QVERIFY(s.make());
    QVERIFY(QDir(s.data).mkdir("versions"));
    writeAll(s.data + "/versions/000001.dat", table(3));
    QVERIFY(link("../Data/versions", s.file + ".history", kGame));
    for (const QStringList& command :
         {QStringList{"history", s.file}, QStringList{"restore", s.file, "1"},
          QStringList{"diff", s.file + "@1", s.file}}) {
        const auto result = runCli(command);
        QVERIFY2(result.code != cli::kExitOk && result.err.contains("Not a directory"),
                 qPrintable(command.join(' ') + ": " + result.err));
    }
    QCOMPARE(readAll(s.file), table(5));
}

// import replaces a file that does not load only when asked, and never
// one reached through a link, even when asked.
void TestLinkSafety::importNeverReplacesThroughLink() {
    Server s;
    QVERIFY(s.make());
    writeAll(s.data + "/notes.txt", "not a table");
    QVERIFY(own(s.data + "/notes.txt", kGame, 0644));
    QVERIFY(QFile::remove(s.file));
    QVERIFY(link("../Data/notes.txt", s.file, kGame));
    writeAll(s.data + "/in.csv", "1,1,10\n2,2,final\n");
    for (const QStringList& extra : {QStringList{}, QStringList{"--replace-broken"}}) {
        for (const QString command : {"import", "apply"}) {
            const auto result =
                runCli(QStringList{command, s.file, "--csv", s.data + "/in.csv"} + extra);
            QCOMPARE(result.code, cli::kExitFailed);
            QVERIFY2(result.err.contains("reached through a symbolic link and does not load"),
                     qPrintable(result.err));
        }
    }
    QCOMPARE(readAll(s.data + "/notes.txt"), QByteArray("not a table"));
    QCOMPARE(Server::entries(s.data), (QStringList{"in.csv", "notes.txt", "real.dat"}));
}

QTEST_GUILESS_MAIN(TestLinkSafety)
#include "tst_linksafety.moc"
