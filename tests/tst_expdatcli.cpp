/*
 * Drives the expdat command-line tool through clirun::runCli and checks its exit code, standard
 * output, standard error and the bytes it leaves on disk. Qt Test calls init before every test
 * slot, so each test gets a fresh temporary folder. run replaces "{dir}" in the arguments with
 * that folder's path, and untouched confirms that a command neither changed a file nor left a
 * ".sav" backup beside it. Many tests load the same file with expdat::loadFile and feed it to
 * editor::levelListLines, editor::saveBytes or editor::storeExperience, then require the tool's
 * output or written bytes to match exactly. Data-driven tests pair a _data slot that adds rows
 * with a slot that QFETCHes them.
 */
#include "clirun.h"
#include "expdatcli.h"
#include "expdatfile.h"
#include "leveleditor.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lxe;
using clirun::CliRun;

using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

namespace {

// The file Save writes with LevelMax 2 when level 1 (LevelCode 1) carries `experience`.
QByteArray workedExample(std::string_view experience) {
    // The baseline file for most tests. The scale tests expect index 2 to halve its experience,
    // 1500 -> 750 -> 375, and 64 -> 32.
    return toQt(testbytes::twoLevelFile(experience));
}

// A file as found on a server: blanks around numbers, a fractional and a
// negative experience, third and fourth columns that disagree with the second.
QByteArray untidyFile() {
    using testbytes::RawRecord;
    // The first argument is the record count: 7 records are record 0 plus levels 1 to 6, which
    // check reports as LevelMax 6. Later tests expect " 1 " to load as LevelCode 1, " 99.9 " to
    // show as 99, "-2.5" to show as -3, "1E+15" to keep its exponent form, record 4's LevelCode 40
    // to be kept, and record 6 to be final.
    return toQt(testbytes::rawFile(
        7, {RawRecord{0, "0", "0", "0"}, RawRecord{1, " 1 ", "1500", "7", "junk"},
            RawRecord{2, "2", " 99.9 ", "99.9"}, RawRecord{3, "3", "-3", "-3"},
            RawRecord{4, "40", "-2.5", "0"}, RawRecord{5, "5", "1E+15", "1"},
            RawRecord{6, "6", "123", "123"}}));
}

} // namespace

// Qt Test runs each private slot as a test function and calls init before each one. A slot named
// X_data supplies the rows for the slot X.
class TestExpDatCli : public QObject {
    Q_OBJECT

private slots:
    // Replacing dir_ destroys the previous QTemporaryDir, which removes its folder by default, so
    // no test sees another's files.
    void init();
    void largeVersionNumbers();
    void historyBeyondPathMax();
    void exportKeepsWhatItReplaces();

    void helpAndVersion_data();
    void helpAndVersion();
    void usageErrors_data();
    void usageErrors();

    void showWorkedExample_data();
    void showWorkedExample();
    void showMatchesTheWindowsList();
    void showJsonEscapesTheName();
    void showMissingFile();

    void check_data();
    void check();
    void checkManyFiles();

    void scaleTwiceWithIndexTwo();
    void scaleWritesWhatTheWindowSaves_data();
    void scaleWritesWhatTheWindowSaves();
    void scaleGoesOnPastAFailedFile();
    void scaleRefusesBadIndex_data();
    void scaleRefusesBadIndex();

    void editThenShow_data();
    void editThenShow();
    void setWritesWhatTheWindowSaves();
    void editRefusals_data();
    void editRefusals();

    void exportImportSameBytes_data();
    void exportImportSameBytes();
    void exportToStandardOutput();
    void exportNeverReplacesItsSource();
    void exportNeverReplacesATable_data();
    void exportNeverReplacesATable();
    void failedExportLeavesItsTarget();
    void importReplacesAnUnloadableFile();
    void importRefusesBadRows_data();
    void importRefusesBadRows();

    void diff_data();
    void diff();
    void diffCannotLoad();

private:
    // Only joins the name onto the fixture folder; it does not check that the file exists.
    QString path(const QString& name) const { return dir_->filePath(name); }
    // Runs the command line with "{dir}" standing for the fixture folder.
    CliRun run(QStringList args) const;
    // True only when the file reads back as exactly these bytes and no "name.sav" exists. Because
    // readAll gives "<missing>" for an absent file, untouched(name, "<missing>") holds when the
    // file is still absent.
    bool untouched(const QString& name, const QByteArray& bytes) const;

    // Set anew by init before every test; path, run and untouched all read it.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestExpDatCli::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// args is taken by value, so the caller's list keeps its "{dir}" placeholders, and a data row can
// be reused.
CliRun TestExpDatCli::run(QStringList args) const {
    for (QString& arg : args) {
        // replace changes every occurrence, including any that appear inside a longer argument
        // such as "{dir}/sub/../Exp.csv".
        arg.replace(QStringLiteral("{dir}"), dir_->path());
    }
    return clirun::runCli(args);
}

bool TestExpDatCli::untouched(const QString& name, const QByteArray& bytes) const {
    return readAll(path(name)) == bytes && !QFile::exists(path(name + ".sav"));
}

// --- help, version, usage -------------------------------------------------

void TestExpDatCli::helpAndVersion_data() {
    // args is the command line; mustContain holds the phrases the help text must include.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("mustContain");

    // The only row compared exactly. LXE_PROJECT_VERSION is joined to the neighbouring string
    // literals at compile time.
    QTest::newRow("--version is the window's version")
        << QStringList{"--version"} << QStringList{"expdat " LXE_PROJECT_VERSION "\n"};
    QTest::newRow("program help") << QStringList{"--help"}
                                  << QStringList{"show FILE",         "check FILE...",
                                                 "scale --index N",   "set FILE LEVEL=XP",
                                                 "levelmax FILE N",   "export FILE --csv",
                                                 "import FILE --csv", "diff",
                                                 "plot FILE... -o",   "\".\" as the decimal",
                                                 "Exit status",       "2  usage error"};
    QTest::newRow("help COMMAND") << QStringList{"help", "diff"}
                                  << QStringList{"Usage: expdat diff", "1 when different"};
    // Adds one row per command, each checked for its own usage line and the note on "." as the
    // decimal separator.
    const QStringList commands{"show",   "check",  "scale", "set",  "levelmax",
                               "export", "import", "diff",  "plot", "curve"};
    for (const QString& command : commands) {
        QTest::addRow("%s --help", qPrintable(command))
            << QStringList{command, "--help"}
            << QStringList{"Usage: expdat " + command, "\".\" as the decimal"};
    }
}

// Every row must succeed with nothing on standard error.
void TestExpDatCli::helpAndVersion() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, mustContain);
    const CliRun result = run(args);
    QCOMPARE(result.code, cli::kExitOk);
    QVERIFY(result.err.isEmpty());
    // The version row holds a single string, so joining it rebuilds the exact expected output,
    // trailing newline included.
    if (args == QStringList{"--version"}) {
        QCOMPARE(result.out, mustContain.join(QString()));
        return;
    }
    // What the help says, wherever its lines wrap.
    const QString said = result.out.simplified();
    for (const QString& part : mustContain) {
        QVERIFY2(said.contains(part.simplified()),
                 qPrintable(part + " missing in:\n" + result.out));
    }
}

