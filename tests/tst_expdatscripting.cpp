// expdat as scripts and configuration management drive it: --dry-run, the
// JSON report, --exit-code, --quiet, "-" for standard input, apply's one
// save of a declared table, and names that are not UTF-8.

#include "expdatcli.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <unistd.h>

using namespace lxe;

using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

namespace {

// Holds the exit status and both output streams of one in-process call of cli::run; code stays -1
// until the call returns.
struct Run {
    int code = -1;
    std::string out;
    std::string err;
    QString outText() const { return QString::fromStdString(out); }
    QString errText() const { return QString::fromStdString(err); }
};

// Runs the command line in this process with `input` as standard input.
Run runCli(const std::vector<std::string>& argv, const QByteArray& input = {}) {
    // The input goes in as one string, so a command that reads "-" sees exactly these bytes and
    // then the end of input.
    std::istringstream in(input.toStdString());
    std::ostringstream out;
    std::ostringstream err;
    Run result;
    // cli::run writes to the given streams instead of the process's own, so both outputs are
    // captured in full without starting a child process.
    result.code = cli::run(argv, in, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// toStdString gives UTF-8, so a name that is not UTF-8 cannot pass through here;
// namesThatAreNotUtf8 calls the std::string overload directly for that reason.
Run runCli(const QStringList& args, const QByteArray& input = {}) {
    std::vector<std::string> argv;
    for (const QString& arg : args) {
        argv.push_back(arg.toStdString());
    }
    return runCli(argv, input);
}

// On text that is not one JSON object, this warns with the text and returns an empty object, so
// the callers' key comparisons fail on missing values instead of crashing.
QJsonObject parsedJson(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning("not a JSON object (%s): %s", qPrintable(error.errorString()), text.c_str());
        return {};
    }
    return document.object();
}

// Every file under a folder with its bytes: what a run that writes nothing leaves alone.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    // Hidden files and subfolders are included, so a file a run writes anywhere under the folder
    // shows up in the comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The lock file is left out of every snapshot, so comparisons ignore it and restoreFolder
        // never removes it.
        if (it.fileName() != QLatin1String(testfiles::kLockFileName)) {
            files.insert(path, readAll(path));
        }
    }
    return files;
}

// Puts the folder back as the snapshot had it: its files' bytes, and no other file.
void restoreFolder(const QString& folder, const QMap<QString, QByteArray>& files) {
    // First removes each file that is there now but not in the snapshot, such as a new ".sav",
    // then rewrites every snapshot file with its old bytes; snapshot() skips the lock file, so it
    // survives.
    for (const QString& name : snapshot(folder).keys()) {
        if (!files.contains(name)) {
            QFile::remove(name);
        }
    }
    for (const auto& [name, bytes] : files.asKeyValueRange()) {
        writeAll(name, bytes);
    }
}

// Levels 1 to 4 with experience 100 * i, LevelMax 5, as the window saves it.
QByteArray fiveLevels() {
    return toQt(testbytes::simpleFile(5));
}

// The last row marks level 4 with "final"; sizeof kCsv counts the terminating NUL, which
// standardInputBound subtracts to get the text's length.
constexpr char kCsv[] = "level,LevelCode,experience\n1,1,1000\n2,2,2000\n3,3,3000\n4,4,final\n";

} // namespace

class TestExpDatScripting : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before each test function and each of its data rows, so every row starts
    // in a fresh folder holding only these three files.
    void init();

    void dryRunWritesNothing_data();
    void dryRunWritesNothing();
    void dryRunRefusesWhatTheSaveRefuses_data();
    void dryRunRefusesWhatTheSaveRefuses();

    void exitCode_data();
    void exitCode();

    void jsonReportOfTwoFiles();
    void jsonErrorParts_data();
    void jsonErrorParts();
    void checkJson();
    void everyJsonReportIsOneLineWithNumbers_data();
    void everyJsonReportIsOneLineWithNumbers();

    void quietSilencesOutputNotErrors_data();
    void quietSilencesOutputNotErrors();

    void standardInput_data();
    void standardInput();
    void standardInputBound();

    void applyIsIdempotent_data();
    void applyIsIdempotent();
    void applyWritesWhatTheStepsWrite();
    void applyRefusals_data();
    void applyRefusals();
    void applyRefusesACsvCutShort_data();
    void applyRefusesACsvCutShort();

    void operandsThatLookLikeOptions_data();
    void operandsThatLookLikeOptions();
    void namesThatAreNotUtf8();
    void namesCannotForgeReports_data();
    void namesCannotForgeReports();
    void scaleOfOneFileNamedTwice();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    // Rows are built before the folder exists, so they name it as "{dir}"; this puts in the real
    // path at run time.
    QStringList expanded(QStringList args) const;
    Run run(const QStringList& args, const QByteArray& input = {}) const {
        return runCli(expanded(args), input);
    }
    // Replaced by each init; destroying the old QTemporaryDir deletes the previous folder together
    // with everything a test left in it.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestExpDatScripting::init() {
    // Assigning a new QTemporaryDir destroys the previous one, which removes its folder, so no
    // backup or history carries over between rows.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    writeAll(path("Exp.dat"), fiveLevels());
    writeAll(path("in.csv"), kCsv);
    // copy.dat holds an Exp.dat's bytes; rows use it as a second file to edit, and also as a CSV
    // operand that is not a CSV at all.
    writeAll(path("copy.dat"), fiveLevels());
}

QStringList TestExpDatScripting::expanded(QStringList args) const {
    for (QString& arg : args) {
        arg.replace(QStringLiteral("{dir}"), dir_->path());
    }
    return args;
}

// --- --dry-run ---------------------------------------------------------------

void TestExpDatScripting::dryRunWritesNothing_data() {
    // Every row changes Exp.dat from the state the test body sets up; the body appends --dry-run,
    // -n and --json itself.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("scale") << QStringList{"scale", "--index", "3", "{dir}/Exp.dat"};
    QTest::newRow("set") << QStringList{"set", "{dir}/Exp.dat", "2=250", "4=-1"};
    QTest::newRow("levelmax") << QStringList{"levelmax", "{dir}/Exp.dat", "7"};
    QTest::newRow("import") << QStringList{"import", "{dir}/Exp.dat", "--csv", "{dir}/in.csv"};
    QTest::newRow("apply") << QStringList{
        "apply", "{dir}/Exp.dat", "2=5000", "--csv",          "{dir}/in.csv", "--levelmax",
        "6",     "--index",       "2",      "--index-target", "1=500"};
    // restore 1 needs a version 1 in the history, which the body makes with a real set before it
    // takes the snapshot.
    QTest::newRow("restore") << QStringList{"restore", "{dir}/Exp.dat", "1"};
    QTest::newRow("curve formula")
        << QStringList{"curve", "{dir}/Exp.dat", "--formula", "1000*L^2.2"};
    QTest::newRow("curve through")
        << QStringList{"curve", "{dir}/Exp.dat", "--through", "1=50,4=5000", "--extend"};
    QTest::newRow("curve smooth") << QStringList{"curve", "{dir}/Exp.dat", "--smooth", "2-3"};
}

