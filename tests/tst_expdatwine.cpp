// expdat.exe, the Windows build, run under Wine beside this build's expdat:
// the same edits give the same bytes, backups and history, the same exit
// codes and JSON, and its save loses nothing to a second writer, a read-only
// file, a file another program holds open without sharing, or a kill.

#include "clirun.h"
#include "consoletext.h"
#include "fileaccess.h"
#include "testbytes.h"
#include "testfiles.h"
#include "utf8text.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cerrno>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

using clirun::runCli;
using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

namespace {

const QString kWine = QStringLiteral(LXE_WINE);
const QString kWineServer = QStringLiteral(LXE_WINESERVER);
const QString kExpdatExe = QStringLiteral(LXE_WINDOWS_EXPDAT);
const QString kHoldFileExe = QStringLiteral(LXE_WINDOWS_HOLDFILE);

struct Run {
    int code = -1;
    QString out;
    QString err;
};

// One command line, each word with "FILE" standing for the edited file.
using Steps = QList<QStringList>;

// A user other than the one running the tests, as root makes its files.
constexpr uid_t kOtherUser = 2001;

bool symlinkTo(const QString& target, const QString& at) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

bool chownTo(const QString& path, uid_t owner) {
    return ::lchown(QFile::encodeName(path).constData(), owner, owner) == 0;
}

// Every file of a folder and its bytes, a link shown by where it leads.
QMap<QString, QByteArray> contentsOf(const QString& folder) {
    QMap<QString, QByteArray> found;
    const QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        found.insert(entry.fileName(), entry.isSymLink() ? entry.symLinkTarget().toUtf8()
                                                         : readAll(entry.filePath()));
    }
    return found;
}

} // namespace