// Each row must exit with kExitUsage, print nothing on standard output, and name its fault on
// standard error.
void TestExpDatCli::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("no command") << QStringList{} << "Usage: expdat COMMAND";
    // A misspelt command is refused as a command, not treated as a file name.
    QTest::newRow("unknown command") << QStringList{"shwo", "x"} << "unknown command \"shwo\"";
    QTest::newRow("help for an unknown command")
        << QStringList{"help", "nope"} << "unknown command \"nope\"";
    QTest::newRow("unknown option")
        << QStringList{"show", "--xml", "f"} << "expdat show: unknown option --xml";
    QTest::newRow("show without a file") << QStringList{"show"} << "expects exactly one FILE";
    QTest::newRow("show with two formats")
        << QStringList{"show", "--csv", "--json", "f"} << "exclude each other";
    QTest::newRow("check without files") << QStringList{"check"} << "at least one FILE";
    // An option placed last with no value after it.
    QTest::newRow("option value missing")
        << QStringList{"scale", "f", "--index"} << "--index needs a value";
    // A flag written in the "--name=value" form, which only value options accept.
    QTest::newRow("flag with a value")
        << QStringList{"show", "--csv=x", "f"} << "--csv takes no value";
    QTest::newRow("export without --csv") << QStringList{"export", "f"} << "missing --csv";
    QTest::newRow("import without --csv") << QStringList{"import", "f"} << "missing --csv";
    QTest::newRow("diff with one file") << QStringList{"diff", "a"} << "expects two files";
    QTest::newRow("levelmax without N") << QStringList{"levelmax", "f"} << "expects FILE and N";
    QTest::newRow("set without edits") << QStringList{"set", "f"} << "at least one LEVEL=XP";
}

// No file is written, so these refusals are checked on their messages and exit code alone.
void TestExpDatCli::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const CliRun result = run(args);
    QCOMPARE(result.code, cli::kExitUsage);
    QVERIFY(result.out.isEmpty());
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
}

// --- show -----------------------------------------------------------------

void TestExpDatCli::showWorkedExample_data() {
    // format is the option appended to show, and empty means plain. expected may contain "{dir}",
    // which the test replaces.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    // The plain layout is a LevelMax line, then right-aligned columns. The last level prints
    // "final" instead of an experience.
    QTest::newRow("plain") << ""
                           << "LevelMax 2\n"
                              "level  LevelCode  experience\n"
                              "    1          1  750\n"
                              "    2          2  final\n";
    QTest::newRow("csv") << "--csv"
                         << "level,LevelCode,experience\n"
                            "1,1,750\n"
                            "2,2,final\n";
    // In JSON, the final level has experience null and final true. Every other level has final
    // false.
    QTest::newRow("json") << "--json"
                          << "{\"file\":\"{dir}/Exp.dat\",\"levelMax\":2,\"levels\":["
                             "{\"level\":1,\"levelCode\":1,\"experience\":750,\"final\":false},"
                             "{\"level\":2,\"levelCode\":2,\"experience\":null,\"final\":true}]}\n";
}

// Writes a two-level file whose level 1 holds 750, then runs show with each format.
void TestExpDatCli::showWorkedExample() {
    QFETCH(QString, format);
    QFETCH(QString, expected);
    writeAll(path("Exp.dat"), workedExample("750"));
    QStringList args{"show", "{dir}/Exp.dat"};
    if (!format.isEmpty()) {
        // The format option goes after the file, so options are accepted after the file name as
        // well as before it.
        args << format;
    }
    const CliRun result = run(args);
    QCOMPARE(result.code, cli::kExitOk);
    // replace changes the fetched copy, so the JSON row's "{dir}" becomes the real folder.
    QCOMPARE(result.out, expected.replace("{dir}", dir_->path()));
    QVERIFY(result.err.isEmpty());
}

// Every line show prints carries the numbers of the window's list line for that level.
void TestExpDatCli::showMatchesTheWindowsList() {
    // Runs show on the untidy file and checks every CSV row against the list line that the library
    // builds for the same level.
    writeAll(path("Exp.dat"), untidyFile());
    const CliRun result = run({"show", "--csv", "{dir}/Exp.dat"});
    QCOMPARE(result.code, cli::kExitOk);
    QStringList rows = result.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.takeFirst(), QString("level,LevelCode,experience"));

    // '.' is the decimal separator the load uses, as in every call in this file.
    const auto loaded = expdat::loadFile(path("Exp.dat").toStdString(), '.');
    QVERIFY(loaded.ok());
    // LevelMax 6 and index 1 are passed as text, the same way saveBytes takes them elsewhere.
    const auto lines = editor::levelListLines(loaded.value().table, "6", "1", '.');
    QVERIFY(lines.ok());
    QCOMPARE(rows.size(), static_cast<qsizetype>(lines.value().size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList fields = rows[i].split(',');
        // Rebuilds the list line from the CSV fields: "level N\t ( XP )", or "( Level Final )" for
        // the final level. Each rebuilt line must equal the window's line at the same position.
        const QString listLine = fields[2] == "final"
                                     ? "level " + fields[0] + "\t ( Level Final )"
                                     : "level " + fields[0] + "\t ( " + fields[2] + " )";
        QCOMPARE(listLine, QString::fromStdString(lines.value()[static_cast<std::size_t>(i)]));
    }
    // The rounding and the exponent form the list uses, and LevelCode as loaded.
    QCOMPARE(rows,
             (QStringList{"1,1,1500", "2,2,99", "3,3,-3", "4,40,-3", "5,5,1E+15", "6,6,final"}));
}

// The folder name contains double quotes, which the JSON "file" field must escape as \".
void TestExpDatCli::showJsonEscapesTheName() {
    QVERIFY(QDir(dir_->path()).mkdir("a \"quoted\" folder"));
    writeAll(path("a \"quoted\" folder/Exp.dat"), workedExample("1"));
    const CliRun result = run({"show", "--json", "{dir}/a \"quoted\" folder/Exp.dat"});
    QCOMPARE(result.code, cli::kExitOk);
    QVERIFY2(result.out.contains("a \\\"quoted\\\" folder/Exp.dat\""), qPrintable(result.out));
}

// No file is written, so show cannot read the path.
void TestExpDatCli::showMissingFile() {
    const CliRun result = run({"show", "{dir}/Exp.dat"});
    QCOMPARE(result.code, cli::kExitFailed);
    QVERIFY(result.out.isEmpty());
    // Only the prefix is compared, because the system's reason text follows the colon.
    QVERIFY2(result.err.startsWith("expdat show: cannot read " + path("Exp.dat") + ": "),
             qPrintable(result.err));
}

// --- check ----------------------------------------------------------------