// A dry run leaves every file as it was and says, in the same words and the
// same JSON, what the real run then does.
void TestExpDatScripting::dryRunWritesNothing() {
    QFETCH(QStringList, args);
    // Not even the lock file a save makes and keeps.
    QCOMPARE(run({"set", "{dir}/Exp.dat", "1=42", "--dry-run"}).code, cli::kExitOk);
    QVERIFY(!QFileInfo::exists(dir_->filePath(testfiles::kLockFileName)));
    // A history with a version 1 (for restore) and a backup that must stay.
    QCOMPARE(run({"set", "{dir}/Exp.dat", "1=42"}).code, cli::kExitOk);
    // before holds Exp.dat after set 1=42, its Exp.dat.sav and whatever else that save wrote;
    // every dry run below must leave all of it byte for byte.
    const auto before = snapshot(dir_->path());

    // Both spellings are checked against the same snapshot, since nothing may be written in
    // between.
    for (const QString& dry : {QStringLiteral("--dry-run"), QStringLiteral("-n")}) {
        const Run text = run(args + QStringList{dry});
        QCOMPARE(text.code, cli::kExitOk);
        QVERIFY2(text.err.empty(), text.err.c_str());
        // This suffix stands where a real run names its backup; it is swapped out at the end to
        // compare the dry text with the real one.
        QVERIFY2(text.outText().endsWith(" (dry run; nothing was written)\n"), text.out.c_str());
        QCOMPARE(snapshot(dir_->path()), before);
    }
    // dryText and dryJson start from the same state as realJson, so their reports describe exactly
    // the changes realJson then makes.
    const Run dryText = run(args + QStringList{"-n"});
    const Run dryJson = run(args + QStringList{"-n", "--json"});
    QCOMPARE(snapshot(dir_->path()), before);

    const Run realJson = run(args + QStringList{"--json"});
    QCOMPARE(realJson.code, cli::kExitOk);
    // The real run must write something; otherwise, equal reports would prove nothing.
    QVERIFY(snapshot(dir_->path()) != before);
    QJsonObject dry = parsedJson(dryJson.out);
    QJsonObject real = parsedJson(realJson.out);
    QCOMPARE(dry.value("dryRun"), QJsonValue(true));
    QCOMPARE(real.value("dryRun"), QJsonValue(false));
    QCOMPARE(real.value("changed"), QJsonValue(true));
    QJsonObject dryFile = dry.value("files").toArray().at(0).toObject();
    QJsonObject realFile = real.value("files").toArray().at(0).toObject();
    // A dry run writes no backup, so its field is null while the real run's names Exp.dat.sav;
    // with "backup" removed from both, the rest of each file object, changes included, must be
    // equal.
    QCOMPARE(dryFile.value("backup"), QJsonValue(QJsonValue::Null));
    QCOMPARE(realFile.value("backup").toString(), path("Exp.dat.sav"));
    QVERIFY(!realFile.value("changes").toArray().isEmpty());
    dryFile.remove("backup");
    realFile.remove("backup");
    QCOMPARE(dryFile, realFile);

    // The text of the real run, from the state the dry run saw.
    restoreFolder(dir_->path(), before);
    // restoreFolder undid realJson's save, so this run starts where dryText did, and its text may
    // differ only in the parenthesis that names the backup.
    const Run realText = run(args);
    QCOMPARE(realText.outText(),
             dryText.outText().replace(" (dry run; nothing was written)",
                                       " (old file kept as " + path("Exp.dat.sav") + ")"));
}

void TestExpDatScripting::dryRunRefusesWhatTheSaveRefuses_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("code");
    // Level 2 holds 200 (100 * 2), so 2=200 needs no write and succeeds on a read-only file, while
    // 2=250 needs a save and is refused.
    QTest::newRow("a change to a write-protected file") << "2=250" << cli::kExitFailed;
    QTest::newRow("no change to a write-protected file") << "2=200" << cli::kExitOk;
}

void TestExpDatScripting::dryRunRefusesWhatTheSaveRefuses() {
    QFETCH(QString, edit);
    QFETCH(int, code);
    QCOMPARE(run({"levelmax", "{dir}/Exp.dat", "5"}).code, cli::kExitOk); // the window's bytes
    QFile::remove(path("Exp.dat.sav"));
    // Readable only by owner and group, which the refusal reports as mode 0440.
    QVERIFY(QFile::setPermissions(path("Exp.dat"), QFile::ReadOwner | QFile::ReadGroup));
    const auto before = snapshot(dir_->path());
    const Run dry = run({"set", "{dir}/Exp.dat", edit, "--dry-run"});
    const Run real = run({"set", "{dir}/Exp.dat", edit});
    QCOMPARE(dry.code, code);
    QCOMPARE(real.code, code);
    // The dry run gives the same refusal, word for word, as the save, so it checks the permission
    // instead of assuming the write would work.
    QCOMPARE(dry.err, real.err);
    if (code == cli::kExitFailed) {
        QVERIFY2(dry.errText().contains("write-protected (mode 0440"), dry.err.c_str());
    }
    // Neither run writes anything, whether the edit was refused or there was nothing to change.
    QCOMPARE(snapshot(dir_->path()), before);
}

// --- --exit-code -------------------------------------------------------------

void TestExpDatScripting::exitCode_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("written");

    // kExitChanged comes only with --exit-code, and only when the bytes change or, in a dry run,
    // would change.
    QTest::newRow("a change") << QStringList{"scale", "--index", "2", "{dir}/Exp.dat",
                                             "--exit-code"}
                              << cli::kExitChanged << true;
    QTest::newRow("a change without --exit-code")
        << QStringList{"set", "{dir}/Exp.dat", "2=250"} << cli::kExitOk << true;
    QTest::newRow("a change in a dry run")
        << QStringList{"set", "{dir}/Exp.dat", "2=250", "--exit-code", "-n"} << cli::kExitChanged
        << false;
    // Index 1 divides by 1, so no level changes and nothing is saved.
    QTest::newRow("nothing to change: index 1")
        << QStringList{"scale", "--index=1", "{dir}/Exp.dat", "--exit-code"} << cli::kExitOk
        << false;
    QTest::newRow("nothing to change: the value it holds")
        << QStringList{"set", "--exit-code", "{dir}/Exp.dat", "2=200"} << cli::kExitOk << false;
    // The file already has LevelMax 5, so this apply declares nothing new.
    QTest::newRow("nothing to change: apply")
        << QStringList{"apply", "{dir}/Exp.dat", "--levelmax", "5", "--exit-code"} << cli::kExitOk
        << false;
    // A dry run says "would change" only of what a save would write.
    QTest::newRow("nothing to change in a dry run: the value it holds")
        << QStringList{"set", "-n", "--exit-code", "{dir}/Exp.dat", "2=200"} << cli::kExitOk
        << false;
    QTest::newRow("nothing to change in a dry run: index 1")
        << QStringList{"scale", "--dry-run", "--index=1", "{dir}/Exp.dat", "--exit-code"}
        << cli::kExitOk << false;
    // none.dat is missing: the failure wins over the change, although Exp.dat was still saved
    // (written is true).
    QTest::newRow("a failure outweighs a change")
        << QStringList{"scale", "--index", "2", "{dir}/Exp.dat", "{dir}/none.dat", "--exit-code"}
        << cli::kExitFailed << true;
    QTest::newRow("a refused edit")
        << QStringList{"set", "{dir}/Exp.dat", "5=1", "--exit-code"} << cli::kExitFailed << false;
    // "x" is not of the form level=value, which is a usage error rather than a refused edit.
    QTest::newRow("a usage error")
        << QStringList{"set", "{dir}/Exp.dat", "x", "--exit-code"} << cli::kExitUsage << false;
    QTest::newRow("nothing to change: curve")
        << QStringList{"curve", "{dir}/Exp.dat", "--formula", "old", "--exit-code"} << cli::kExitOk
        << false;
    QTest::newRow("a change: curve")
        << QStringList{"curve", "{dir}/Exp.dat", "--smooth", "2", "--exit-code"}
        << cli::kExitChanged << true;
    // At level 4 the formula gives 200 - 240 = -40, a negative experience, so the whole edit is
    // refused and nothing is written.
    QTest::newRow("a refused curve")
        << QStringList{"curve", "{dir}/Exp.dat", "--formula", "200-L*60", "--exit-code"}
        << cli::kExitFailed << false;
}

void TestExpDatScripting::exitCode() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(bool, written);
    QCOMPARE(run({"levelmax", "{dir}/Exp.dat", "5"}).code, cli::kExitOk); // the window's bytes
    // The file is compared with its bytes after the levelmax run above, not with fiveLevels(), so
    // only the row's own command can count as a write.
    const QByteArray saved = readAll(path("Exp.dat"));
    QCOMPARE(run(args).code, code);
    QCOMPARE(readAll(path("Exp.dat")) != saved, written);
}

// --- --json ------------------------------------------------------------------