class TestExpdatWine : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QProcessEnvironment environment_;

    QString path(const QString& name) const { return dir_.filePath(name); }

    QProcess* startWine(const QString& program, const QStringList& args) {
        auto* process = new QProcess(this);
        process->setProcessEnvironment(environment_);
        process->setWorkingDirectory(dir_.path());
        process->start(kWine, QStringList{program} + args);
        return process;
    }

    static Run finish(QProcess* process, int timeoutMs = 120000) {
        Run run;
        if (!process->waitForFinished(timeoutMs)) {
            process->kill();
            process->waitForFinished();
            run.err = QStringLiteral("<timed out>");
            return run;
        }
        run.code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        run.out = QString::fromUtf8(process->readAllStandardOutput());
        run.err = QString::fromUtf8(process->readAllStandardError());
        process->deleteLater();
        return run;
    }

    // Wine's own failure, its server gone from under a client, is no answer
    // of expdat.exe's: the server is started again and the run made again
    // (a save run twice would show in the bytes each test compares).
    Run windows(const QStringList& args) {
        Run got = finish(startWine(kExpdatExe, args));
        if (got.err.contains(QLatin1String("wine client error"))) {
            startServer();
            got = finish(startWine(kExpdatExe, args));
        }
        return got;
    }

    // One wine server for the whole run: each program then starts in seconds.
    void startServer() {
        QProcess server;
        server.setProcessEnvironment(environment_);
        server.start(kWineServer, {QStringLiteral("-p")});
        server.waitForFinished(60000);
    }

    // A report of expdat.exe on `windowsName` as this build's on `linuxFile`:
    // the name as given and as JSON escapes it.
    static QString asLinux(QString out, const QString& windowsName, const QString& linuxFile) {
        QString escaped = windowsName;
        escaped.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
        out.replace(escaped, linuxFile);
        out.replace(windowsName, linuxFile);
        return out;
    }

    static QStringList withFile(const QStringList& words, const QString& file) {
        QStringList args;
        for (const QString& word : words) {
            args << (word == QLatin1String("FILE") ? file : word);
        }
        return args;
    }

    // A fresh folder holding an Exp.dat: 150 levels, experience 100 per level.
    QString freshFolder(const QString& name, const QByteArray& bytes) {
        QDir(path(name)).removeRecursively();
        QDir().mkpath(path(name));
        writeAll(path(name + QStringLiteral("/Exp.dat")), bytes);
        return path(name + QStringLiteral("/Exp.dat"));
    }

    static QByteArray startTable() { return toQt(testbytes::simpleFile(150)); }

    // The history of a file: version names and their bytes.
    static QMap<QString, QByteArray> historyOf(const QString& file) {
        QMap<QString, QByteArray> versions;
        const QDir history(file + QStringLiteral(".history"));
        for (const QString& name : history.entryList(QDir::Files)) {
            versions.insert(name, readAll(history.filePath(name)));
        }
        return versions;
    }

    // What remains of a save in the folder besides the file, its backup, its
    // history and the lock file: any temporary is a leftover.
    static QStringList leftovers(const QString& folder) {
        QStringList found;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            if (name.contains(QLatin1String(".lxe-tmp-")) ||
                name.endsWith(QLatin1String(".lxe-prev"))) {
                found << name;
            }
        }
        return found;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY2(QFile::exists(kWine), qPrintable(kWine + QStringLiteral(" is missing")));
        QVERIFY2(QFile::exists(kExpdatExe), qPrintable(kExpdatExe + QStringLiteral(" is missing")));
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("WINEPREFIX"), path(QStringLiteral("wineprefix")));
        environment_.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        // No Mono or Gecko installer when the prefix is made, and no window.
        environment_.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        environment_.remove(QStringLiteral("DISPLAY"));
        startServer();
        const Run version = windows({QStringLiteral("--version")});
        QCOMPARE(version.code, 0);
        QVERIFY2(version.out.startsWith(QLatin1String("expdat ")), qPrintable(version.out));
    }

    void cleanupTestCase() {
        QProcess server;
        server.setProcessEnvironment(environment_);
        server.start(kWineServer, {QStringLiteral("-k")});
        server.waitForFinished(60000);
    }

    // Every command that saves, run by expdat.exe on one copy and by this
    // build on another: the files, backups and history versions hold the
    // same bytes, the exit codes agree, and the reports read the same but
    // for the file's name.
    void savesMatchLinux_data() {
        QTest::addColumn<Steps>("steps");
        QTest::newRow("set") << Steps{{"set", "FILE", "1=777", "2=1999.75", "149=123456789"}};
        QTest::newRow("scale") << Steps{{"scale", "--index", "3", "FILE"}};
        QTest::newRow("levelmax up") << Steps{{"levelmax", "FILE", "153"}};
        QTest::newRow("levelmax down") << Steps{{"levelmax", "FILE", "20"}};
        QTest::newRow("import") << Steps{{"import", "FILE", "--csv", "levels.csv"}};
        QTest::newRow("apply") << Steps{
            {"apply", "FILE", "3=4000", "--levelmax", "151", "--index", "2"}};
        QTest::newRow("curve through")
            << Steps{{"curve", "FILE", "--through", "10=5000,100=800000"}};
        QTest::newRow("curve formula")
            << Steps{{"curve", "FILE", "--formula", "1000*L^2.2", "--levels", "5-60"}};
        QTest::newRow("restore") << Steps{
            {"set", "FILE", "1=5"}, {"set", "FILE", "2=6"}, {"restore", "FILE", "1"}};
        QTest::newRow("history bound") << Steps{{"set", "--history", "2", "FILE", "1=1"},
                                                {"set", "--history", "2", "FILE", "1=2"},
                                                {"set", "--history", "2", "FILE", "1=3"}};
        QTest::newRow("json") << Steps{{"set", "--json", "FILE", "4=44"}};
        QTest::newRow("exit code changed") << Steps{{"set", "--exit-code", "FILE", "1=101"}};
        QTest::newRow("exit code unchanged") << Steps{{"set", "--exit-code", "FILE", "1=100"}};
        QTest::newRow("dry run") << Steps{{"scale", "--dry-run", "--index", "2", "FILE"}};
        QTest::newRow("final level refused") << Steps{{"set", "FILE", "150=5"}};
        QTest::newRow("unknown option") << Steps{{"set", "--frobnicate", "FILE", "1=5"}};
        QTest::newRow("bad formula") << Steps{{"curve", "FILE", "--formula", "L*("}};
    }

    void savesMatchLinux() {
        QFETCH(Steps, steps);
        // A CSV of a shorter table for import.
        const QString other = freshFolder(QStringLiteral("other"), toQt(testbytes::simpleFile(40)));
        QCOMPARE(runCli({QStringLiteral("export"), other, QStringLiteral("--csv"),
                         path(QStringLiteral("levels.csv"))})
                     .code,
                 0);
        const QString linux = freshFolder(QStringLiteral("linux"), startTable());
        const QString windowsFile = freshFolder(QStringLiteral("windows"), startTable());
        const QString windowsName = QStringLiteral("windows\\Exp.dat");
        for (const QStringList& step : steps) {
            QStringList linuxArgs = withFile(step, linux);
            linuxArgs.replaceInStrings(QStringLiteral("levels.csv"),
                                       path(QStringLiteral("levels.csv")));
            const auto expected = runCli(linuxArgs);
            const Run got = windows(withFile(step, windowsName));
            QCOMPARE(got.code, expected.code);
            QString shown = asLinux(got.out, windowsName, linux);
            shown.replace(QStringLiteral("from levels.csv"),
                          QStringLiteral("from ") + path(QStringLiteral("levels.csv")));
            QCOMPARE(shown, expected.out);
            QCOMPARE(got.err.isEmpty(), expected.err.isEmpty());
            if (step.contains(QLatin1String("--json"))) {
                QJsonParseError failure{};
                QJsonDocument::fromJson(got.out.toUtf8(), &failure);
                QVERIFY2(failure.error == QJsonParseError::NoError, qPrintable(got.out));
            }
        }
        QCOMPARE(readAll(windowsFile), readAll(linux));
        QCOMPARE(readAll(windowsFile + QStringLiteral(".sav")),
                 readAll(linux + QStringLiteral(".sav")));
        QCOMPARE(historyOf(windowsFile), historyOf(linux));
        QCOMPARE(leftovers(path(QStringLiteral("windows"))), QStringList());
    }

    // The paths an operator writes on Windows: a drive letter (Wine's Z: is
    // this system's root), forward slashes, a relative path, a name that is
    // not ASCII, and a path longer than MAX_PATH.
    void pathForms_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("spelled");
        const QString longFolder = QStringLiteral("long/") + QString(60, QLatin1Char('a')) +
                                   QLatin1Char('/') + QString(60, QLatin1Char('b')) +
                                   QLatin1Char('/') + QString(60, QLatin1Char('c')) +
                                   QLatin1Char('/') + QString(60, QLatin1Char('d'));
        QTest::newRow("drive letter") << "drive" << QStringLiteral("DRIVE\\Exp.dat");
        QTest::newRow("forward slashes") << "slashes" << QStringLiteral("slashes/Exp.dat");
        QTest::newRow("dot dot") << "dots" << QStringLiteral(".\\other\\..\\dots\\Exp.dat");
        QTest::newRow("not ASCII")
            << QStringLiteral("serveur-été-日本") << QStringLiteral("serveur-été-日本\\Exp.dat");
        QTest::newRow("longer than MAX_PATH")
            << longFolder << (longFolder + QStringLiteral("/Exp.dat"));
    }

    void pathForms() {
        QFETCH(QString, folder);
        QFETCH(QString, spelled);
        QDir().mkpath(path(QStringLiteral("other")));
        const QString file = freshFolder(folder, startTable());
        if (spelled.startsWith(QLatin1String("DRIVE"))) {
            spelled.replace(QStringLiteral("DRIVE"),
                            QStringLiteral("Z:") + QDir::toNativeSeparators(path(folder)));
        }
        const Run got = windows({QStringLiteral("set"), spelled, QStringLiteral("1=4321")});
        QVERIFY2(got.code == 0, qPrintable(got.err));
        QVERIFY2(got.out.contains(spelled), qPrintable(got.out));
        QVERIFY(readAll(file) != startTable());
        QCOMPARE(readAll(file + QStringLiteral(".sav")), startTable());
        const Run shown = windows({QStringLiteral("show"), QStringLiteral("--csv"), spelled});
        QCOMPARE(shown.code, 0);
        QVERIFY2(shown.out.contains(QLatin1String("\n1,1,4321\n")), qPrintable(shown.out));
    }

    // A name that ends in a dot or a space, which Windows' path calls drop
    // and its long form keeps, is refused by every command before anything
    // is opened: a read and a save never name two files.
    void namesWindowsChanges_data() {
        QTest::addColumn<QStringList>("words");
        QTest::newRow("check, a dot") << QStringList{"check", "windows\\Exp.dat."};
        QTest::newRow("check, a space") << QStringList{"check", "windows\\Exp.dat "};
        QTest::newRow("check json, a space") << QStringList{"check", "--json", "windows\\Exp.dat "};
        QTest::newRow("set, a dot") << QStringList{"set", "windows\\Exp.dat.", "1=5"};
        QTest::newRow("set, a space") << QStringList{"set", "windows\\Exp.dat ", "1=5"};
        QTest::newRow("set, a folder's dot") << QStringList{"set", "windows.\\Exp.dat", "1=5"};
        QTest::newRow("set, two dots") << QStringList{"set", "windows\\Exp.dat..", "1=5"};
        QTest::newRow("set, the long form") << QStringList{"set", "LONGFORM\\Exp.dat.", "1=5"};
        QTest::newRow("export, the output")
            << QStringList{"export", "windows\\Exp.dat", "--csv", "windows\\out.csv."};
    }

    void namesWindowsChanges() {
        QFETCH(QStringList, words);
        const QString file = freshFolder(QStringLiteral("windows"), startTable());
        words.replaceInStrings(
            QStringLiteral("LONGFORM"),
            QStringLiteral("\\\\?\\Z:") +
                path(QStringLiteral("windows")).replace(QLatin1Char('/'), QLatin1Char('\\')));
        const Run got = windows(words);
        QCOMPARE(got.code, 1);
        const QString told = got.out + got.err;
        QVERIFY2(told.contains(
                     QLatin1String("ends in a dot or a space, which Windows drops from a name")),
                 qPrintable(told));
        if (words.contains(QLatin1String("--json"))) {
            QVERIFY2(got.out.contains(QLatin1String("\"nameEndsInDotOrSpace\"")),
                     qPrintable(got.out));
        }
        QCOMPARE(readAll(file), startTable());
        QCOMPARE(contentsOf(path(QStringLiteral("windows"))).keys(),
                 QStringList{QStringLiteral("Exp.dat")});
    }

    // Where expdat.exe's words would name what Windows has not (iconv, root,
    // a plot program), it says what Windows has, or that it cannot.
    void windowsWordsOfExpdatExe_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("notSaid");
        QTest::newRow("a UTF-16 CSV")
            << QStringList{"import", "FILE", "--csv", "utf16.csv"}
            << "convert it, for example in Notepad (File > Save as, Encoding UTF-8)"
            << "iconv";
        QTest::newRow("plot's help")
            << QStringList{"plot", "--help"}
            << "plot is not available in this build of expdat: drawing needs Qt"
            << "";
        QTest::newRow("the program's help")
            << QStringList{"--help"}
            << "draw the experience curves as a PNG or SVG picture (not in this build)"
            << "";
    }

    void windowsWordsOfExpdatExe() {
        QFETCH(QStringList, words);
        QFETCH(QString, said);
        QFETCH(QString, notSaid);
        freshFolder(QStringLiteral("windows"), startTable());
        QByteArray utf16("\xFF\xFE", 2);
        for (const char c : QByteArray("level,LevelCode,experience\r\n1,1,100\r\n")) {
            utf16 += c;
            utf16 += '\0';
        }
        writeAll(path(QStringLiteral("utf16.csv")), utf16);
        const Run got = windows(withFile(words, QStringLiteral("windows\\Exp.dat")));
        const QString told = got.out + got.err;
        QVERIFY2(told.contains(said), qPrintable(told));
        QVERIFY2(notSaid.isEmpty() || !told.contains(notSaid), qPrintable(told));
    }

    // The same words made here: Windows' for expdat.exe, Linux's otherwise.
    void windowsWords_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<QString>("windowsWords");
        QTest::addColumn<QString>("linuxWords");
        QTest::newRow("a UTF-16 CSV") << int(lxe::ErrorCode::CsvUtf16) << 0
                                      << "for example in Notepad (File > Save as, Encoding UTF-8)"
                                      << "for example with iconv -t UTF-8 -f UTF-16";
        QTest::newRow("a CSV in Latin-1")
            << int(lxe::ErrorCode::CsvNotUtf8) << 0
            << "for example in Notepad (File > Save as, Encoding UTF-8)"
            << "for example with iconv -t UTF-8";
        QTest::newRow("a backup the user may not write")
            << int(lxe::ErrorCode::CannotBackUp) << EACCES
            << "save as a user who has it, or from a prompt run as administrator)"
            << "save as its owner or as root)";
    }

    void windowsWords() {
        QFETCH(int, code);
        QFETCH(int, systemError);
        QFETCH(QString, windowsWords);
        QFETCH(QString, linuxWords);
        lxe::Error error(static_cast<lxe::ErrorCode>(code));
        error.file = "levels.csv";
        error.systemError = systemError;
        error.value = "Exp.dat.sav";
        error.line = 1;
        error.position = 3;
        const auto windowsMessage =
            QString::fromStdString(lxe::cli::shownMessage(lxe::finished(error), true));
        const auto linuxMessage =
            QString::fromStdString(lxe::cli::shownMessage(lxe::finished(error), false));
        QVERIFY2(windowsMessage.endsWith(windowsWords), qPrintable(windowsMessage));
        QVERIFY2(linuxMessage.endsWith(linuxWords), qPrintable(linuxMessage));
        QVERIFY2(!windowsMessage.contains(QLatin1String("iconv")) &&
                     !windowsMessage.contains(QLatin1String("root")),
                 qPrintable(windowsMessage));
    }

    // In a console (Wine makes one of a terminal, here script's) every
    // character of a name shows as itself, and the lines are those a pipe
    // gets, on standard output and on standard error.
    void consoleShowsCharacters_data() {
        QTest::addColumn<QStringList>("words");
        QTest::newRow("show, 151 lines") << QStringList{"show", "FILE"};
        QTest::newRow("check, the name") << QStringList{"check", "FILE"};
        QTest::newRow("an error, the name") << QStringList{"show", "FILE.missing"};
    }

    void consoleShowsCharacters() {
        QFETCH(QStringList, words);
        const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
        if (script.isEmpty()) {
            QSKIP("no script(1) to give expdat.exe a terminal");
        }
        const QString folder = QStringLiteral("serveur-été-日本");
        freshFolder(folder, startTable());
        words.replaceInStrings(QStringLiteral("FILE"), folder + QStringLiteral("\\Exp.dat"));
        const Run piped = windows(words);
        const auto quotedForShell = [](QString word) {
            return QLatin1Char('\'') + word.replace(QStringLiteral("'"), QStringLiteral("'\\''")) +
                   QLatin1Char('\'');
        };
        // Wide enough that the console breaks no line of its own.
        QString command = QStringLiteral("stty cols 250 rows 50; ") + quotedForShell(kWine) +
                          QLatin1Char(' ') + quotedForShell(kExpdatExe);
        for (const QString& word : words) {
            command += QLatin1Char(' ') + quotedForShell(word);
        }
        QProcessEnvironment environment = environment_;
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        auto* terminal = new QProcess(this);
        terminal->setProcessEnvironment(environment);
        terminal->setWorkingDirectory(dir_.path());
        terminal->start(script, {QStringLiteral("-qfec"), command, QStringLiteral("/dev/null")});
        terminal->closeWriteChannel();
        const Run shown = finish(terminal);
        // The terminal's own: cursor sequences, and CR before each line end.
        QString lines = shown.out;
        lines.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9;?]*[A-Za-z]")));
        lines.remove(QLatin1Char('\r'));
        QCOMPARE(shown.code, piped.code);
        QCOMPARE(lines, piped.out + piped.err);
    }

    // What a console is given: whole lines, and on a flush all but a
    // character whose other bytes are still to come.
    void consoleLinesCut_data() {
        QTest::addColumn<QByteArray>("pending");
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("cut");
        QTest::newRow("no line end") << QByteArray("LevelMax") << false << 0;
        QTest::newRow("up to the last line end") << QByteArray("1\n2\n3") << false << 4;
        QTest::newRow("flush, whole characters") << QByteArray("été 日本") << true << 12;
        QTest::newRow("flush, a character cut short") << QByteArray("a\xE6\x97") << true << 1;
        QTest::newRow("flush, four bytes cut short") << QByteArray("a\xF0\x9F\x98") << true << 1;
        QTest::newRow("flush, a stray continuation") << QByteArray("a\x80") << true << 2;
        QTest::newRow("flush, a byte that starts none") << QByteArray("a\xFF") << true << 2;
    }

    void consoleLinesCut() {
        QFETCH(QByteArray, pending);
        QFETCH(bool, all);
        QFETCH(int, cut);
        const std::string_view text(pending.constData(), static_cast<std::size_t>(pending.size()));
        QCOMPARE(lxe::cli::linesCut(text, all), static_cast<std::size_t>(cut));
    }

    // UTF-8 as the UTF-16 a console's wide call takes.
    void consoleUtf16_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ASCII") << QByteArray("LevelMax 150\n") << QStringLiteral("LevelMax 150\n");
        QTest::newRow("accents") << QByteArray("serveur-été") << QStringLiteral("serveur-été");
        QTest::newRow("CJK") << QByteArray("日本") << QStringLiteral("日本");
        QTest::newRow("beyond the BMP, a surrogate pair")
            << QByteArray("\xF0\x9F\x98\x80") << QString::fromUcs4(U"\U0001F600", 1);
        QTest::newRow("a byte that is no UTF-8") << QByteArray("a\xFF"
                                                               "b")
                                                 << QString::fromUtf8("a\xEF\xBF\xBD"
                                                                      "b");
        QTest::newRow("a character cut short")
            << QByteArray("\xE6\x97") << QString::fromUtf8("\xEF\xBF\xBD\xEF\xBF\xBD");
    }

    void consoleUtf16() {
        QFETCH(QByteArray, utf8);
        QFETCH(QString, expected);
        const std::u16string wide = lxe::cli::utf16Of(
            std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        QCOMPARE(QString::fromStdU16String(wide), expected);
    }

    // A console gets one piece a line as it ends and the rest on a flush; a
    // pipe gets the bytes in one piece; a sink that fails fails the stream.
    void lineWriterPieces_data() {
        QTest::addColumn<bool>("wholeLines");
        QTest::addColumn<bool>("sinkWorks");
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<bool>("streamGood");
        QTest::newRow("console") << true << true
                                 << QStringList{"LevelMax 150\n", "1 été 100\n", "tail"} << true;
        QTest::newRow("pipe") << false << true << QStringList{"LevelMax 150\n1 été 100\ntail"}
                              << true;
        QTest::newRow("a console that fails")
            << true << false << QStringList{"LevelMax 150\n"} << false;
        QTest::newRow("a pipe that fails")
            << false << false << QStringList{"LevelMax 150\n1 été 100\ntail"} << false;
    }

    void lineWriterPieces() {
        QFETCH(bool, wholeLines);
        QFETCH(bool, sinkWorks);
        QFETCH(QStringList, pieces);
        QFETCH(bool, streamGood);
        QStringList got;
        {
            lxe::cli::LineWriter writer(
                [&](std::string_view piece) {
                    got << QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()));
                    return sinkWorks;
                },
                wholeLines);
            std::ostream out(&writer);
            out << "LevelMax " << 150 << '\n'
                << "1 été 100\n"
                << "tail";
            out.flush();
            QCOMPARE(static_cast<bool>(out), streamGood);
        }
        QCOMPARE(got, pieces);
    }

    // The zip is named by the version expdat.exe tells and holds what the
    // guides list; they name the zip of no other version.
    void zipAsTheGuidesSay() {
        const Run version = windows({QStringLiteral("--version")});
        const QString number = version.out.trimmed().section(QLatin1Char(' '), 1);
        const QString name = QStringLiteral("expdat-%1-windows-x64").arg(number);
        const QString zip =
            QFileInfo(kExpdatExe)
                .dir()
                .absoluteFilePath(QStringLiteral("../") + name + QStringLiteral(".zip"));
        QVERIFY2(QFile::exists(zip), qPrintable(zip));
        QProcess list;
        list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
        QVERIFY(list.waitForFinished(60000));
        const QStringList entries = QString::fromUtf8(list.readAllStandardOutput()).split('\n');
        for (const char* entry : {"expdat.exe", "README.txt", "LICENSE.txt", "expdat.txt"}) {
            QVERIFY2(entries.contains(name + QLatin1Char('/') + QLatin1String(entry)),
                     qPrintable(entries.join(' ')));
        }
        const QRegularExpression zipName(QStringLiteral("expdat-([0-9][^-]*)-windows-x64\\.zip"));
        for (const QString& guide :
             {QFINDTESTDATA("../docs/windows.md"), QFINDTESTDATA("../README.md"),
              QFINDTESTDATA("../packaging/windows/README-windows.txt")}) {
            const QString text = QString::fromUtf8(readAll(guide));
            for (const auto& match : zipName.globalMatch(text)) {
                QCOMPARE(match.captured(1), number);
            }
            QVERIFY2(text.contains(QLatin1String("LICENSE.txt")), qPrintable(guide));
        }
    }

    // Reading commands agree with this build's output, JSON included.
    void readsMatchLinux_data() {
        QTest::addColumn<QStringList>("words");
        QTest::newRow("show") << QStringList{"show", "FILE"};
        QTest::newRow("show json") << QStringList{"show", "--json", "FILE"};
        QTest::newRow("check strict") << QStringList{"check", "--strict", "FILE"};
        QTest::newRow("check json") << QStringList{"check", "--json", "FILE"};
        QTest::newRow("missing file") << QStringList{"show", "FILE.missing"};
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"frobnicate"};
        QTest::newRow("plot") << QStringList{"plot", "FILE", "-o", "x.png"};
    }

    void readsMatchLinux() {
        QFETCH(QStringList, words);
        const QString linux = freshFolder(QStringLiteral("linux"), startTable());
        freshFolder(QStringLiteral("windows"), startTable());
        const QString windowsName = QStringLiteral("windows\\Exp.dat");
        const Run got = windows(withFile(words, windowsName));
        if (words.value(0) == QLatin1String("plot")) {
            // No Qt in expdat.exe: a clear refusal instead of a picture.
            QCOMPARE(got.code, 1);
            QVERIFY2(got.err.contains(QLatin1String("plot is not available")), qPrintable(got.err));
            return;
        }
        QStringList linuxWords = withFile(words, linux);
        linuxWords.replaceInStrings(QStringLiteral("FILE.missing"),
                                    linux + QStringLiteral(".missing"));
        const auto expected = runCli(linuxWords);
        QCOMPARE(got.code, expected.code);
        QCOMPARE(asLinux(got.out, windowsName, linux), expected.out);
        if (words.contains(QLatin1String("--json"))) {
            QJsonParseError failure{};
            QJsonDocument::fromJson(got.out.toUtf8(), &failure);
            QVERIFY2(failure.error == QJsonParseError::NoError, qPrintable(got.out));
        }
    }

    // Two expdat.exe set at once on one file: each waits for the other's
    // lock, and both edits are in the file.
    void concurrentSetsLoseNoEdit() {
        const QString file = freshFolder(QStringLiteral("windows"), startTable());
        const QString name = QStringLiteral("windows\\Exp.dat");
        QProcess* first =
            startWine(kExpdatExe, {QStringLiteral("set"), QStringLiteral("--wait"),
                                   QStringLiteral("60"), name, QStringLiteral("1=111")});
        QProcess* second =
            startWine(kExpdatExe, {QStringLiteral("set"), QStringLiteral("--wait"),
                                   QStringLiteral("60"), name, QStringLiteral("2=222")});
        Run a = finish(first);
        Run b = finish(second);
        // Wine itself sometimes drops a client when two start at once ("wine
        // client error"); that run is no answer of expdat's, and is made again
        // (the next save clears whatever the dropped one left).
        const auto again = [&](Run& run, const QString& edit) {
            if (run.code != 0 && run.err.contains(QLatin1String("wine client error"))) {
                run = finish(startWine(kExpdatExe, {QStringLiteral("set"), QStringLiteral("--wait"),
                                                    QStringLiteral("60"), name, edit}));
            }
        };
        again(a, QStringLiteral("1=111"));
        again(b, QStringLiteral("2=222"));
        QVERIFY2(a.code == 0, qPrintable(a.err));
        QVERIFY2(b.code == 0, qPrintable(b.err));
        const auto shown = runCli({QStringLiteral("show"), QStringLiteral("--csv"), file});
        QVERIFY2(shown.out.contains(QLatin1String("\n1,1,111\n")), qPrintable(shown.out));
        QVERIFY2(shown.out.contains(QLatin1String("\n2,2,222\n")), qPrintable(shown.out));
        QCOMPARE(historyOf(file).size(), 2);
        QCOMPARE(leftovers(path(QStringLiteral("windows"))), QStringList());
    }

    // The read-only attribute (Wine's reading of a file nobody may write) is
    // the write-protection refusal: nothing is written, not even the backup.
    void readOnlyRefused() {
        const QString file = freshFolder(QStringLiteral("windows"), startTable());
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
        const Run got = windows(
            {QStringLiteral("set"), QStringLiteral("windows\\Exp.dat"), QStringLiteral("1=5")});
        ::chmod(QFile::encodeName(file).constData(), 0644);
        QCOMPARE(got.code, 1);
        QVERIFY2(got.err.contains(QLatin1String("read-only")), qPrintable(got.err));
        QCOMPARE(readAll(file), startTable());
        QVERIFY(!QFile::exists(file + QStringLiteral(".sav")));
        QCOMPARE(historyOf(file).size(), 0);
    }

    // A file held open without sharing: refused once --wait runs out, with
    // nothing lost; saved once the holder lets go within --wait.
    // expdat.exe and this build's expdat on one folder (a Samba share, or
    // Wine as here): a save of either waits for the other's lock.
    void linuxAndWindowsLocksExclude() {
        const QString file = freshFolder(QStringLiteral("both"), startTable());
        const QString name = QStringLiteral("both\\Exp.dat");
        const QStringList set = {QStringLiteral("set"), QStringLiteral("--wait"),
                                 QStringLiteral("1")};
        const QLatin1String locked("another save of this file is running");

        QProcess* holder = startWine(
            kHoldFileExe, {QStringLiteral("--lock"), QStringLiteral("both"), QStringLiteral("30")});
        QVERIFY(holder->waitForReadyRead(60000));
        QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));
        const auto linuxRefused = runCli(set + QStringList{file, QStringLiteral("1=5")});
        QCOMPARE(linuxRefused.code, 1);
        QVERIFY2(linuxRefused.err.contains(locked), qPrintable(linuxRefused.err));
        QCOMPARE(readAll(file), startTable());
        holder->kill();
        finish(holder);

        auto folder = lxe::files::openFileFolder(file.toStdString());
        QVERIFY(folder);
        // Wine lets go of a killed holder's lock once it has seen it end.
        auto lock =
            lxe::files::FolderLock::acquire(folder.value().folder, std::chrono::seconds(20));
        QVERIFY(lock);
        const Run windowsRefused = windows(set + QStringList{name, QStringLiteral("1=6")});
        QCOMPARE(windowsRefused.code, 1);
        QVERIFY2(windowsRefused.err.contains(locked), qPrintable(windowsRefused.err));
        QCOMPARE(readAll(file), startTable());
        lock = lxe::Error();
        const Run saved = windows(set + QStringList{name, QStringLiteral("1=6")});
        QVERIFY2(saved.code == 0, qPrintable(saved.err));
        QCOMPARE(readAll(file + QStringLiteral(".sav")), startTable());
    }

    // The long form "\\?\Z:\..." that paths over 260 characters take: the
    // history, a version, a compare and a restore find the versions in it,
    // and name them with backslashes only.
    void longFormHistory() {
        const QString file = freshFolder(QStringLiteral("longform"), startTable());
        // The long form takes "\" alone: no "/" is read as a separator in it.
        const QString spelled = QStringLiteral("\\\\?\\Z:") +
                                QString(file).replace(QLatin1Char('/'), QLatin1Char('\\'));
        QCOMPARE(windows({QStringLiteral("set"), spelled, QStringLiteral("1=4321")}).code, 0);
        const QByteArray edited = readAll(file);
        QCOMPARE(windows({QStringLiteral("set"), spelled, QStringLiteral("1=99")}).code, 0);

        const Run history = windows({QStringLiteral("history"), QStringLiteral("--json"), spelled});
        QVERIFY2(history.code == 0, qPrintable(history.err));
        QVERIFY2(history.out.contains(QLatin1String("Exp.dat.history\\\\000002.dat")),
                 qPrintable(history.out));
        QVERIFY2(!history.out.contains(QLatin1Char('/')), qPrintable(history.out));
        const Run version = windows(
            {QStringLiteral("show"), QStringLiteral("--csv"), spelled + QStringLiteral("@2")});
        QVERIFY2(version.code == 0, qPrintable(version.err));
        QVERIFY2(version.out.contains(QLatin1String("\n1,1,4321\n")), qPrintable(version.out));
        const Run compared =
            windows({QStringLiteral("diff"), spelled + QStringLiteral("@1"), spelled});
        QVERIFY2(compared.code == 1, qPrintable(compared.err + compared.out));
        const Run restored = windows({QStringLiteral("restore"), spelled, QStringLiteral("2")});
        QVERIFY2(restored.code == 0, qPrintable(restored.err));
        QCOMPARE(readAll(file), edited);
    }

    // One file named twice, the second time through "..", with backslashes:
    // scaled once, and said to be the same file, as on Linux.
    void oneFileNamedTwiceScaledOnce() {
        const QString file = freshFolder(QStringLiteral("twice"), startTable());
        const QString linux = freshFolder(QStringLiteral("twice-linux"), startTable());
        const QString first = QStringLiteral("twice\\Exp.dat");
        const QString second = QStringLiteral("twice\\..\\twice\\Exp.dat");
        const Run got = windows({QStringLiteral("scale"), QStringLiteral("--index"),
                                 QStringLiteral("2"), first, second});
        QVERIFY2(got.code == 0, qPrintable(got.err));
        QVERIFY2(got.err.contains(QLatin1String("the same file as twice\\Exp.dat, already scaled")),
                 qPrintable(got.err));
        QVERIFY2(!got.err.contains(QLatin1String("hard link")), qPrintable(got.err));
        QCOMPARE(
            runCli({QStringLiteral("scale"), QStringLiteral("--index"), QStringLiteral("2"), linux})
                .code,
            0);
        QCOMPARE(readAll(file), readAll(linux));
    }

    // A program that reads Exp.dat (or its .sav) and shares it for reading
    // alone, as most do: the save waits for it within --wait, says which file
    // another program holds, the dry run sees it, and nothing is left behind.
    // One that shares its deletion too does not stand in the save's way.
    void heldWithReadShare_data() {
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("holdSeconds");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Exp.dat, held past the wait") << "read"
                                                     << "Exp.dat" << 30 << false;
        QTest::newRow("Exp.dat, let go within the wait") << "read"
                                                         << "Exp.dat" << 4 << true;
        QTest::newRow("Exp.dat.sav, held past the wait") << "read"
                                                         << "Exp.dat.sav" << 30 << false;
        // Windows versions differ: some rename over a file open this way, others
        // (and Wine) wait for it as for any holder.
        QTest::newRow("Exp.dat, deletion shared, let go within the wait") << "read-delete"
                                                                          << "Exp.dat" << 4 << true;
    }

    void heldWithReadShare() {
        QFETCH(QString, share);
        QFETCH(QString, held);
        QFETCH(int, holdSeconds);
        QFETCH(bool, saved);
        // A folder of each row's own: Wine lets go of a killed holder's file
        // some time after, and a new file in its place could take its inode.
        static int rows = 0;
        const QString folder = QStringLiteral("reader-") + QString::number(++rows);
        const QString file = freshFolder(folder, startTable());
        const QByteArray olderBackup = toQt(testbytes::simpleFile(3));
        writeAll(file + QStringLiteral(".sav"), olderBackup);
        const QString name = folder + QStringLiteral("\\Exp.dat");
        QProcess* holder = startWine(kHoldFileExe, {QStringLiteral("--share"), share,
                                                    folder + QLatin1Char('\\') + held,
                                                    QString::number(holdSeconds)});
        QVERIFY(holder->waitForReadyRead(60000));
        QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));
        const QLatin1String heldWords("another program has it open without sharing it");
        if (!saved) {
            const Run dryRun = windows(
                {QStringLiteral("set"), QStringLiteral("--dry-run"), name, QStringLiteral("1=5")});
            QCOMPARE(dryRun.code, 1);
            QVERIFY2(dryRun.err.contains(heldWords), qPrintable(dryRun.err));
        }
        const Run got = windows({QStringLiteral("set"), QStringLiteral("--wait"),
                                 QStringLiteral("8"), name, QStringLiteral("1=5")});
        if (saved) {
            QVERIFY2(got.code == 0, qPrintable(got.err));
            QCOMPARE(readAll(file + QStringLiteral(".sav")), startTable());
        } else {
            QCOMPARE(got.code, 1);
            QVERIFY2(got.err.contains(heldWords), qPrintable(got.err));
            if (held.endsWith(QLatin1String(".sav"))) {
                QVERIFY2(got.err.contains(QLatin1String("Exp.dat.sav")), qPrintable(got.err));
            }
            QCOMPARE(readAll(file), startTable());
            QCOMPARE(readAll(file + QStringLiteral(".sav")), olderBackup);
            QCOMPARE(historyOf(file), (QMap<QString, QByteArray>()));
        }
        holder->kill();
        finish(holder);
        QCOMPARE(leftovers(path(folder)), QStringList());
    }

    void heldOpenFile_data() {
        QTest::addColumn<int>("holdSeconds");
        QTest::addColumn<QString>("wait");
        QTest::addColumn<bool>("saved");
        QTest::newRow("held past the wait") << 30 << "1" << false;
        QTest::newRow("let go within the wait") << 8 << "60" << true;
    }

    void heldOpenFile() {
        QFETCH(int, holdSeconds);
        QFETCH(QString, wait);
        QFETCH(bool, saved);
        QVERIFY2(QFile::exists(kHoldFileExe),
                 qPrintable(kHoldFileExe + QStringLiteral(" is missing")));
        const QString file = freshFolder(QStringLiteral("windows"), startTable());
        const QString name = QStringLiteral("windows\\Exp.dat");
        QProcess* holder = startWine(kHoldFileExe, {name, QString::number(holdSeconds)});
        QVERIFY(holder->waitForReadyRead(60000));
        QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));
        const Run got = windows(
            {QStringLiteral("set"), QStringLiteral("--wait"), wait, name, QStringLiteral("1=5")});
        if (saved) {
            QVERIFY2(got.code == 0, qPrintable(got.err));
            QCOMPARE(readAll(file + QStringLiteral(".sav")), startTable());
        } else {
            QCOMPARE(got.code, 1);
            QVERIFY2(
                got.err.contains(QLatin1String("another program has it open without sharing it")),
                qPrintable(got.err));
            QCOMPARE(readAll(file), startTable());
            QVERIFY(!QFile::exists(file + QStringLiteral(".sav")));
        }
        holder->kill();
        finish(holder);
        QCOMPARE(leftovers(path(QStringLiteral("windows"))), QStringList());
    }

    // A history folder that is a link (to a folder that looks like a
    // history) is no history to any command: expdat.exe refuses it as this
    // build does, word for word, and nothing where it leads is read into the
    // file or changed; a real history folder serves the same commands.
    void linkedHistory_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("linked");
        QTest::newRow("history") << QStringList{"history", "FILE"} << false;
        QTest::newRow("history, linked") << QStringList{"history", "FILE"} << true;
        QTest::newRow("version") << QStringList{"show", "--csv", "FILE@1"} << false;
        QTest::newRow("version, linked") << QStringList{"show", "--csv", "FILE@1"} << true;
        QTest::newRow("restore") << QStringList{"restore", "FILE", "1"} << false;
        QTest::newRow("restore, linked") << QStringList{"restore", "FILE", "1"} << true;
        QTest::newRow("save, linked") << QStringList{"set", "FILE", "1=5"} << true;
        QTest::newRow("save without history, linked")
            << QStringList{"set", "--history", "0", "FILE", "1=5"} << true;
    }

    void linkedHistory() {
        QFETCH(QStringList, words);
        QFETCH(bool, linked);
        // Each side: <side>/Exp.dat and its history of two versions, the
        // history in <side>-aside/h behind a link where it is linked.
        const auto lay = [&](const QString& side) {
            const QString file = freshFolder(side, startTable());
            QDir(path(side + QStringLiteral("-aside"))).removeRecursively();
            const QString history = linked ? path(side + QStringLiteral("-aside/h"))
                                           : file + QStringLiteral(".history");
            QVERIFY(QDir().mkpath(history));
            const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
            for (const int levels : {30, 40}) {
                const QString version =
                    history + QStringLiteral("/00000%1.dat").arg(levels == 30 ? 1 : 2);
                writeAll(version, toQt(testbytes::simpleFile(levels)));
                QFile stamped(version);
                QVERIFY(stamped.open(QIODevice::ReadWrite));
                QVERIFY(stamped.setFileTime(when, QFileDevice::FileModificationTime));
            }
            if (linked) {
                QVERIFY(symlinkTo(QStringLiteral("../") + side + QStringLiteral("-aside/h"),
                                  file + QStringLiteral(".history")));
            }
        };
        lay(QStringLiteral("linux"));
        lay(QStringLiteral("windows"));
        const QString linux = path(QStringLiteral("linux/Exp.dat"));
        const QString windowsFile = path(QStringLiteral("windows/Exp.dat"));
        const QString windowsName = QStringLiteral("windows\\Exp.dat");
        const QMap<QString, QByteArray> aside = contentsOf(path(QStringLiteral("windows-aside/h")));
        const auto expanded = [](QStringList args, const QString& file) {
            for (QString& word : args) {
                if (word.startsWith(QLatin1String("FILE"))) {
                    word = file + word.mid(4);
                }
            }
            return args;
        };

        const auto expected = runCli(expanded(words, linux));
        const Run got = windows(expanded(words, windowsName));
        QCOMPARE(got.code, expected.code);
        QCOMPARE(asLinux(got.out, windowsName, linux), expected.out);
        QCOMPARE(asLinux(got.err, windowsName, linux), expected.err);
        if (linked && words.value(1) != QLatin1String("--history")) {
            QCOMPARE(got.code, 1);
            QVERIFY2(got.err.contains(QLatin1String("Exp.dat.history")), qPrintable(got.err));
            QCOMPARE(readAll(windowsFile), startTable());
        }
        QCOMPARE(readAll(windowsFile), readAll(linux));
        QCOMPARE(contentsOf(path(QStringLiteral("windows-aside/h"))), aside);
        QCOMPARE(leftovers(path(QStringLiteral("windows"))), QStringList());
    }

    // A link on the way to the file: the operator's own (in a folder of the
    // user running expdat.exe) is followed wherever it leads; one in a folder
    // of another user, who may have planted it there, is refused by
    // expdat.exe, elevated as Wine runs every program, as by this build, and
    // nothing is read or written where it leads. Wine never tells who owns a
    // link, only the folders on both sides: that is all expdat.exe decides by.
    // "LINKED" stands for <side>-top/Script, a link to <side>-target; "FILE"
    // for a table beside them.
    void linksInPath_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("linkFolderOther"); // <side>-top is another user's
        QTest::addColumn<bool>("targetOther");     // <side>-target is another user's
        QTest::addColumn<bool>("followed");
        const QStringList save{"set", "LINKED/Exp.dat", "1=5"};
        const QStringList exported{"export", "FILE", "--csv", "LINKED/out.csv"};
        QTest::newRow("save, own link to own folder") << save << false << false << true;
        QTest::newRow("save, own link to another user's folder") << save << false << true << true;
        QTest::newRow("save, link in another user's folder") << save << true << false << false;
        QTest::newRow("export, own link to own folder") << exported << false << false << true;
        QTest::newRow("export, link in another user's folder")
            << exported << true << false << false;
    }

    void linksInPath() {
        QFETCH(QStringList, words);
        QFETCH(bool, linkFolderOther);
        QFETCH(bool, targetOther);
        QFETCH(bool, followed);
        if ((linkFolderOther || targetOther) && ::geteuid() != 0) {
            QSKIP("making another user's folder takes root");
        }
        const auto lay = [&](const QString& side) {
            for (const QString& part : {QStringLiteral("-top"), QStringLiteral("-target")}) {
                QDir(path(side + part)).removeRecursively();
                QVERIFY(QDir().mkpath(path(side + part)));
            }
            freshFolder(side, startTable());
            writeAll(path(side + QStringLiteral("-target/Exp.dat")), startTable());
            QVERIFY(symlinkTo(QStringLiteral("../") + side + QStringLiteral("-target"),
                              path(side + QStringLiteral("-top/Script"))));
            if (targetOther) {
                QVERIFY(chownTo(path(side + QStringLiteral("-target")), kOtherUser));
                QVERIFY(chownTo(path(side + QStringLiteral("-target/Exp.dat")), kOtherUser));
            }
            if (linkFolderOther) {
                QVERIFY(chownTo(path(side + QStringLiteral("-top")), kOtherUser));
            }
        };
        lay(QStringLiteral("linux"));
        lay(QStringLiteral("windows"));
        const auto expanded = [&](const QString& side, const QString& separator) {
            QStringList args;
            for (const QString& word : words) {
                QString spelled = word;
                spelled.replace(QStringLiteral("LINKED/"),
                                side + QStringLiteral("-top") + separator +
                                    QStringLiteral("Script") + separator);
                if (spelled == QLatin1String("FILE")) {
                    spelled = side + separator + QStringLiteral("Exp.dat");
                }
                args << spelled;
            }
            return args;
        };
        const QString target = path(QStringLiteral("windows-target"));
        const QMap<QString, QByteArray> before = contentsOf(target);

        QStringList linuxArgs = expanded(path(QStringLiteral("linux")), QStringLiteral("/"));
        const auto expected = runCli(linuxArgs);
        const Run got = windows(expanded(QStringLiteral("windows"), QStringLiteral("\\")));
        QCOMPARE(got.code, expected.code);
        if (followed) {
            QVERIFY2(got.code == 0, qPrintable(got.err));
            QVERIFY(contentsOf(target) != before);
            if (words.first() == QLatin1String("export")) {
                QCOMPARE(readAll(target + QStringLiteral("/out.csv")),
                         readAll(path(QStringLiteral("linux-target/out.csv"))));
            } else {
                QVERIFY(readAll(target + QStringLiteral("/Exp.dat")) != startTable());
                QCOMPARE(readAll(target + QStringLiteral("/Exp.dat.sav")), startTable());
                // The message names the file where the link led.
                QVERIFY2(got.out.contains(QLatin1String("windows-target\\Exp.dat")),
                         qPrintable(got.out));
            }
        } else {
            QCOMPARE(got.code, 1);
            QVERIFY2(
                got.err.contains(QLatin1String("Script is a symbolic link in a folder owned by")),
                qPrintable(got.err));
            QVERIFY2(expected.err.contains(QLatin1String("is a symbolic link")),
                     qPrintable(expected.err));
            QCOMPARE(contentsOf(target), before);
        }
        QCOMPARE(contentsOf(path(QStringLiteral("windows"))).value(QStringLiteral("Exp.dat")),
                 startTable());
    }

    // expdat.exe killed at moments spread over its run, the save included:
    // Exp.dat always holds the old bytes or the new ones, the backup never
    // holds anything else, and the next save clears what was left.
    void killDuringSave() {
        const QByteArray before = startTable();
        const QString linux = freshFolder(QStringLiteral("linux"), before);
        QCOMPARE(runCli({QStringLiteral("set"), linux, QStringLiteral("1=31337")}).code, 0);
        const QByteArray after = readAll(linux);
        const QString name = QStringLiteral("windows\\Exp.dat");
        const QStringList args{QStringLiteral("set"), name, QStringLiteral("1=31337")};

        QElapsedTimer timer;
        freshFolder(QStringLiteral("windows"), before);
        timer.start();
        QCOMPARE(windows(args).code, 0);
        const qint64 whole = timer.elapsed();

        int old = 0;
        int replaced = 0;
        for (int trial = 0; trial < 10; ++trial) {
            const QString file = freshFolder(QStringLiteral("windows"), before);
            // Late in the run, where the save is.
            const qint64 at =
                whole * 3 / 10 + QRandomGenerator::global()->bounded(whole * 7 / 10 + 1);
            QProcess* process = startWine(kExpdatExe, args);
            QThread::msleep(static_cast<unsigned long>(at));
            process->kill();
            finish(process);
            const QByteArray now = readAll(file);
            QVERIFY2(now == before || now == after,
                     qPrintable(QStringLiteral("trial %1").arg(trial)));
            (now == before ? old : replaced)++;
            if (QFile::exists(file + QStringLiteral(".sav"))) {
                QCOMPARE(readAll(file + QStringLiteral(".sav")), before);
            }
            const Run next = windows({QStringLiteral("set"), name, QStringLiteral("2=7")});
            QVERIFY2(next.code == 0, qPrintable(next.err));
            QCOMPARE(leftovers(path(QStringLiteral("windows"))), QStringList());
        }
        qInfo("killed with Exp.dat old: %d, new: %d", old, replaced);
    }
};

QTEST_GUILESS_MAIN(TestExpdatWine)
#include "tst_expdatwine.moc"