void TestExpDatCli::check_data() {
    // bytes is the file content, or "<missing>" for no file at all. line is the prefix the one
    // output line must start with, where "{file}" is replaced by the file's path.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("line");

    QTest::newRow("worked example")
        << workedExample("750") << cli::kExitOk << "{file}: valid, LevelMax 2";
    QTest::newRow("LevelMax 250") << toQt(testbytes::simpleFile(250)) << cli::kExitOk
                                  << "{file}: valid, LevelMax 250";
    QTest::newRow("untidy but loadable")
        << untidyFile() << cli::kExitOk << "{file}: valid, LevelMax 6";
    // A 0-byte file is checked against the 12-byte header before anything else.
    QTest::newRow("empty") << QByteArray() << cli::kExitFailed
                           << "{file}: invalid: the file is 0 bytes long, shorter than its "
                              "12-byte header";
    // The first byte is the record count. A count of 1 is below the accepted range of 2 to 251.
    QTest::newRow("count byte 1")
        << toQt(testbytes::rawFile(1, {{0, "0", "0", "0"}})) << cli::kExitFailed
        << "{file}: invalid: the record count (first byte) is 1; it must be 2 to 251";
    // The numbers fit 260-byte records after the 12-byte header: 12 + 3 × 260 = 792. On the same
    // layout, record 1 starts at byte 272, so its LevelCode at byte 276 is at offset 4, and its
    // experience at byte 340 is at offset 68.
    QTest::newRow("cut short") << workedExample("750").left(600) << cli::kExitFailed
                               << "{file}: invalid: the file is 600 bytes long, but its 3 "
                                  "records need 792 bytes";
    QTest::newRow("experience no number")
        << toQt(testbytes::rawFile(3,
                                   {{0, "0", "0", "0"}, {1, "1", "12x", "0"}, {2, "2", "0", "0"}}))
        << cli::kExitFailed
        << "{file}: invalid: record 1, second text column (experience) at byte 340: \"12x\" is "
           "not a number";
    // 40000 is above 32767, the largest value of the std::int16_t that LevelCode holds, as the
    // casts further down show.
    QTest::newRow("LevelCode out of range")
        << toQt(testbytes::rawFile(
               3, {{0, "0", "0", "0"}, {1, "40000", "5", "5"}, {2, "2", "0", "0"}}))
        << cli::kExitFailed
        << "{file}: invalid: record 1, first text column (LevelCode) at byte 276";
    // "<missing>": no file is written, and none may appear (readAll's word for a missing file).
    QTest::newRow("missing, the only file")
        << QByteArray("<missing>") << cli::kExitFailed << "{file}: unreadable: ";
}

// check reports on standard output even for an invalid file, and always leaves the file alone.
void TestExpDatCli::check() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    QFETCH(QString, line);
    // For the "<missing>" row, nothing is written, so check meets an absent file.
    if (bytes != "<missing>") {
        writeAll(path("Exp.dat"), bytes);
    }
    const CliRun result = run({"check", "{dir}/Exp.dat"});
    QCOMPARE(result.code, code);
    // Only a prefix is compared, since the unreadable and invalid lines go on with further detail.
    QVERIFY2(result.out.startsWith(line.replace("{file}", path("Exp.dat"))),
             qPrintable(result.out));
    // Exactly one line per file, with nothing on standard error in any case.
    QCOMPARE(result.out.count('\n'), 1);
    QVERIFY(result.err.isEmpty());
    // For the "<missing>" row, this also proves that check created no file.
    QVERIFY(untouched("Exp.dat", bytes));
}

// Each file gets its own line, in argument order. A missing or invalid file does not stop the
// files after it, but it makes the whole run exit with kExitFailed.
void TestExpDatCli::checkManyFiles() {
    writeAll(path("good.dat"), workedExample("750"));
    writeAll(path("bad.dat"), "short");
    const CliRun mixed = run({"check", "{dir}/good.dat", "{dir}/missing.dat", "{dir}/bad.dat"});
    QCOMPARE(mixed.code, cli::kExitFailed);
    const QStringList lines = mixed.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], path("good.dat") + ": valid, LevelMax 2");
    QVERIFY2(lines[1].startsWith(path("missing.dat") + ": unreadable: "), qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith(path("bad.dat") + ": invalid: "), qPrintable(lines[2]));

    // When every file is valid, the exit code is kExitOk.
    writeAll(path("also-good.dat"), toQt(testbytes::simpleFile(9)));
    QCOMPARE(run({"check", "{dir}/good.dat", "{dir}/also-good.dat"}).code, cli::kExitOk);
}

// --- scale ----------------------------------------------------------------

void TestExpDatCli::scaleTwiceWithIndexTwo() {
    writeAll(path("Exp.dat"), workedExample("1500"));

    const CliRun first = run({"scale", "--index", "2", "{dir}/Exp.dat"});
    QCOMPARE(first.code, cli::kExitOk);
    QCOMPARE(readAll(path("Exp.dat")), workedExample("750"));
    QCOMPARE(readAll(path("Exp.dat.sav")), workedExample("1500"));
    // The report names the index, the count of changed levels, each change, and where the old file
    // was kept.
    QCOMPARE(first.out, path("Exp.dat") +
                            ": index 2: 1 level changed: level 1: experience "
                            "1500 -> 750 (old file kept as " +
                            path("Exp.dat.sav") + ")\n");

    // The "--index=2" spelling must act the same as "--index 2".
    const CliRun second = run({"scale", "--index=2", "{dir}/Exp.dat"});
    QCOMPARE(second.code, cli::kExitOk);
    QCOMPARE(readAll(path("Exp.dat")), workedExample("375"));
    QCOMPARE(readAll(path("Exp.dat.sav")), workedExample("750"));
    // Nothing but the file and its backup is left in the folder.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), (QStringList{"Exp.dat", "Exp.dat.sav"}));
}

// Each row is an input file and a scale index. The expected bytes are computed from the library in
// the test slot.
void TestExpDatCli::scaleWritesWhatTheWindowSaves_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("index");

    QTest::newRow("untidy file, index 1 tidies it") << untidyFile() << 1;
    QTest::newRow("untidy file, index 3") << untidyFile() << 3;
    QTest::newRow("LevelMax 250, index 30") << toQt(testbytes::simpleFile(250)) << 30;
    QTest::newRow("LevelMax 1, index 7") << toQt(testbytes::simpleFile(1)) << 7;
}

// scale must write exactly what saveBytes produces from the loaded table, with the file's own
// LevelMax and the given index.
void TestExpDatCli::scaleWritesWhatTheWindowSaves() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, index);
    writeAll(path("Exp.dat"), bytes);
    // What the window's Save writes after loading this file and setting the index.
    const auto loaded = expdat::loadFile(path("Exp.dat").toStdString(), '.');
    QVERIFY(loaded.ok());
    const auto windowBytes = editor::saveBytes(
        loaded.value().table, std::to_string(loaded.value().levelMax), std::to_string(index), '.');
    QVERIFY(windowBytes.ok());

    const CliRun result = run({"scale", "--index", QString::number(index), "{dir}/Exp.dat"});
    QCOMPARE(result.code, cli::kExitOk);
    QCOMPARE(readAll(path("Exp.dat")), toQt(windowBytes.value()));
    // The backup is the input byte for byte, even for the untidy file that the scale rewrites in
    // tidy form.
    QCOMPARE(readAll(path("Exp.dat.sav")), bytes);
}

// broken.dat is cut to 700 of its 792 bytes, so it fails to load. The files before and after it
// must still be scaled.
void TestExpDatCli::scaleGoesOnPastAFailedFile() {
    writeAll(path("a.dat"), workedExample("1500"));
    writeAll(path("broken.dat"), workedExample("1500").left(700));
    writeAll(path("c.dat"), workedExample("64"));

    const CliRun result =
        run({"scale", "--index", "2", "{dir}/a.dat", "{dir}/broken.dat", "{dir}/c.dat"});
    QCOMPARE(result.code, cli::kExitFailed);
    QCOMPARE(readAll(path("a.dat")), workedExample("750"));
    // 64 at index 2 becomes 32, so the last file was processed after the failure.
    QCOMPARE(readAll(path("c.dat")), workedExample("32"));
    QVERIFY(untouched("broken.dat", workedExample("1500").left(700)));
    // One report line for each of the two files that succeeded. The failure goes to standard
    // error.
    QCOMPARE(result.out.count('\n'), 2);
    QVERIFY2(result.err.startsWith("expdat scale: cannot load " + path("broken.dat") +
                                   ": the file is 700 bytes long"),
             qPrintable(result.err));
}