void TestExpDatScripting::jsonReportOfTwoFiles() {
    // A file whose level 1 holds 1500, with LevelMax 2 as the report below shows; index 2 halves
    // 1500 to 750.
    writeAll(path("a.dat"), toQt(testbytes::twoLevelFile("1500")));
    // "short" is 5 bytes, which the error reports as its value with code shorterThanHeader.
    writeAll(path("broken.dat"), "short");
    const Run result = run({"scale", "--json", "--index", "2", "{dir}/a.dat", "{dir}/broken.dat"});
    // One failed file makes the whole run fail, though a.dat was saved and the report's top-level
    // "changed" is still true.
    QCOMPARE(result.code, cli::kExitFailed);
    // Failures are told on standard error as well.
    QVERIFY2(result.errText().startsWith("expdat scale: cannot load " + path("broken.dat")),
             result.err.c_str());

    const QJsonObject report = parsedJson(result.out);
    QCOMPARE(report.value("command").toString(), QString("scale"));
    QCOMPARE(report.value("ok"), QJsonValue(false));
    QCOMPARE(report.value("changed"), QJsonValue(true));
    QCOMPARE(report.value("dryRun"), QJsonValue(false));
    const QJsonArray files = report.value("files").toArray();
    QCOMPARE(files.size(), 2);

    const QJsonObject saved = files.at(0).toObject();
    QCOMPARE(saved.value("file").toString(), path("a.dat"));
    QCOMPARE(saved.value("ok"), QJsonValue(true));
    QCOMPARE(saved.value("changed"), QJsonValue(true));
    QCOMPARE(saved.value("backup").toString(), path("a.dat.sav"));
    QCOMPARE(saved.value("error"), QJsonValue(QJsonValue::Null));
    // scale changes only experience: LevelMax stays 2.
    QCOMPARE(saved.value("levelMax").toObject(), (QJsonObject{{"before", 2}, {"after", 2}}));
    const QJsonArray changes = saved.value("changes").toArray();
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).toObject(),
             (QJsonObject{{"level", 1},
                          {"old", QJsonObject{{"levelCode", 1}, {"experience", 1500}}},
                          {"new", QJsonObject{{"levelCode", 1}, {"experience", 750}}}}));
    // The saved file equals the bytes testbytes builds for 750, so the save writes the same form
    // the helper builds.
    QCOMPARE(readAll(path("a.dat")), toQt(testbytes::twoLevelFile("750")));

    const QJsonObject failed = files.at(1).toObject();
    QCOMPARE(failed.value("ok"), QJsonValue(false));
    QCOMPARE(failed.value("changed"), QJsonValue(false));
    QCOMPARE(failed.value("backup"), QJsonValue(QJsonValue::Null));
    QCOMPARE(failed.value("changes").toArray().size(), 0);
    const QJsonObject error = failed.value("error").toObject();
    QCOMPARE(error.value("code").toString(), QString("shorterThanHeader"));
    QCOMPARE(error.value("stage").toString(), QString("load"));
    QCOMPARE(error.value("file").toString(), path("broken.dat"));
    QCOMPARE(error.value("value").toString(), QString("5"));
    // record is null, since the file fails before any record is read.
    QCOMPARE(error.value("record"), QJsonValue(QJsonValue::Null));
    QVERIFY(error.value("message").toString().startsWith("cannot load " + path("broken.dat")));
}

// Each row gives args, the bytes for bad.dat (empty means it is not written) and the error keys
// whose values must match; "{dir}" in string values stands for the folder.
void TestExpDatScripting::jsonErrorParts_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("bytes");  // the Exp.dat's, or the CSV's for import
    QTest::addColumn<QJsonObject>("parts"); // those the error must hold as given

    using testbytes::RawRecord;
    // A missing file fails at the read stage with the system's ENOENT, and with no CSV line.
    QTest::newRow("missing file") << QStringList{"set", "{dir}/none.dat", "1=1", "--json"}
                                  << QByteArray()
                                  << QJsonObject{{"code", "cannotRead"},
                                                 {"stage", "read"},
                                                 {"file", "{dir}/none.dat"},
                                                 {"systemError", ENOENT},
                                                 {"line", QJsonValue::Null}};
    // Three records, where record 1's column 1 holds "12x"; the reported value keeps its quotes.
    QTest::newRow("a column that is no number")
        << QStringList{"levelmax", "{dir}/bad.dat", "3", "--json"}
        << toQt(testbytes::rawFile(3,
                                   {{0, "0", "0", "0"}, {1, "1", "12x", "0"}, {2, "2", "0", "0"}}))
        << QJsonObject{
               {"code", "columnNotNumber"}, {"stage", "load"},   {"record", 1}, {"column", 1},
               {"byteOffset", 340},         {"value", "\"12x\""}};
    QTest::newRow("a bad CSV line")
        << QStringList{"import", "{dir}/Exp.dat", "--csv", "{dir}/bad.dat", "--json"}
        << QByteArray("level,LevelCode,experience\n1,1,10\n2,2,ten\n3,3,final\n")
        << QJsonObject{{"code", "csvExperienceNotNumber"},
                       {"stage", "import"},
                       {"file", "{dir}/bad.dat"},
                       {"line", 3},
                       {"message", "{dir}/bad.dat, line 3: experience \"ten\" is not a number. "
                                   "Nothing was written."}};
    // With LevelMax 5, level 5 is the final level and takes no experience, so the edit is refused.
    QTest::newRow("the final level")
        << QStringList{"set", "{dir}/Exp.dat", "5=1", "--json"} << QByteArray()
        << QJsonObject{
               {"code", "finalLevel"}, {"stage", "edit"}, {"file", "{dir}/Exp.dat"}, {"record", 5}};
    // 300 - 100 * L gives 200, 100 and 0 for levels 1 to 3, all allowed, and -100 at level 4, the
    // first value refused.
    QTest::newRow("a formula's value that is no experience")
        << QStringList{"curve", "{dir}/Exp.dat", "--formula", "300-100*L", "--json"} << QByteArray()
        << QJsonObject{{"code", "formulaValueUnfit"},
                       {"stage", "edit"},
                       {"record", 4},
                       {"value", "-100"},
                       {"message", "{dir}/Exp.dat: level 4: the formula \"300-100*L\" gives -100, "
                                   "negative; a level's experience is a finite number, 0 or more. "
                                   "Nothing was written."}};
}

void TestExpDatScripting::jsonErrorParts() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, bytes);
    QFETCH(QJsonObject, parts);
    // bad.dat is written only when the row gives bytes, so the other rows keep the plain fixture
    // set.
    if (!bytes.isEmpty()) {
        writeAll(path("bad.dat"), bytes);
    }
    // The snapshot is taken after bad.dat is written, so the refused run must leave that file as
    // it is too.
    const auto before = snapshot(dir_->path());
    const Run result = run(args);
    QCOMPARE(result.code, cli::kExitFailed);
    const QJsonObject report = parsedJson(result.out);
    QCOMPARE(report.value("ok"), QJsonValue(false));
    const QJsonObject file = report.value("files").toArray().at(0).toObject();
    QCOMPARE(file.value("ok"), QJsonValue(false));
    QCOMPARE(file.value("changed"), QJsonValue(false));
    const QJsonObject error = file.value("error").toObject();
    // Only the listed keys are compared; other keys of the error may hold anything.
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        QJsonValue expected = it.value();
        if (expected.isString()) {
            expected = expected.toString().replace("{dir}", dir_->path());
        }
        QVERIFY2(error.value(it.key()) == expected,
                 qPrintable(it.key() + " in " + QString::fromStdString(result.out)));
    }
    // The message is the one standard error tells.
    QCOMPARE(result.errText(),
             "expdat " + args.first() + ": " + error.value("message").toString() + "\n");
    // A failed run writes nothing.
    QCOMPARE(snapshot(dir_->path()), before);
}

void TestExpDatScripting::checkJson() {
    writeAll(path("bad.dat"), "short");
    // Exp.dat is valid, bad.dat too short and none missing; the report lists one entry for each,
    // in operand order.
    const Run result = run({"check", "--json", "{dir}/Exp.dat", "{dir}/bad.dat", "{dir}/none"});
    QCOMPARE(result.code, cli::kExitFailed);
    const QJsonObject report = parsedJson(result.out);
    QCOMPARE(report.value("command").toString(), QString("check"));
    QCOMPARE(report.value("ok"), QJsonValue(false));
    const QJsonArray files = report.value("files").toArray();
    QCOMPARE(files.size(), 3);
    QCOMPARE(files.at(0).toObject(), (QJsonObject{{"file", path("Exp.dat")},
                                                  {"ok", true},
                                                  {"status", "valid"},
                                                  {"levelMax", 5},
                                                  {"error", QJsonValue::Null}}));
    QCOMPARE(files.at(1).toObject().value("status").toString(), QString("invalid"));
    QCOMPARE(files.at(1).toObject().value("error").toObject().value("code").toString(),
             QString("shorterThanHeader"));
    QCOMPARE(files.at(2).toObject().value("status").toString(), QString("unreadable"));
    QCOMPARE(files.at(2).toObject().value("error").toObject().value("systemError").toInt(), ENOENT);
    // A valid file alone gives kExitOk, so the failure above came from the other two files.
    QCOMPARE(run({"check", "--json", "{dir}/Exp.dat"}).code, cli::kExitOk);
}