// The index must be a whole number from 1 to 30. A comma is not accepted as a decimal separator
// either.
void TestExpDatCli::scaleRefusesBadIndex_data() {
    QTest::addColumn<QStringList>("indexArgs");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QStringList{} << "missing --index N";
    QTest::newRow("0") << QStringList{"--index", "0"} << "whole number from 1 to 30, not \"0\"";
    QTest::newRow("31") << QStringList{"--index", "31"} << "not \"31\"";
    QTest::newRow("fraction") << QStringList{"--index", "2.5"} << "not \"2.5\"";
    QTest::newRow("comma is no separator") << QStringList{"--index", "2,0"} << "not \"2,0\"";
    QTest::newRow("word") << QStringList{"--index", "two"} << "not \"two\"";
}

// A bad index is a usage error, and the file is neither changed nor backed up.
void TestExpDatCli::scaleRefusesBadIndex() {
    QFETCH(QStringList, indexArgs);
    QFETCH(QString, message);
    writeAll(path("Exp.dat"), workedExample("1500"));
    // The index arguments go between the command and the file. The "missing" row gives none at
    // all.
    const CliRun result = run(QStringList{"scale"} + indexArgs + QStringList{"{dir}/Exp.dat"});
    QCOMPARE(result.code, cli::kExitUsage);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY(untouched("Exp.dat", workedExample("1500")));
}

// --- set and levelmax -----------------------------------------------------

void TestExpDatCli::editThenShow_data() {
    // edit is the command to run. shown holds the expected rows, where an empty list marks the
    // LevelMax 250 row that the test slot checks by spot values.
    QTest::addColumn<QStringList>("edit");
    QTest::addColumn<QStringList>("shown"); // show --csv without its header

    // The file: levels 1 to 5, level i with LevelCode i and experience 100 * i.
    QTest::newRow("set one level")
        << QStringList{"set", "{dir}/Exp.dat", "2=250"}
        << QStringList{"1,1,100", "2,2,250", "3,3,300", "4,4,400", "5,5,final"};
    // 99.9 would give 99, but the later 1=12.5 replaces it and gives 12. -7.5 gives -8, so the
    // rounding is toward minus infinity, not toward zero.
    QTest::newRow("set rounds down, negatives too, last one wins")
        << QStringList{"set", "{dir}/Exp.dat", "1=99.9", "4=-7.5", "1=12.5"}
        << QStringList{"1,1,12", "2,2,200", "3,3,300", "4,4,-8", "5,5,final"};
    // 2.5e3 is read as 2500.
    QTest::newRow("set with an exponent")
        << QStringList{"set", "{dir}/Exp.dat", "3=2.5e3"}
        << QStringList{"1,1,100", "2,2,200", "3,3,2500", "4,4,400", "5,5,final"};
    // New levels carry what the load gave the records above level 4: its experience.
    QTest::newRow("raise LevelMax") << QStringList{"levelmax", "{dir}/Exp.dat", "7"}
                                    << QStringList{"1,1,100", "2,2,200", "3,3,300",  "4,4,400",
                                                   "5,5,400", "6,6,400", "7,7,final"};
    // Levels above 3 are dropped, and level 3 becomes the final level.
    QTest::newRow("lower LevelMax") << QStringList{"levelmax", "{dir}/Exp.dat", "3"}
                                    << QStringList{"1,1,100", "2,2,200", "3,3,final"};
    QTest::newRow("LevelMax 1") << QStringList{"levelmax", "{dir}/Exp.dat", "1"}
                                << QStringList{"1,1,final"};
    // The empty list selects the spot checks in editThenShow, since the row would hold 250
    // entries.
    QTest::newRow("LevelMax 250") << QStringList{"levelmax", "{dir}/Exp.dat", "250"}
                                  << QStringList{};
    // Setting the same LevelMax still succeeds and still writes a backup, because editThenShow
    // requires ".sav" to equal the original for every row.
    QTest::newRow("same LevelMax")
        << QStringList{"levelmax", "{dir}/Exp.dat", "5"}
        << QStringList{"1,1,100", "2,2,200", "3,3,300", "4,4,400", "5,5,final"};
}

// Every edit must succeed with nothing on standard error and a report starting with the file's
// path. The original must be kept as ".sav", and show --csv must then list the expected rows.
void TestExpDatCli::editThenShow() {
    QFETCH(QStringList, edit);
    QFETCH(QStringList, shown);
    const QByteArray original = toQt(testbytes::simpleFile(5));
    writeAll(path("Exp.dat"), original);

    const CliRun edited = run(edit);
    QCOMPARE(edited.code, cli::kExitOk);
    QVERIFY2(edited.err.isEmpty(), qPrintable(edited.err));
    QVERIFY(edited.out.startsWith(path("Exp.dat") + ": "));
    QCOMPARE(readAll(path("Exp.dat.sav")), original);

    const CliRun show = run({"show", "--csv", "{dir}/Exp.dat"});
    QCOMPARE(show.code, cli::kExitOk);
    QStringList rows = show.out.split('\n', Qt::SkipEmptyParts);
    // Drops the CSV header line before comparing.
    rows.removeFirst();
    if (shown.isEmpty()) { // LevelMax 250: 249 levels of 100 * i up to 400, then 400
        QCOMPARE(rows.size(), 250);
        QCOMPARE(rows[3], QString("4,4,400"));
        QCOMPARE(rows[248], QString("249,249,400"));
        QCOMPARE(rows[249], QString("250,250,final"));
    } else {
        QCOMPARE(rows, shown);
    }
}

// set goes through the window's own store, then the window's own Save bytes.
void TestExpDatCli::setWritesWhatTheWindowSaves() {
    writeAll(path("Exp.dat"), untidyFile());
    auto loaded = expdat::loadFile(path("Exp.dat").toStdString(), '.');
    QVERIFY(loaded.ok());
    LevelTable table = loaded.value().table;
    QVERIFY(editor::storeExperience(table, 2, "77.7", '.').ok()); // item 2 is level 3
    // LevelMax 6 and index 1 match what the untidy file loads as.
    const auto windowBytes = editor::saveBytes(table, "6", "1", '.');
    QVERIFY(windowBytes.ok());

    QCOMPARE(run({"set", "{dir}/Exp.dat", "3=77.7"}).code, cli::kExitOk);
    QCOMPARE(readAll(path("Exp.dat")), toQt(windowBytes.value()));
}

// kExitUsage marks an argument that is malformed on its own. kExitFailed marks one the file
// refuses, such as a level at or above the final level, or a file that cannot be read.
void TestExpDatCli::editRefusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("the final level")
        << QStringList{"set", "{dir}/Exp.dat", "5=10"} << cli::kExitFailed
        << "level 5 is the final level (LevelMax 5)";
    // The valid 2=10 comes before the bad 9=10, yet nothing is written, so the edits succeed or
    // fail together.
    QTest::newRow("above the final level, after a good edit")
        << QStringList{"set", "{dir}/Exp.dat", "2=10", "9=10"} << cli::kExitFailed
        << "level 9 lies above the final level";
    QTest::newRow("level 0") << QStringList{"set", "{dir}/Exp.dat", "0=10"} << cli::kExitUsage
                             << "the level \"0\" is not a whole number from 1 to 250";
    QTest::newRow("no equals sign")
        << QStringList{"set", "{dir}/Exp.dat", "2"} << cli::kExitUsage << "\"2\" is not LEVEL=XP";
    // "1,5" is refused because only "." is taken as the decimal separator.
    QTest::newRow("experience no number")
        << QStringList{"set", "{dir}/Exp.dat", "2=1,5"} << cli::kExitUsage
        << "the experience \"1,5\" is not a number";
    QTest::newRow("empty experience") << QStringList{"set", "{dir}/Exp.dat", "2="}
                                      << cli::kExitUsage << "the experience \"\" is not a number";
    // 1e309 is beyond the largest double, so it is refused as too large rather than as not a
    // number.
    QTest::newRow("experience too large")
        << QStringList{"set", "{dir}/Exp.dat", "2=1e309"} << cli::kExitUsage
        << "the experience \"1e309\" is a number too large";
    // A 90000-byte value is shown as its first 30 and last 30 characters around an ellipsis, with
    // its length in bytes. This keeps the message under the 1000-character limit that editRefusals
    // checks.
    QTest::newRow("a long experience cut in the middle")
        << QStringList{"set", "{dir}/Exp.dat", "2=" + QString(90000, 'x')} << cli::kExitUsage
        << "the experience \"" + QString(30, 'x') + "\u2026" + QString(30, 'x') +
               "\" (90000 bytes) is not a number";
    // Level 250 is the final level at the highest LevelMax: no advice to raise it.
    QTest::newRow("level 250") << QStringList{"set", "{dir}/Exp.dat", "250=3"} << cli::kExitFailed
                               << "level 250 carries no experience at any LevelMax: it is the "
                                  "final level when LevelMax is 250, the highest";
    QTest::newRow("missing file") << QStringList{"set", "{dir}/none.dat", "2=10"}
                                  << cli::kExitFailed << "cannot read";
    // levelmax takes a whole number from 1 to 250. Zero, 251, negatives and fractions are each
    // refused as a usage error.
    QTest::newRow("LevelMax 0") << QStringList{"levelmax", "{dir}/Exp.dat", "0"} << cli::kExitUsage
                                << "from 1 to 250, not \"0\"";
    QTest::newRow("LevelMax 251") << QStringList{"levelmax", "{dir}/Exp.dat", "251"}
                                  << cli::kExitUsage << "not \"251\"";
    QTest::newRow("LevelMax negative")
        << QStringList{"levelmax", "{dir}/Exp.dat", "-3"} << cli::kExitUsage << "not \"-3\"";
    QTest::newRow("LevelMax fraction")
        << QStringList{"levelmax", "{dir}/Exp.dat", "7.5"} << cli::kExitUsage << "not \"7.5\"";
}

// Each row starts from the five-level file and must leave it untouched, with no backup and nothing
// on standard output.
void TestExpDatCli::editRefusals() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    const QByteArray original = toQt(testbytes::simpleFile(5));
    writeAll(path("Exp.dat"), original);
    const CliRun result = run(args);
    QCOMPARE(result.code, code);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // Never advice that would be refused in turn, nor a long value echoed whole.
    QVERIFY2(result.err.size() < 1000 && !result.err.contains(" 251\""), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
    QVERIFY(untouched("Exp.dat", original));
}

// --- export and import ----------------------------------------------------

void TestExpDatCli::exportImportSameBytes_data() {
    // bytes is the file. savedByTheWindow says whether saveBytes on its loaded table reproduces it
    // exactly.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("savedByTheWindow");
    // Files as the window's Save writes them after a load: the final level's
    // LevelCode is its own number, as the load sets it.
    const auto saved = [](int levelMax, double scale) {
        LevelTable table{};
        for (int i = 1; i <= levelMax; ++i) {
            table[static_cast<std::size_t>(i)].LevelCode = static_cast<std::int16_t>(i * 3 - 40);
            table[static_cast<std::size_t>(i)].Xp = scale * i * i - 5;
        }
        // Overwrites the final level's LevelCode with its own number, as the load sets it.
        table[static_cast<std::size_t>(levelMax)].LevelCode = static_cast<std::int16_t>(levelMax);
        const auto bytes = expdat::encodeFile(table, levelMax, 1, '.');
        return bytes.ok() ? toQt(bytes.value()) : QByteArray();
    };
    QTest::newRow("worked example") << workedExample("750") << true;
    QTest::newRow("LevelMax 1") << saved(1, 10) << true;
    QTest::newRow("LevelMax 60, negative LevelCodes") << saved(60, 1234.5) << true;
    // Level 250 reaches 4.1e13 × 62500 ≈ 2.56e18, large enough to be written in exponent form.
    QTest::newRow("LevelMax 250, experience in exponent form") << saved(250, 4.1e13) << true;
    QTest::newRow("untidy file") << untidyFile() << false;
}

// Exports Exp.dat to CSV, then imports that CSV into Other.dat. Other.dat must come out equal to
// the window's Save of Exp.dat.
void TestExpDatCli::exportImportSameBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, savedByTheWindow);
    QVERIFY(!bytes.isEmpty());
    writeAll(path("Exp.dat"), bytes);
    writeAll(path("Other.dat"), workedExample("1"));
    const auto loaded = expdat::loadFile(path("Exp.dat").toStdString(), '.');
    QVERIFY(loaded.ok());
    const auto windowBytes =
        editor::saveBytes(loaded.value().table, std::to_string(loaded.value().levelMax), "1", '.');
    QVERIFY(windowBytes.ok());
    // The untidy file does not survive a load and save unchanged, so only the other rows check
    // this.
    if (savedByTheWindow) {
        QCOMPARE(toQt(windowBytes.value()), bytes);
    }

    const CliRun exported = run({"export", "{dir}/Exp.dat", "--csv", "{dir}/levels.csv"});
    QCOMPARE(exported.code, cli::kExitOk);
    QVERIFY(readAll(path("levels.csv")).startsWith("level,LevelCode,experience\n"));

    // Importing into a different file shows that the CSV alone carries the levels, LevelMax
    // included.
    const CliRun imported = run({"import", "{dir}/Other.dat", "--csv", "{dir}/levels.csv"});
    QCOMPARE(imported.code, cli::kExitOk);
    QVERIFY2(imported.err.isEmpty(), qPrintable(imported.err));
    QCOMPARE(readAll(path("Other.dat")), toQt(windowBytes.value()));
    // The import keeps Other.dat's previous content as its backup.
    QCOMPARE(readAll(path("Other.dat.sav")), workedExample("1"));
}

// "-" as the CSV target sends the CSV to standard output, and no file named "-" is created.
void TestExpDatCli::exportToStandardOutput() {
    writeAll(path("Exp.dat"), untidyFile());
    const CliRun result = run({"export", "{dir}/Exp.dat", "--csv", "-"});
    QCOMPARE(result.code, cli::kExitOk);
    // The same values as show --csv prints for this file.
    QCOMPARE(result.out, QString("level,LevelCode,experience\n1,1,1500\n2,2,99\n3,3,-3\n4,40,-3\n"
                                 "5,5,1E+15\n6,6,final\n"));
    QVERIFY(!QFile::exists(path("-")));
}

// An Exp.dat whose name ends in .csv, or reached through "..", is never replaced by its export.
void TestExpDatCli::exportNeverReplacesItsSource() {
    QVERIFY(QDir(dir_->path()).mkdir("sub"));
    writeAll(path("Exp.csv"), workedExample("750"));
    // Both spellings name the same file. Each must be refused as a usage error, with the source
    // unchanged.
    for (const QString& target : {QString("{dir}/Exp.csv"), QString("{dir}/sub/../Exp.csv")}) {
        const CliRun result = run({"export", "{dir}/Exp.csv", "--csv", target});
        QCOMPARE(result.code, cli::kExitUsage);
        QVERIFY2(result.err.contains("would replace"), qPrintable(result.err));
        QCOMPARE(readAll(path("Exp.csv")), workedExample("750"));
    }
}