namespace {

// The value at a path of keys and array indices ("files/0/levelMax/before").
QJsonValue valueAt(QJsonValue value, const QString& path) {
    // Each step is an array index when it parses as an integer, and a key otherwise; a wrong path
    // ends in an undefined value, for which both isDouble and isNull are false, so the check
    // fails.
    for (const QString& step : path.split('/')) {
        bool index = false;
        const int i = step.toInt(&index);
        value = index ? value.toArray().at(i) : value.toObject().value(step);
    }
    return value;
}

} // namespace

void TestExpDatScripting::everyJsonReportIsOneLineWithNumbers_data() {
    // Each row gives setup runs, then the command, then paths that must be JSON numbers and paths
    // that must be null.
    QTest::addColumn<QList<QStringList>>("before"); // runs that make the files' state
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("numbers"); // paths that must hold JSON numbers
    QTest::addColumn<QStringList>("nulls");   // paths that must hold null

    const QStringList levels{"levelMax", "levels/0/level", "levels/0/levelCode",
                             "levels/0/experience"};
    // show lists levels 1 to 5; levels/4 is level 5, the final one, whose experience is null.
    QTest::newRow("show") << QList<QStringList>{} << QStringList{"show", "--json", "{dir}/Exp.dat"}
                          << levels << QStringList{"levels/4/experience"};
    // copy.dat is edited first, so --strict has a warning about it holding a level number; the
    // missing file's levelMax and its error's record must be null.
    QTest::newRow("check --strict")
        << QList<QStringList>{{"set", "{dir}/copy.dat", "2=50"}}
        << QStringList{"check",         "--strict",       "--json",
                       "{dir}/Exp.dat", "{dir}/copy.dat", "{dir}/none"}
        << QStringList{"files/0/levelMax", "files/1/levelMax", "files/1/warnings/0/levels/0",
                       "files/2/error/systemError"}
        << QStringList{"files/0/error", "files/2/levelMax", "files/2/error/record"};
    const QStringList version{"versions/0/version", "versions/0/size", "versions/0/levelMax",
                              "versions/0/level1", "versions/0/belowFinal"};
    QTest::newRow("history") << QList<QStringList>{{"set", "{dir}/Exp.dat", "1=150"}}
                             << QStringList{"history", "--json", "{dir}/Exp.dat"} << version
                             << QStringList{};
    // Setting LevelMax 1 and then 2 gives the history a version at LevelMax 1, where no level lies
    // below the final one; the row checked must hold null level1 and belowFinal.
    QTest::newRow("history of LevelMax 1")
        << QList<QStringList>{{"levelmax", "{dir}/Exp.dat", "1"},
                              {"levelmax", "{dir}/Exp.dat", "2"}}
        << QStringList{"history", "--json", "{dir}/Exp.dat"}
        << QStringList{"versions/1/version", "versions/1/levelMax"}
        << QStringList{"versions/1/level1", "versions/1/belowFinal"};
    const QStringList edited{
        "files/0/levelMax/before",          "files/0/levelMax/after",
        "files/0/changes/0/level",          "files/0/changes/0/old/levelCode",
        "files/0/changes/0/old/experience", "files/0/changes/0/new/experience"};
    // The missing file has no LevelMax before, so that entry is null, while its systemError is a
    // number.
    QTest::newRow("scale, one file missing")
        << QList<QStringList>{}
        << QStringList{"scale", "--index", "2", "--json", "{dir}/Exp.dat", "{dir}/none"}
        << (edited + QStringList{"files/1/error/systemError"})
        << QStringList{"files/0/error", "files/1/levelMax/before", "files/1/error/record"};
    QTest::newRow("set --dry-run")
        << QList<QStringList>{} << QStringList{"set", "--dry-run", "--json", "{dir}/Exp.dat", "1=7"}
        << edited << QStringList{"files/0/backup"};
    // Raising LevelMax from 5 to 7 gives levels that had no experience or no record before: the
    // first change's old experience and the third change's whole old part are null.
    QTest::newRow("levelmax") << QList<QStringList>{}
                              << QStringList{"levelmax", "--json", "{dir}/Exp.dat", "7"}
                              << QStringList{"files/0/levelMax/after", "files/0/changes/0/level",
                                             "files/0/changes/0/new/experience"}
                              << QStringList{"files/0/changes/0/old/experience",
                                             "files/0/changes/2/old"};
    QTest::newRow("import") << QList<QStringList>{}
                            << QStringList{"import", "--json", "{dir}/copy.dat", "--csv",
                                           "{dir}/in.csv"}
                            << edited << QStringList{};
    QTest::newRow("curve") << QList<QStringList>{}
                           << QStringList{"curve", "--json", "{dir}/Exp.dat", "--through",
                                          "1=10,3=30"}
                           << edited << QStringList{};
    QTest::newRow("restore") << QList<QStringList>{{"set", "{dir}/Exp.dat", "1=150"}}
                             << QStringList{"restore", "--json", "{dir}/Exp.dat", "1"} << edited
                             << QStringList{};
    // A refused edit still reports LevelMax before; after is null because nothing is saved.
    QTest::newRow("a refusal") << QList<QStringList>{}
                               << QStringList{"set", "--json", "{dir}/Exp.dat", "5=1"}
                               << QStringList{"files/0/levelMax/before"}
                               << QStringList{"files/0/levelMax/after"};
}

// Every report --json prints is one JSON object on one line, with numbers as
// numbers and absent parts as null.
void TestExpDatScripting::everyJsonReportIsOneLineWithNumbers() {
    QFETCH(QList<QStringList>, before);
    QFETCH(QStringList, args);
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, nulls);
    for (const QStringList& step : before) {
        QCOMPARE(run(step).code, cli::kExitOk);
    }
    const Run result = run(args);
    // Any status but a usage error is allowed: failures and refusals still print a report.
    QVERIFY2(result.code != cli::kExitUsage, result.err.c_str());
    const QString out = QString::fromStdString(result.out);
    // Exactly one line end, at the very end: the report is a single line.
    QVERIFY2(out.endsWith('\n') && out.count('\n') == 1, qPrintable(out));
    const QJsonObject report = parsedJson(result.out);
    // An empty object means parsedJson could not read the output.
    QVERIFY(!report.isEmpty());
    for (const QString& path : numbers) {
        QVERIFY2(valueAt(report, path).isDouble(), qPrintable(path + " in " + out));
    }
    for (const QString& path : nulls) {
        QVERIFY2(valueAt(report, path).isNull(), qPrintable(path + " in " + out));
    }
}

// --- --quiet -----------------------------------------------------------------

void TestExpDatScripting::quietSilencesOutputNotErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("show") << QStringList{"show", "{dir}/Exp.dat"} << cli::kExitOk;
    QTest::newRow("show --json") << QStringList{"show", "--json", "{dir}/Exp.dat"} << cli::kExitOk;
    // in.csv is not an Exp.dat, so check fails on it while Exp.dat passes.
    QTest::newRow("check, one bad")
        << QStringList{"check", "{dir}/Exp.dat", "{dir}/in.csv"} << cli::kExitFailed;
    QTest::newRow("export to standard output")
        << QStringList{"export", "{dir}/Exp.dat", "--csv", "-"} << cli::kExitOk;
    QTest::newRow("history") << QStringList{"history", "{dir}/Exp.dat"} << cli::kExitOk;
    QTest::newRow("diff") << QStringList{"diff", "{dir}/Exp.dat", "{dir}/Exp.dat"} << cli::kExitOk;
    QTest::newRow("scale, one missing")
        << QStringList{"scale", "--index", "2", "{dir}/Exp.dat", "{dir}/none"} << cli::kExitFailed;
    QTest::newRow("set with --json")
        << QStringList{"set", "{dir}/Exp.dat", "1=5", "--json"} << cli::kExitOk;
    QTest::newRow("levelmax") << QStringList{"levelmax", "{dir}/Exp.dat", "9"} << cli::kExitOk;
    QTest::newRow("import") << QStringList{"import", "{dir}/Exp.dat", "--csv", "{dir}/in.csv"}
                            << cli::kExitOk;
    // Level 7 is above LevelMax 5, so apply refuses and writes nothing.
    QTest::newRow("apply refused")
        << QStringList{"apply", "{dir}/Exp.dat", "7=1"} << cli::kExitFailed;
    QTest::newRow("usage error") << QStringList{"levelmax", "{dir}/Exp.dat", "0"}
                                 << cli::kExitUsage;
}