void TestExpDatCli::exportNeverReplacesATable_data() {
    QTest::addColumn<QString>("target");  // under the fixture folder
    QTest::addColumn<QByteArray>("held"); // what it holds before; empty: nothing there
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // empty: the export replaces it

    // The expected message includes the LevelMax of the table found and tells the user to choose
    // another name.
    QTest::newRow("another server's Exp.dat")
        << "eu2/Exp.dat" << workedExample("99") << cli::kExitUsage
        << "{dir}/eu2/Exp.dat holds an Exp.dat table (LevelMax 2), which an export never "
           "replaces; name another CSV file";
    QTest::newRow("a backup") << "eu2/Exp.dat.sav" << workedExample("98") << cli::kExitUsage
                              << "holds an Exp.dat table";
    // A file inside an "Exp.dat.history" folder is protected just like a live table.
    QTest::newRow("a kept version") << "eu2/Exp.dat.history/000001.dat" << workedExample("97")
                                    << cli::kExitUsage << "holds an Exp.dat table";
    QTest::newRow("an untidy table named .csv")
        << "table.csv" << untidyFile() << cli::kExitUsage << "holds an Exp.dat table (LevelMax 6)";
    // A folder cannot be inspected, so the export fails with kExitFailed rather than kExitUsage.
    QTest::newRow("a folder") << "folder.csv" << QByteArray("<folder>") << cli::kExitFailed
                              << "cannot tell whether {dir}/folder.csv holds an Exp.dat table";
    // A CSV from an earlier export, or any file that is not a table, is replaced.
    QTest::newRow("an earlier export")
        << "levels.csv" << QByteArray("level,LevelCode\n1,1,5\n") << cli::kExitOk << "";
    QTest::newRow("a file that holds no table")
        << "notes.txt" << QByteArray("not a table") << cli::kExitOk << "";
    QTest::newRow("nothing there yet") << "new.csv" << QByteArray() << cli::kExitOk << "";
}

// An export's CSV text never takes the place of a table: the table would
// then exist nowhere.
void TestExpDatCli::exportNeverReplacesATable() {
    QFETCH(QString, target);
    QFETCH(QByteArray, held);
    QFETCH(int, code);
    QFETCH(QString, message);
    writeAll(path("Exp.dat"), workedExample("750"));
    // Creates eu2 and its history folder for every row, so the targets under eu2 can be written.
    QVERIFY(QDir(dir_->path()).mkpath("eu2/Exp.dat.history"));
    // "<folder>" is a sentinel: it creates a folder at the target instead of writing bytes.
    if (held == "<folder>") {
        QVERIFY(QDir(dir_->path()).mkdir(target));
    } else if (!held.isEmpty()) {
        writeAll(path(target), held);
    }
    const CliRun result = run({"export", "{dir}/Exp.dat", "--csv", "{dir}/" + target});
    QCOMPARE(result.code, code);
    // An empty message means the export must succeed and the target must start with the CSV header
    // and level 1's row.
    if (message.isEmpty()) {
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        QVERIFY(readAll(path(target)).startsWith("level,LevelCode,experience\n1,1,750\n"));
        return;
    }
    QVERIFY2(result.err.contains(message.replace("{dir}", dir_->path())), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
    // A folder cannot be read back, so the content check covers only the rows that hold files.
    if (held != "<folder>") {
        QCOMPARE(readAll(path(target)), held);
    }

    // Nor through a symbolic link to it.
    if (code == cli::kExitUsage) {
        // For refused targets, the export is run again through a symbolic link. It must be
        // refused, leave the target's bytes alone, and leave the link in place, still pointing at
        // the target.
        QVERIFY(QFile::link(path(target), path("link.csv")));
        const CliRun linked = run({"export", "{dir}/Exp.dat", "--csv", "{dir}/link.csv"});
        QCOMPARE(linked.code, cli::kExitUsage);
        QCOMPARE(readAll(path(target)), held);
        QCOMPARE(QFileInfo(path("link.csv")).symLinkTarget(), path(target));
    }
}

// An export that cannot be written whole (here: a file size limit) leaves
// the CSV it would replace as it was.
void TestExpDatCli::failedExportLeavesItsTarget() {
    writeAll(path("Exp.dat"), toQt(testbytes::simpleFile(250)));
    const QByteArray earlier("level,LevelCode,experience\n1,1,5\n2,2,final\n");
    writeAll(path("levels.csv"), earlier);
    // Reads the current file-size limits so they can be restored right after the run.
    rlimit limit{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
    const rlimit saved = limit;
    // Only the soft limit is lowered. It stays under the hard limit, so setrlimit is allowed.
    limit.rlim_cur = 1000; // the export of 250 levels is about 3 kB
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    const CliRun result = run({"export", "{dir}/Exp.dat", "--csv", "{dir}/levels.csv"});
    // The limit and the signal setting are restored before any check, so a failing QCOMPARE cannot
    // leave them in force for later tests.
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &saved) == 0);
    std::signal(SIGXFSZ, previous);
    QCOMPARE(result.code, cli::kExitFailed);
    QVERIFY2(result.err.startsWith("expdat export: cannot write " + path("levels.csv") + ": "),
             qPrintable(result.err));
    QCOMPARE(readAll(path("levels.csv")), earlier);
    // No temporary file from the failed export is left in the folder.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), (QStringList{"Exp.dat", "levels.csv"}));
}

// An export replaces a CSV as a save replaces Exp.dat: owner, group and
// mode kept; a new one gets what the umask leaves; a damaged table is never
// replaced; what a killed export left is cleared.
void TestExpDatCli::exportKeepsWhatItReplaces() {
    writeAll(path("Exp.dat"), workedExample("750"));
    // Returns the permission bits and the owner's user id. The result of stat is not checked, so a
    // missing file reads as zeros.
    const auto modeOf = [](const QString& file) {
        struct stat info {};
        ::stat(QFile::encodeName(file), &info);
        return std::pair{info.st_mode & 07777, info.st_uid};
    };
    // A new file gets mode 0666 masked by the umask: 0666 & ~022 = 0644, and 0666 & ~077 = 0600.
    for (const auto& [mask, made] : {std::pair{022, 0644}, std::pair{077, 0600}}) {
        // umask changes the whole process, so the old mask is restored straight after the run.
        const mode_t previous = ::umask(static_cast<mode_t>(mask));
        const CliRun fresh = run({"export", "{dir}/Exp.dat", "--csv", "{dir}/new.csv"});
        ::umask(previous);
        QCOMPARE(fresh.code, cli::kExitOk);
        QCOMPARE(modeOf(path("new.csv")).first, mode_t(made));
        QVERIFY(QFile::remove(path("new.csv")));
    }
    writeAll(path("theirs.csv"), "level,LevelCode,experience\n");
    QCOMPARE(::chmod(QFile::encodeName(path("theirs.csv")), 0600), 0);
    // Only root can give the file another owner. Otherwise, the owner checked is the effective
    // user.
    const bool root = ::geteuid() == 0;
    if (root) {
        QCOMPARE(::chown(QFile::encodeName(path("theirs.csv")), 2001, 2001), 0);
    }
    // A leftover with the temporary-file naming pattern next to the target must be removed by the
    // export.
    writeAll(path("theirs.csv.lxe-tmp-uAbc12"), "left by a killed export");
    const CliRun replaced = run({"export", "{dir}/Exp.dat", "--csv", "{dir}/theirs.csv"});
    QVERIFY2(replaced.code == cli::kExitOk, qPrintable(replaced.err));
    QCOMPARE(modeOf(path("theirs.csv")),
             (std::pair{mode_t(0600), root ? uid_t(2001) : ::geteuid()}));
    QVERIFY(!QFile::exists(path("theirs.csv.lxe-tmp-uAbc12")));
    // A table cut short: its header is still a table's.
    const QByteArray damaged = workedExample("750").left(300);
    writeAll(path("damaged.csv"), damaged);
    // The file is cut to 300 bytes, which keeps the 12-byte header, so it is still refused as a
    // table.
    const CliRun refused = run({"export", "{dir}/Exp.dat", "--csv", "{dir}/damaged.csv"});
    QCOMPARE(refused.code, cli::kExitUsage);
    QVERIFY2(refused.err.contains("starts with an Exp.dat table's header"),
             qPrintable(refused.err));
    QCOMPARE(readAll(path("damaged.csv")), damaged);
}

// A server folder deeper than PATH_MAX: its history is read through the
// folders one resolution holds, never by a path the system cannot take.
void TestExpDatCli::historyBeyondPathMax() {
    // Nests 200-character folders until the path is at least 4200 characters, beyond Linux's
    // PATH_MAX of 4096. mkdirat and openat work relative to the current descriptor, so no call
    // ever receives the full path.
    const QString name(200, 'd');
    int folder = ::open(QFile::encodeName(dir_->path()), O_RDONLY | O_DIRECTORY);
    QVERIFY(folder >= 0);
    QString deep = dir_->path();
    while (deep.size() < 4200) {
        QCOMPARE(::mkdirat(folder, QFile::encodeName(name), 0755), 0);
        const int inner = ::openat(folder, QFile::encodeName(name), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = inner;
        QVERIFY(folder >= 0);
        deep += "/" + name;
    }
    // Writes a file relative to the deepest folder's descriptor. QVERIFY and QCOMPARE in the
    // lambda return only from the lambda, not from the test.
    const auto put = [&](const char* file, const QByteArray& bytes) {
        const int fd = ::openat(folder, file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())),
                 static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    };
    put("Exp.dat", workedExample("750"));
    QCOMPARE(::mkdirat(folder, "Exp.dat.history", 0755), 0);
    // History version 1 holds experience 100, and the live file holds 750.
    put("Exp.dat.history/000001.dat", workedExample("100"));
    ::close(folder);

    // history, diff with FILE@N, and restore are each given the full deep path, and must all work.
    const CliRun listed = run({"history", deep + "/Exp.dat"});
    QVERIFY2(listed.code == cli::kExitOk && listed.out.startsWith("1  ") &&
                 !listed.out.contains("too long"),
             qPrintable(listed.out + listed.err));
    // The two versions differ, so diff exits with kExitFailed.
    const CliRun compared = run({"diff", deep + "/Exp.dat@1", deep + "/Exp.dat"});
    QVERIFY2(compared.code == cli::kExitFailed &&
                 compared.out.contains("level 1: experience 100 -> 750"),
             qPrintable(compared.out + compared.err));
    const CliRun restored = run({"restore", deep + "/Exp.dat", "1"});
    QVERIFY2(restored.code == cli::kExitOk, qPrintable(restored.err));
    // rm walks the tree by descriptors, where QTemporaryDir's removal cannot.
    QCOMPARE(QProcess::execute("rm", {"-rf", dir_->filePath(name)}), 0);
}

// Every version history lists, restore and FILE@N take: one unsigned
// number from the name to the report, however large.
void TestExpDatCli::largeVersionNumbers() {
    writeAll(path("Exp.dat"), workedExample("750"));
    QVERIFY(QDir(dir_->path()).mkdir("Exp.dat.history"));
    // 1000000001 is above the 32-bit signed range. 18446744073709551609 is 2^64 − 7, which still
    // fits in an unsigned 64-bit number.
    writeAll(path("Exp.dat.history/1000000001.dat"), workedExample("100"));
    writeAll(path("Exp.dat.history/18446744073709551609.dat"), workedExample("200"));
    const CliRun listed = run({"history", "--json", "{dir}/Exp.dat"});
    QCOMPARE(listed.code, cli::kExitOk);
    // The JSON listing must print both numbers as written, with no rounding and no wrap-around.
    QVERIFY2(listed.out.contains("\"version\":1000000001,") &&
                 listed.out.contains("\"version\":18446744073709551609,"),
             qPrintable(listed.out));
    // "FILE@N" names history version N of FILE.
    const CliRun compared = run({"diff", "{dir}/Exp.dat@18446744073709551609", "{dir}/Exp.dat"});
    QCOMPARE(compared.code, cli::kExitFailed); // they differ
    QVERIFY2(compared.out.contains("level 1: experience 200 -> 750"), qPrintable(compared.out));
    // restore puts the content of version 1000000001, with experience 100, back as Exp.dat.
    const CliRun restored = run({"restore", "{dir}/Exp.dat", "1000000001"});
    QVERIFY2(restored.code == cli::kExitOk, qPrintable(restored.err));
    QCOMPARE(readAll(path("Exp.dat")), workedExample("100"));
    // A file that is not there has no history.
    const CliRun missing = run({"history", "{dir}/none.dat"});
    QCOMPARE(missing.code, cli::kExitFailed);
    QVERIFY2(missing.err.contains("cannot read " + path("none.dat") + ": No such file"),
             qPrintable(missing.err));
    // What is no serial stays a usage of its own.
    for (const char* word : {"+5", "1e3", "18446744073709551616", "0"}) {
        const CliRun refused = run({"restore", "{dir}/Exp.dat", word});
        QCOMPARE(refused.code, cli::kExitFailed);
        QVERIFY2(refused.err.contains("is no version number"), qPrintable(refused.err));
    }
}

// The CSV has a UTF-8 byte-order mark, CRLF line ends, other header words, a quoted number, an
// empty row, and trailing empty fields, and the import accepts all of them.
void TestExpDatCli::importReplacesAnUnloadableFile() {
    writeAll(path("Exp.dat"), "not an Exp.dat");
    writeAll(path("in.csv"), "\xEF\xBB\xBFLevel,Code,XP\r\n1,1,\"1500\"\r\n,,\r\n2,2,final,,\r\n");
    // Only when asked: a file that does not load may be anything.
    const CliRun refused = run({"import", "{dir}/Exp.dat", "--csv", "{dir}/in.csv"});
    QCOMPARE(refused.code, cli::kExitFailed);
    QVERIFY2(refused.err.contains("give --replace-broken"), qPrintable(refused.err));
    QCOMPARE(readAll(path("Exp.dat")), QByteArray("not an Exp.dat"));
    QVERIFY(!QFile::exists(path("Exp.dat.sav")));
    // With --replace-broken, the import writes the table and keeps the unloadable bytes as ".sav".
    const CliRun result =
        run({"import", "{dir}/Exp.dat", "--csv", "{dir}/in.csv", "--replace-broken"});
    QCOMPARE(result.code, cli::kExitOk);
    // The imported levels encode to the same bytes as the two-level file with 1500.
    QCOMPARE(readAll(path("Exp.dat")), workedExample("1500"));
    QCOMPARE(readAll(path("Exp.dat.sav")), QByteArray("not an Exp.dat"));
    QVERIFY2(result.out.contains("did not load before"), qPrintable(result.out));
}