void TestExpDatScripting::quietSilencesOutputNotErrors() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    const auto before = snapshot(dir_->path());
    const Run loud = run(args);
    const auto after = snapshot(dir_->path());
    QCOMPARE(loud.code, code);
    if (code == cli::kExitOk) {
        // A successful loud run must print something; otherwise an empty quiet output would prove
        // nothing.
        QVERIFY(!loud.out.empty());
    }
    for (const QString& quiet : {QStringLiteral("-q"), QStringLiteral("--quiet")}) {
        // Each quiet run starts from the state the loud run started from, and must end in the loud
        // run's end state.
        restoreFolder(dir_->path(), before);
        // The quiet option goes right after the command word, before the operands.
        const Run silent = run(QStringList{args.first(), quiet} + args.mid(1));
        QCOMPARE(silent.code, code);
        QVERIFY2(silent.out.empty(), silent.out.c_str());
        // Standard error stays word for word what the loud run printed.
        QCOMPARE(silent.err, loud.err);
        // It does what the loud run did.
        QCOMPARE(snapshot(dir_->path()), after);
    }
}

// --- standard input ----------------------------------------------------------

void TestExpDatScripting::standardInput_data() {
    QTest::addColumn<QStringList>("fromInput");
    QTest::addColumn<QStringList>("fromFile");
    QTest::addColumn<QString>("input"); // a file of the fixture folder

    QTest::newRow("show") << QStringList{"show", "-"} << QStringList{"show", "{dir}/Exp.dat"}
                          << "Exp.dat";
    QTest::newRow("show --csv") << QStringList{"show", "--csv", "-"}
                                << QStringList{"show", "--csv", "{dir}/Exp.dat"} << "Exp.dat";
    QTest::newRow("check") << QStringList{"check", "-"} << QStringList{"check", "{dir}/Exp.dat"}
                           << "Exp.dat";
    // Comparing a failing check shows that errors, too, match apart from the name.
    QTest::newRow("check, not an Exp.dat")
        << QStringList{"check", "-"} << QStringList{"check", "{dir}/in.csv"} << "in.csv";
    QTest::newRow("import") << QStringList{"import", "{dir}/Exp.dat", "--csv", "-"}
                            << QStringList{"import", "{dir}/Exp.dat", "--csv", "{dir}/in.csv"}
                            << "in.csv";
    QTest::newRow("apply") << QStringList{"apply", "{dir}/Exp.dat", "--csv", "-", "--levelmax", "6"}
                           << QStringList{"apply",        "{dir}/Exp.dat", "--csv",
                                          "{dir}/in.csv", "--levelmax",    "6"}
                           << "in.csv";
    // copy.dat holds an Exp.dat's bytes, not a CSV, so the import fails; the JSON errors of both
    // runs are compared.
    QTest::newRow("a bad CSV") << QStringList{"import", "{dir}/Exp.dat", "--csv", "-", "--json"}
                               << QStringList{"import", "{dir}/Exp.dat", "--csv", "{dir}/copy.dat",
                                              "--json"}
                               << "copy.dat";
}

// "-" reads standard input as the file itself would be read: the same status,
// the same output and the same file written, only the name differs.
void TestExpDatScripting::standardInput() {
    QFETCH(QStringList, fromInput);
    QFETCH(QStringList, fromFile);
    QFETCH(QString, input);
    const QString inputPath = path(input);
    const QByteArray bytes = readAll(inputPath);
    const auto before = snapshot(dir_->path());

    const Run viaFile = run(fromFile);
    const auto written = snapshot(dir_->path());
    // The run from standard input starts where the run from the file did.
    restoreFolder(dir_->path(), before);

    const Run viaInput = run(fromInput, bytes);
    QCOMPARE(viaInput.code, viaFile.code);
    // Where a message leads with the path and a colon, it becomes "-:"; any other mention becomes
    // "standard input". The "path:" replacement must come first, or the second would turn it into
    // "standard input:".
    const auto renamed = [&](const std::string& text) {
        return QString::fromStdString(text)
            .replace(inputPath + ":", "-:")
            .replace(inputPath, "standard input");
    };
    QCOMPARE(viaInput.outText(), renamed(viaFile.out));
    QCOMPARE(viaInput.errText(), renamed(viaFile.err));
    // Both ways leave the same files with the same bytes.
    QCOMPARE(snapshot(dir_->path()), written);
}

void TestExpDatScripting::standardInputBound() {
    // One byte over 1048576.
    const QByteArray tooLarge(1024 * 1024 + 1, '1');
    const Run show = run({"show", "-"}, tooLarge);
    QCOMPARE(show.code, cli::kExitFailed);
    QCOMPARE(show.errText(), QString("expdat show: cannot read standard input: it is more than "
                                     "1048576 bytes long, more than any Exp.dat (at most 1048576 "
                                     "bytes are read)\n"));
    // The same bound holds for a CSV read from standard input: the JSON error code is tooLarge and
    // Exp.dat keeps its bytes.
    const Run import = run({"import", "{dir}/Exp.dat", "--csv", "-", "--json"}, tooLarge);
    QCOMPARE(import.code, cli::kExitFailed);
    QCOMPARE(parsedJson(import.out)
                 .value("files")
                 .toArray()
                 .at(0)
                 .toObject()
                 .value("error")
                 .toObject()
                 .value("code")
                 .toString(),
             QString("tooLarge"));
    QCOMPARE(readAll(path("Exp.dat")), fiveLevels());
    // Exactly the bound is read.
    const auto rest = static_cast<qsizetype>(1024 * 1024 - (sizeof kCsv - 1));
    const QByteArray atBound = QByteArray(kCsv) + QByteArray(rest, '\n');
    QCOMPARE(atBound.size(), 1024 * 1024);
    // A CSV of exactly the bound is accepted, trailing blank lines included.
    QCOMPARE(run({"import", "{dir}/Exp.dat", "--csv", "-"}, atBound).code, cli::kExitOk);

    // Standard input can be read only once, so naming "-" twice is a usage error before any file
    // is read.
    const Run twice = run({"check", "-", "{dir}/Exp.dat", "-"});
    QCOMPARE(twice.code, cli::kExitUsage);
    QVERIFY2(twice.errText().contains("can be read only once"), twice.err.c_str());
}

// --- apply -------------------------------------------------------------------

void TestExpDatScripting::applyIsIdempotent_data() {
    QTest::addColumn<QStringList>("args");
    // Level 1 holds 100, and index 2 gives 50, which matches the declared target.
    QTest::newRow("the index with a target")
        << QStringList{"apply", "{dir}/Exp.dat", "--index", "2", "--index-target", "1=50"};
    // Level 4 is first set to -9; index 3 then gives -3, matching the target.
    QTest::newRow("a negative target")
        << QStringList{"apply", "{dir}/Exp.dat", "4=-9", "--index", "3", "--index-target", "4=-3"};
    QTest::newRow("the index after a CSV")
        << QStringList{"apply", "{dir}/Exp.dat", "--csv", "{dir}/in.csv", "--index", "4"};
    // 7000 divided by index 2 gives 3500, matching the target for level 6.
    QTest::newRow("everything") << QStringList{
        "apply",  "{dir}/Exp.dat", "--csv", "{dir}/in.csv",   "--levelmax", "8",
        "6=7000", "--index",       "2",     "--index-target", "6=3500"};
    QTest::newRow("LevelMax and levels")
        << QStringList{"apply", "{dir}/Exp.dat", "--levelmax", "3", "1=1", "2=2"};
}

// A second run of the same apply finds the file as declared: it writes
// nothing, keeps the backup and the history, and says so.
void TestExpDatScripting::applyIsIdempotent() {
    QFETCH(QStringList, args);
    const Run first = run(args + QStringList{"--json", "--exit-code"});
    // The first run must change the file, or the repeats below would prove nothing.
    QCOMPARE(first.code, cli::kExitChanged);
    QCOMPARE(parsedJson(first.out).value("changed"), QJsonValue(true));
    // The backup holds the file as it was before the first apply.
    QCOMPARE(readAll(path("Exp.dat.sav")), fiveLevels());
    const auto declared = snapshot(dir_->path());

    // Two repeats: the second also shows that the first repeat left no new backup or history
    // behind.
    for (int i = 0; i < 2; ++i) {
        const Run again = run(args + QStringList{"--json", "--exit-code"});
        QCOMPARE(again.code, cli::kExitOk);
        const QJsonObject report = parsedJson(again.out);
        QCOMPARE(report.value("changed"), QJsonValue(false));
        const QJsonObject file = report.value("files").toArray().at(0).toObject();
        QCOMPARE(file.value("changes").toArray().size(), 0);
        QCOMPARE(file.value("backup"), QJsonValue(QJsonValue::Null));
        QCOMPARE(snapshot(dir_->path()), declared);
    }
    const Run text = run(args);
    QVERIFY2(text.outText().endsWith(": no level changed (file unchanged; nothing was written)\n"),
             text.out.c_str());
}

// apply gives the bytes that import, levelmax, set and scale give one after the other.
void TestExpDatScripting::applyWritesWhatTheStepsWrite() {
    writeAll(path("steps.dat"), fiveLevels());
    // The whole declaration goes in one apply; steps.dat then gets the same four steps as separate
    // commands, in the order import, levelmax, set, scale.
    QCOMPARE(run({"apply", "{dir}/Exp.dat", "3=333.9", "--csv", "{dir}/in.csv", "--levelmax", "7",
                  "--index", "3"})
                 .code,
             cli::kExitOk);
    for (const QStringList& step :
         {QStringList{"import", "{dir}/steps.dat", "--csv", "{dir}/in.csv"},
          QStringList{"levelmax", "{dir}/steps.dat", "7"},
          QStringList{"set", "{dir}/steps.dat", "3=333.9"},
          QStringList{"scale", "--index", "3", "{dir}/steps.dat"}}) {
        QCOMPARE(run(step).code, cli::kExitOk);
    }
    QCOMPARE(readAll(path("Exp.dat")), readAll(path("steps.dat")));
    const Run shown = run({"show", "--csv", "{dir}/Exp.dat"});
    // Division rounds down: 1000 / 3 gives 333 and 2000 / 3 gives 666, and level 3's 333.9 ends at
    // 111.
    QCOMPARE(shown.outText(), QString("level,LevelCode,experience\n1,1,333\n2,2,666\n3,3,111\n"
                                      "4,4,1000\n5,5,1000\n6,6,1000\n7,7,final\n"));
}

void TestExpDatScripting::applyRefusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // Level 1 holds 100, and index 2 gives 50, not 70, so apply refuses before any step is saved.
    QTest::newRow("a table the target does not fit")
        << QStringList{"apply", "{dir}/Exp.dat", "--index", "2", "--index-target", "1=70"}
        << cli::kExitFailed
        << "level 1 shows 100; --index-target expects 70 once index 2 is applied, but index 2 "
           "gives 50";
    QTest::newRow("a target at the final level")
        << QStringList{"apply", "{dir}/Exp.dat", "--index", "2", "--index-target", "5=1"}
        << cli::kExitFailed << "--index-target names level 5, but LevelMax is 5";
    // --levelmax 3 makes level 3 the final level, so 3=1 has no experience field to set.
    QTest::newRow("a level above LevelMax")
        << QStringList{"apply", "{dir}/Exp.dat", "--levelmax", "3", "3=1"} << cli::kExitFailed
        << "level 3 is the final level (LevelMax 3)";
    // Dividing 0 gives 0 for any index, so a target of 0 checks nothing and is a usage error.
    QTest::newRow("a target the index leaves as it is")
        << QStringList{"apply", "{dir}/Exp.dat", "--index", "2", "--index-target", "1=0"}
        << cli::kExitUsage << "leaves an experience of 0 as it is";
    QTest::newRow("a target without an index")
        << QStringList{"apply", "{dir}/Exp.dat", "--index-target", "1=5"} << cli::kExitUsage
        << "--index-target goes with --index N";
    QTest::newRow("a target with a fraction")
        << QStringList{"apply", "{dir}/Exp.dat", "--index", "2", "--index-target", "1=5.5"}
        << cli::kExitUsage << "a whole number of experience";
    QTest::newRow("nothing declared")
        << QStringList{"apply", "{dir}/Exp.dat"} << cli::kExitUsage << "nothing to apply";
    QTest::newRow("an unknown delimiter")
        << QStringList{"apply", "{dir}/Exp.dat", "--csv", "{dir}/in.csv", "--delimiter", "x"}
        << cli::kExitUsage << "--delimiter takes one of , ; | : tab, not \"x\"";
}

void TestExpDatScripting::applyRefusals() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    const auto before = snapshot(dir_->path());
    const Run result = run(args);
    QCOMPARE(result.code, code);
    QVERIFY2(result.errText().contains(message), result.err.c_str());
    // A refusal prints nothing on standard output.
    QVERIFY(result.out.empty());
    QCOMPARE(snapshot(dir_->path()), before);
}

void TestExpDatScripting::applyRefusesACsvCutShort_data() {
    QTest::addColumn<int>("lines");      // whole lines of the export kept
    QTest::addColumn<QByteArray>("cut"); // then this much of the next line
    QTest::addColumn<QString>("message");
    // The export: a header line, then levels 1 to 150 on lines 2 to 151.
    QTest::newRow("head -n 101: levels 1 to 100")
        << 101 << QByteArray() << "line 101: the last row, level 100, gives the experience";
    // "101" and "101,1" have fewer than three fields.
    QTest::newRow("cut after the level")
        << 101 << QByteArray("101") << "line 102: expected 3 fields";
    QTest::newRow("cut inside the LevelCode")
        << 101 << QByteArray("101,1") << "line 102: expected 3 fields";
    // "101,101,1" has three fields but, as the last row, no final mark.
    QTest::newRow("cut inside the experience")
        << 101 << QByteArray("101,101,1") << "line 102: the last row, level 101";
    QTest::newRow("cut inside the final mark")
        << 150 << QByteArray("150,150,fin") << "line 151: the last row, level 150";
}

// A CSV that lost its end (a copy cut short, a transfer broken off) would
// lower LevelMax or drop experience: it is refused, and the file stays.
void TestExpDatScripting::applyRefusesACsvCutShort() {
    QFETCH(int, lines);
    QFETCH(QByteArray, cut);
    QFETCH(QString, message);
    writeAll(path("Exp.dat"), toQt(testbytes::simpleFile(150)));
    // scale by index 1 leaves the values as they are.
    QCOMPARE(run({"scale", "--index", "1", "{dir}/Exp.dat"}).code, cli::kExitOk); // Save's form
    const Run exported = run({"export", "{dir}/Exp.dat", "--csv", "-"});
    QCOMPARE(exported.code, cli::kExitOk);
    const QList<QByteArray> all = QByteArray::fromStdString(exported.out).split('\n');
    QCOMPARE(all.size(), 152); // the last line end leaves an empty piece
    QCOMPARE(all[150], QByteArray("150,150,final"));
    // The whole export applied back changes nothing: kExitOk, not kExitChanged.
    QCOMPARE(run({"apply", "{dir}/Exp.dat", "--csv", "-", "--exit-code"},
                 QByteArray::fromStdString(exported.out))
                 .code,
             cli::kExitOk);

    // Keeps the header and lines - 1 levels, then a line end and the partial next line; for
    // example, 101 and "101,1" give levels 1 to 100 followed by "101,1" with no line end.
    const QByteArray shortened = all.mid(0, lines).join('\n') + '\n' + cut;
    const auto before = snapshot(dir_->path());
    const Run result = run({"apply", "{dir}/Exp.dat", "--csv", "-", "--exit-code"}, shortened);
    QCOMPARE(result.code, cli::kExitFailed);
    // Read from "-", the CSV is named "standard input" in the message.
    QVERIFY2(result.errText().contains("standard input, " + message), result.err.c_str());
    QVERIFY2(result.errText().contains("the file may be cut short"), result.err.c_str());
    QVERIFY(result.out.empty());
    QCOMPARE(snapshot(dir_->path()), before);
}