// Each row is a bad CSV and the message that points to its first faulty line.
void TestExpDatCli::importRefusesBadRows_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");

    QTest::newRow("gap") << QByteArray("level,LevelCode,experience\n1,1,10\n3,3,30\n4,4,final\n")
                         << "in.csv, line 3: level 3 where level 2 was expected";
    QTest::newRow("level no number")
        << QByteArray("1,1,10\nII,2,final\n") << "in.csv, line 2: level \"II\" is not a number";
    QTest::newRow("experience no number") << QByteArray("1,1,10\n2,2,1 000\n3,3,final\n")
                                          << "in.csv, line 2: experience \"1 000\" is not a number";
    // 32768 is one above the largest 16-bit signed LevelCode.
    QTest::newRow("LevelCode above range") << QByteArray("1,32768,10\n2,2,final\n")
                                           << "in.csv, line 1: LevelCode 32768 is not a whole";
    QTest::newRow("LevelCode fraction")
        << QByteArray("1,1.5,10\n2,2,final\n") << "in.csv, line 1: LevelCode 1.5 is not a whole";
    QTest::newRow("final too early")
        << QByteArray("1,1,final\n2,2,final\n") << "in.csv, line 1: level 1 is marked final";
    QTest::newRow("missing field")
        << QByteArray("1,1\n2,2,final\n") << "in.csv, line 1: expected 3 fields";
    QTest::newRow("extra field") << QByteArray("1,1,10,11\n2,2,final\n")
                                 << "in.csv, line 1: expected 3 fields";
    // Only the first faulty row is reported.
    QTest::newRow("first bad row wins")
        << QByteArray("1,1,x\n2,2,y\n3,3,final\n") << "in.csv, line 1: experience \"x\"";
    // A last row that is not marked final is reported as the file being cut short.
    QTest::newRow("the last row not final: cut short")
        << QByteArray("level,LevelCode,experience\n1,1,10\n2,2,20\n")
        << "in.csv, line 3: the last row, level 2, gives the experience \"20\"";
    QTest::newRow("the last row cut mid-line")
        << QByteArray("1,1,10\n2,2,20\n3,3") << "in.csv, line 3: expected 3 fields";
    QTest::newRow("no rows") << QByteArray("level,LevelCode,experience\n\n")
                             << "in.csv, no level rows";
    QByteArray tooMany;
    for (int i = 1; i <= 251; ++i) {
        tooMany += QByteArray::number(i) + "," + QByteArray::number(i) + ",5\n";
    }
    QTest::newRow("251 levels") << tooMany << "in.csv, line 251: level 251 is one too many";
}

// Every bad CSV must fail, say "Nothing was written", and leave Exp.dat with no backup.
void TestExpDatCli::importRefusesBadRows() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    writeAll(path("Exp.dat"), workedExample("750"));
    writeAll(path("in.csv"), csv);
    const CliRun result = run({"import", "{dir}/Exp.dat", "--csv", "{dir}/in.csv"});
    QCOMPARE(result.code, cli::kExitFailed);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY(result.err.contains("Nothing was written"));
    QVERIFY(untouched("Exp.dat", workedExample("750")));
}

// --- diff -----------------------------------------------------------------

void TestExpDatCli::diff_data() {
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines");

    using testbytes::RawRecord;
    // Equal levels exit with kExitOk, and different levels exit with kExitFailed.
    QTest::newRow("same file") << workedExample("750") << workedExample("750") << cli::kExitOk
                               << QStringList{"{a} and {b} hold the same levels (LevelMax 2)"};
    // The load reads neither the fourth column nor the padding, and shows
    // 750.2 as 750: the levels are equal, and the line says the bytes are not.
    QTest::newRow("different bytes, same levels")
        << workedExample("750")
        << toQt(testbytes::rawFile(3, {RawRecord{0, "0", "0", "0"},
                                       RawRecord{1, "1", "750.2", "9", "x"},
                                       RawRecord{2, "2", "0", "0"}}))
        << cli::kExitOk
        << QStringList{"{a} and {b} hold the same levels (LevelMax 2) in different bytes (the "
                       "first difference at byte 339; 792 and 792 bytes)"};
    // The first difference is at byte 792, the first byte past the shorter file.
    QTest::newRow("same levels, one file longer")
        << workedExample("750") << workedExample("750") + QByteArray("junk") << cli::kExitOk
        << QStringList{"{a} and {b} hold the same levels (LevelMax 2) in different bytes (the "
                       "first difference at byte 792; 792 and 796 bytes)"};
    // Differences print "---" and "+++" lines naming the files, then one line per changed level.
    QTest::newRow("experience") << workedExample("1500") << workedExample("750") << cli::kExitFailed
                                << QStringList{"--- {a}", "+++ {b}",
                                               "level 1: experience 1500 -> 750"};
    QTest::newRow("LevelCode and experience")
        << workedExample("750")
        << toQt(testbytes::rawFile(3, {RawRecord{0, "0", "0", "0"}, RawRecord{1, "9", "5", "5"},
                                       RawRecord{2, "2", "0", "0"}}))
        << cli::kExitFailed
        << QStringList{"--- {a}", "+++ {b}", "level 1: LevelCode 1 -> 9, experience 750 -> 5"};
    // A LevelMax change is listed first. Level 2 goes from final to 200, and levels that exist
    // only in b are shown as coming from "absent".
    QTest::newRow("LevelMax") << toQt(testbytes::simpleFile(2)) << toQt(testbytes::simpleFile(4))
                              << cli::kExitFailed
                              << QStringList{"--- {a}",
                                             "+++ {b}",
                                             "LevelMax: 2 -> 4",
                                             "level 2: experience final -> 200",
                                             "level 3: absent -> LevelCode 3, experience 300",
                                             "level 4: absent -> LevelCode 4, experience final"};
}

// Runs diff twice: once to check the listed lines, and once with -q.
void TestExpDatCli::diff() {
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    writeAll(path("a.dat"), a);
    writeAll(path("b.dat"), b);

    const CliRun result = run({"diff", "{dir}/a.dat", "{dir}/b.dat"});
    QCOMPARE(result.code, code);
    QStringList expected;
    for (QString line : lines) {
        // Replaces the placeholders in a copy, since the loop variable is taken by value.
        expected << line.replace("{a}", path("a.dat")).replace("{b}", path("b.dat"));
    }
    QCOMPARE(result.out.split('\n', Qt::SkipEmptyParts), expected);
    QVERIFY(result.err.isEmpty());

    // -q prints nothing but keeps the same exit code.
    const CliRun quiet = run({"diff", "-q", "{dir}/a.dat", "{dir}/b.dat"});
    QCOMPARE(quiet.code, code);
    QVERIFY(quiet.out.isEmpty());
}

// A file that does not load makes diff exit with kExitUsage, unlike a difference between files,
// which gives kExitFailed.
void TestExpDatCli::diffCannotLoad() {
    writeAll(path("a.dat"), workedExample("750"));
    writeAll(path("b.dat"), "bad");
    const CliRun result = run({"diff", "{dir}/a.dat", "{dir}/b.dat"});
    QCOMPARE(result.code, cli::kExitUsage);
    QVERIFY(result.out.isEmpty());
    QVERIFY2(result.err.startsWith("expdat diff: cannot load " + path("b.dat")),
             qPrintable(result.err));
}

// Creates a main function with a QCoreApplication and no GUI. The moc include is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestExpDatCli)
#include "tst_expdatcli.moc"