// --- operands and names ------------------------------------------------------

void TestExpDatScripting::operandsThatLookLikeOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // "-5=3" starts with '-' but is read as an edit and refused for its level, not taken for an
    // option.
    QTest::newRow("set, a negative level")
        << QStringList{"set", "{dir}/Exp.dat", "-5=3"}
        << "expdat set: in \"-5=3\" the level \"-5\" is not a whole number from 1 to 250 (levels "
           "are 1 and up)";
    QTest::newRow("set, level 0") << QStringList{"set", "{dir}/Exp.dat", "0=3"}
                                  << "the level \"0\" is not a whole number from 1 to 250 (levels "
                                     "are 1 and up)";
    QTest::newRow("apply, a negative level")
        << QStringList{"apply", "{dir}/Exp.dat", "-1=3", "--levelmax", "9"}
        << "expdat apply: in \"-1=3\" the level \"-1\"";
    // Only a word that is not a level=value edit is reported as an unknown option.
    QTest::newRow("a real unknown option")
        << QStringList{"set", "{dir}/Exp.dat", "-x=3"} << "expdat set: unknown option -x=3";
}

void TestExpDatScripting::operandsThatLookLikeOptions() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run result = run(args);
    QCOMPARE(result.code, cli::kExitUsage);
    QVERIFY2(result.errText().contains(message), result.err.c_str());
    // A usage error leaves the file as it was.
    QCOMPARE(readAll(path("Exp.dat")), fiveLevels());
}

// A name that is not UTF-8 gives valid JSON and readable messages: each such
// byte shows as \xHH.
void TestExpDatScripting::namesThatAreNotUtf8() {
    const std::string folder = dir_->path().toStdString();
    // The byte 0xE9 followed by '.' is not a UTF-8 sequence, so the name cannot round-trip through
    // a QString.
    const std::string name = folder + "/caf\xE9.dat";
    {
        // std::ofstream takes the name as raw bytes, which a QString path could not keep.
        std::ofstream file(name, std::ios::binary);
        const QByteArray bytes = fiveLevels();
        file.write(bytes.constData(), bytes.size());
    }
    // The byte shows as the four characters \xE9 in both the JSON and the messages.
    const QString shown = dir_->path() + "/caf\\xE9.dat";
    // The std::string overload passes the name's bytes unchanged.
    const Run scaled = runCli(std::vector<std::string>{"scale", "--json", "--index", "2", name});
    QCOMPARE(scaled.code, cli::kExitOk);
    const QJsonObject file = parsedJson(scaled.out).value("files").toArray().at(0).toObject();
    QCOMPARE(file.value("file").toString(), shown);
    QCOMPARE(file.value("backup").toString(), shown + ".sav");

    const Run refused = runCli(std::vector<std::string>{"set", name, "5=1"});
    QCOMPARE(refused.code, cli::kExitFailed);
    // The suggested levelmax command holds the escaped name too, so the message is readable as a
    // whole.
    QCOMPARE(refused.errText(),
             "expdat set: " + shown +
                 ": level 5 is the final level (LevelMax 5), which carries "
                 "no experience in the file; raise LevelMax first with \"expdat levelmax " +
                 shown + " 6\". Nothing was written.\n");
}

namespace {

// A name as the reports must show it, worked out here byte by byte: every
// byte of a control character, of a backslash and every byte outside a
// UTF-8 character as \xHH.
std::string expectedShown(const std::string& name) {
    const QByteArray bytes = QByteArray::fromStdString(name);
    std::string shown;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // The lead byte gives the sequence length: 0xC2 to 0xDF two, 0xE0 to 0xEF three, 0xF0 to
        // 0xF4 four; a continuation byte, 0xC0, 0xC1 or 0xF5 and up gives 0.
        qsizetype length = byte < 0x80                    ? 1
                           : byte >= 0xC2 && byte <= 0xDF ? 2
                           : byte >= 0xE0 && byte <= 0xEF ? 3
                           : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                          : 0;
        const QByteArray piece = bytes.mid(i, length);
        // The whole sequence must be present and must decode without a replacement character and
        // round-trip to the same bytes; this catches bad continuation bytes that the lead byte
        // alone lets through.
        const bool wellFormed = length > 0 && piece.size() == length &&
                                QString::fromUtf8(piece).toUtf8() == piece &&
                                !QString::fromUtf8(piece).contains(QChar::ReplacementCharacter);
        const char32_t code = wellFormed ? QString::fromUtf8(piece).toUcs4().front() : 0;
        // C0 controls, DEL and C1 controls, U+2028 to U+202E (line and paragraph separators and
        // the bidirectional embeddings and overrides) and U+2066 to U+2069 (the bidirectional
        // isolates).
        const bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) ||
                             (code >= 0x2028 && code <= 0x202E) ||
                             (code >= 0x2066 && code <= 0x2069);
        // A bad sequence escapes only its first byte; the next byte is looked at afresh, so
        // "\xE9." gives \xE9 followed by a plain '.'.
        if (!wellFormed) {
            length = 1;
        }
        if (!wellFormed || control || code == '\\') {
            for (qsizetype k = 0; k < length; ++k) {
                // Each byte becomes \x and two uppercase hex digits; toUpper also turns the x into
                // X, which the replace turns back, so 0x1B gives "\x1B" and a backslash gives
                // "\x5C".
                shown += QStringLiteral("\\x%1")
                             .arg(static_cast<unsigned char>(bytes[i + k]), 2, 16, QChar('0'))
                             .toUpper()
                             .replace("\\X", "\\x")
                             .toStdString();
            }
        } else {
            shown += piece.toStdString();
        }
        i += length;
    }
    return shown;
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains from, such as
    // "\\" to "\\\\", is not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Whether every line is UTF-8 text without a control character.
bool printable(const std::string& text) {
    // Split on '\n', so line ends are allowed between lines, while any other character in the
    // control ranges of expectedShown fails the text.
    for (const QByteArray& line : QByteArray::fromStdString(text).split('\n')) {
        const QString decoded = QString::fromUtf8(line);
        if (decoded.toUtf8() != line || decoded.contains(QChar::ReplacementCharacter)) {
            return false;
        }
        for (const QChar c : decoded) {
            const char16_t u = c.unicode();
            if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x2028 && u <= 0x202E) ||
                (u >= 0x2066 && u <= 0x2069)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

void TestExpDatScripting::namesCannotForgeReports_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("a line end and a forged line")
        << QByteArray("x.dat\nforged.dat: valid, LevelMax 150");
    // A name that already spells \xE9 must show its backslash as \x5C, so it cannot pass for the
    // next row's escaped byte 0xE9.
    QTest::newRow("a backslash as text") << QByteArray("caf\\xE9.dat");
    QTest::newRow("the byte 0xE9") << QByteArray("caf\xE9.dat");
    // ESC, "[2K" and a carriage return could erase and overwrite a terminal line.
    QTest::newRow("an escape sequence") << QByteArray("\x1B[2K\rok.dat");
    // 0xC2 0x9B is U+009B, a C1 control, which must be escaped byte by byte.
    QTest::newRow("a C1 control (CSI)") << QByteArray("a\xC2\x9B"
                                                      "2Kb.dat");
    // The é is kept as UTF-8, while the tab and DEL are escaped.
    QTest::newRow("a tab, DEL and UTF-8") << QByteArray("\xC3\xA9t\xC3\xA9\tb\x7F.dat");
    // Characters that start a line or read a name backwards where they are honoured.
    QTest::newRow("a line separator") << QByteArray("x.dat\xE2\x80\xA8"
                                                    "forged.dat: valid");
    QTest::newRow("a paragraph separator") << QByteArray("x\xE2\x80\xA9y.dat");
    QTest::newRow("a right-to-left override") << QByteArray("exe.\xE2\x80\xAEtad.dat");
    QTest::newRow("a left-to-right embedding and its pop") << QByteArray("a\xE2\x80\xAA"
                                                                         "b\xE2\x80\xAC"
                                                                         "c.dat");
    QTest::newRow("a right-to-left isolate") << QByteArray("a\xE2\x81\xA7"
                                                           "b\xE2\x81\xA9.dat");
    // Neighbours of those that are plain text stay as they are.
    QTest::newRow("an en dash and a narrow space") << QByteArray("a\xE2\x80\x93"
                                                                 "b\xE2\x80\xAF"
                                                                 "c.dat");
}

// A file's name can neither break a report's line nor pass for another name:
// every command shows it as the plain name's report would, with the name as
// \xHH where it holds a control character, a backslash or a byte that is
// not UTF-8; in JSON the same.
void TestExpDatScripting::namesCannotForgeReports() {
    QFETCH(QByteArray, name);
    const std::string folder = dir_->path().toStdString() + "/";
    const std::string plain = folder + "plain.dat";
    const std::string hostile = folder + name.toStdString();
    // The folder is taken as plain text; only the name part is escaped.
    const std::string shown = folder + expectedShown(name.toStdString());
    writeAll(path("other.dat"), toQt(testbytes::simpleFile(4)));
    // Used both as an import source and as a diff operand that is no Exp.dat.
    writeAll(path("bad.csv"), "1,1,5\n2,2,6\n");
    // The commands cover success, refusal, missing files, JSON and text, and the name as the
    // edited file, an output, a CSV source and a diff operand.
    const std::vector<std::vector<std::string>> commands{
        {"check", "{f}"},
        {"check", "--json", "{f}"},
        {"check", "{f}.missing"},
        {"show", "--json", "{f}"},
        {"show", "{f}.missing"},
        {"scale", "--index", "2", "{f}"},
        {"scale", "--json", "--index", "2", "{f}"},
        {"scale", "--index", "2", "{f}", "{f}"},
        {"set", "{f}", "5=1"},
        {"set", "{f}", "2=7", "--dry-run"},
        {"levelmax", "--json", "{f}", "7"},
        {"export", "{f}", "--csv", "{f}.csv"},
        {"export", "{f}", "--csv", "{f}"},
        {"diff", "{f}", "{dir}other.dat"},
        {"diff", "{f}", "{f}"},
        {"diff", "{f}", "{dir}bad.csv"},
        {"history", "{f}"},
        {"restore", "{f}", "9"},
        {"import", "{f}", "--csv", "{dir}bad.csv"},
        {"import", "{dir}other.dat", "--csv", "{f}"},
        {"import", "--json", "{f}.missing", "--csv", "{dir}bad.csv"},
        {"curve", "{f}", "--smooth", "9"},
        {"apply", "{f}", "--index", "2", "--index-target", "1=7"},
    };
    // Each command runs once with plain.dat and once with the hostile name, from the same bytes;
    // the hostile run must print what the plain run printed, with the name shown escaped.
    for (const auto& command : commands) {
        std::string said;
        for (const std::string& word : command) {
            said += word + " ";
        }
        const auto runWith = [&](const std::string& file) {
            QFile::remove(path("plain.dat.sav"));
            QFile::remove(path("plain.dat.csv"));
            writeAll(path("plain.dat"), fiveLevels());
            // The file is rewritten through std::ofstream because its name is raw bytes; trunc
            // resets any change a previous command made.
            std::ofstream(file, std::ios::binary | std::ios::trunc)
                .write(fiveLevels().constData(), fiveLevels().size());
            std::vector<std::string> args;
            for (const std::string& word : command) {
                args.push_back(replacedAll(replacedAll(word, "{f}", file), "{dir}", folder));
            }
            Run run = runCli(args);
            // The history's times are of the run, not of the name: the two
            // runs may fall on either side of a second.
            static const std::regex kTime("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z");
            run.out = std::regex_replace(run.out, kTime, "TIME");
            return run;
        };
        const Run expected = runWith(plain);
        const Run got = runWith(hostile);
        QVERIFY2(printable(got.out) && printable(got.err), (said + got.out + got.err).c_str());
        const bool json = std::find(command.begin(), command.end(), "--json") != command.end();
        // JSON writes a backslash as \\, so each escaped byte appears there with its backslash
        // doubled.
        const std::string jsonShown = replacedAll(shown, "\\", "\\\\");
        QCOMPARE(got.code, expected.code);
        // Every mention of the plain path in the plain run's output is swapped for the shown name.
        QVERIFY2(got.out == replacedAll(expected.out, plain, json ? jsonShown : shown),
                 (said + "\n" + got.out + "\nexpected:\n" + expected.out).c_str());
        // Standard error is never JSON, so the name appears there escaped only once.
        QVERIFY2(got.err == replacedAll(expected.err, plain, shown),
                 (said + "\n" + got.err + "\nexpected:\n" + expected.err).c_str());
        if (json) {
            QVERIFY(!parsedJson(got.out).isEmpty());
        }
    }
}

// One file named twice on one scale is divided once. Through a link or ".."
// it is the same file; the names of a hard link are split by the first
// save, and the second keeps the old table: the report says so.
void TestExpDatScripting::scaleOfOneFileNamedTwice() {
    // sub exists so that sub/../Exp.dat names a path that resolves back to Exp.dat.
    QVERIFY(QDir(dir_->path()).mkdir("sub"));
    QVERIFY(QFile::link(path("Exp.dat"), path("link.dat")));
    // A hard link through POSIX link(); 0 means success.
    QCOMPARE(::link(path("Exp.dat").toLocal8Bit().constData(),
                    path("hard.dat").toLocal8Bit().constData()),
             0);
    const Run dry = run({"scale", "-n", "--index", "2", "{dir}/Exp.dat", "{dir}/hard.dat"});
    QCOMPARE(dry.code, cli::kExitOk);
    // A dry run already warns that the save would split the hard link's names, and it skips
    // hard.dat.
    QCOMPARE(dry.errText(), "expdat scale: " + path("hard.dat") +
                                ": a hard link to the same file as " + path("Exp.dat") +
                                "; the save of " + path("Exp.dat") +
                                " would split the two names, and " + path("hard.dat") +
                                " would keep the old table: skipped, not scaled\n");
    // A dry run writes nothing: the second name would be scaled once, not "already".
    const Run drySame = run({"scale", "-n", "--index", "2", "{dir}/Exp.dat", "{dir}/link.dat"});
    QCOMPARE(drySame.errText(), "expdat scale: " + path("link.dat") + ": the same file as " +
                                    path("Exp.dat") + ", which would be scaled once; skipped\n");

    // Four names of one file: the path itself, a symbolic link, a path through "..", and a hard
    // link.
    const Run result = run({"scale", "--index", "2", "{dir}/Exp.dat", "{dir}/link.dat",
                            "{dir}/sub/../Exp.dat", "{dir}/hard.dat"});
    QCOMPARE(result.code, cli::kExitOk);
    // Only the first name is scaled and reported on standard output; the others are told on
    // standard error.
    QCOMPARE(result.outText().count('\n'), 1);
    QCOMPARE(result.errText(),
             "expdat scale: " + path("link.dat") + ": the same file as " + path("Exp.dat") +
                 ", already scaled; skipped\n"
                 "expdat scale: " +
                 path("sub/../Exp.dat") + ": the same file as " + path("Exp.dat") +
                 ", already scaled; skipped\n"
                 "expdat scale: " +
                 path("hard.dat") + ": a hard link to the same file as " + path("Exp.dat") +
                 "; the save of " + path("Exp.dat") + " split the two names, and " +
                 path("hard.dat") +
                 " keeps the old table: skipped, not scaled (scale it on its own to divide it "
                 "too)\n");
    // The save gave Exp.dat new bytes, while hard.dat keeps the old ones.
    QCOMPARE(readAll(path("hard.dat")), fiveLevels());
    QCOMPARE(run({"show", "--csv", "{dir}/Exp.dat"}).outText().section('\n', 1, 1),
             QString("1,1,50"));
}

QTEST_GUILESS_MAIN(TestExpDatScripting)
#include "tst_expdatscripting.moc"
