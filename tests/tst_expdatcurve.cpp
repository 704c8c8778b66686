// expdat curve (formulas, anchor levels, smoothing) and check --strict: the
// exact whole numbers each shape stores, refusals that leave every file as it
// was, the report as set gives it, and the warnings of a strict check.

#include "clirun.h"
#include "curveshape.h"
#include "expdatcli.h"
#include "expdatfile.h"
#include "levelrows.h"
#include "muparserlibrary.h"
#include "numbertext.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace lxe;

using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;
using Run = clirun::CliRun;
using clirun::runCli;

namespace {

// A file as Save writes it: levels 1 to N with the experience texts given
// ("100 200 300"), LevelCodes 1 to N unless `codes` names them, and the
// final level N + 1 with LevelCode `finalCode` (default N + 1).
QByteArray tableFile(const QString& experiences, const QStringList& codes = {},
                     const QString& finalCode = {}) {
    std::vector<testbytes::SavedLevel> levels;
    // Skipping empty parts lets rows use repeated spaces; each remaining text is one level.
    const QStringList texts = experiences.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // When codes is shorter than the list of experiences, the remaining levels get their own
        // number as LevelCode.
        const QString code = i < codes.size() ? codes[i] : QString::number(i + 1);
        levels.push_back({code.toStdString(), texts[i].toStdString()});
    }
    // "100 200 300" gives a final level 4 with LevelCode "4" unless finalCode names another.
    const QString last = finalCode.isEmpty() ? QString::number(texts.size() + 1) : finalCode;
    // The bytes come from testbytes::savedFile and are converted to a QByteArray for writing.
    return toQt(testbytes::savedFile(levels, last.toStdString()));
}

// The experience of levels 1 to LevelMax - 1 as show prints them, "100 200 ...".
QString shownExperiences(const QString& path) {
    // The file is loaded with '.' as the decimal separator, matching how formatNumber prints
    // below.
    const auto loaded = expdat::loadFile(path.toStdString(), '.');
    // A file that fails to load gives a marker string holding the error, so QCOMPARE shows why,
    // instead of an empty list.
    if (!loaded) {
        return QStringLiteral("<does not load: %1>")
            .arg(QString::fromStdString(loaded.error().message));
    }
    QStringList shown;
    for (const cli::ShownLevel& level : cli::shownLevels(loaded.value())) {
        // Levels without an experience are left out, so the result lists levels 1 to LevelMax - 1.
        if (level.experience) {
            shown << QString::fromStdString(formatNumber(*level.experience, '.'));
        }
    }
    return shown.join(QLatin1Char(' '));
}

// Maps the path of every file under the folder, hidden ones and those in subfolders included, to
// its bytes. Equal snapshots mean no file was written, added or removed.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The lock file is left out, so whether it exists after a run does not affect the
        // comparison.
        if (it.fileName() != QLatin1String(testfiles::kLockFileName)) {
            files.insert(path, readAll(path));
        }
    }
    return files;
}

// Text that is not a JSON object gives an empty object, so later value lookups return nothing and
// their comparisons fail.
QJsonObject parsedJson(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

constexpr char kTen[] = "100 200 300 400 500 600 700 800 900 1000"; // LevelMax 11

} // namespace

// init runs before every row, so each row works in a new temporary directory.
class TestExpdatCurve : public QObject {
    Q_OBJECT

private slots:
    void init();

    void shapes_data();
    void shapes();
    void refusals_data();
    void refusals();
    void reportsAndSavesAsSet();
    void jsonAndDryRun();
    void formulaErrorsNameTheLevel();
    void muParserThatCannotBeUsed_data();
    void muParserThatCannotBeUsed();
    void muParserLoadedOnlyForFormulas_data();
    void muParserLoadedOnlyForFormulas();

    void strictCheck_data();
    void strictCheck();
    void strictCheckJson();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    // Data rows are built before the row's directory exists, so they name the file as "{f}". Each
    // argument containing it gets this row's Exp.dat path instead.
    QStringList expanded(QStringList args) const {
        for (QString& arg : args) {
            arg.replace(QStringLiteral("{f}"), path(QStringLiteral("Exp.dat")));
        }
        return args;
    }
    // Replacing it in init destroys the previous QTemporaryDir, which removes that row's
    // directory.
    std::unique_ptr<QTemporaryDir> dir_;
};

// Qt Test calls this before every test function and before each of its data rows.
void TestExpdatCurve::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// --- what each shape stores --------------------------------------------------

void TestExpdatCurve::shapes_data() {
    // table holds the experiences of levels 1 to N; expected is what show prints afterwards for
    // the same levels.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");

    const QString five = QStringLiteral("100 200 300 400 500"); // LevelMax 6
    // Formulas: 1000 * L^2.2 rounded down; old, LevelMax, functions, spans.
    QTest::newRow("formula power")
        << five << QStringList{"--formula", "1000*L^2.2"} << "1000 4594 11211 21112 34493";
    // Each level's stored experience times 1.5: 100 becomes 150.
    QTest::newRow("formula old") << five << QStringList{"--formula", "old*1.5"}
                                 << "150 300 450 600 750";
    // At level 4, 30*16 = 480 exceeds the old 400, while at level 3, 270 is below 300 and 300
    // stays.
    QTest::newRow("formula max") << five << QStringList{"--formula", "max(old, 30*L^2)"}
                                 << "100 200 300 480 750";
    // Only levels 4 and 5 change: 4*6 = 24 and 5*6 = 30, since LevelMax is 6.
    QTest::newRow("formula levels")
        << five << QStringList{"--levels", "4-5", "--formula", "L*LevelMax"} << "100 200 300 24 30";
    // 7.9 is stored as 7, rounded down.
    QTest::newRow("formula one level")
        << five << QStringList{"--levels", "2", "--formula", "7.9"} << "100 7 300 400 500";
    // 1/3 and 2/3 round down to 0, while 3/3, 4/3 and 5/3 give 1.
    QTest::newRow("formula rounds down to 0")
        << five << QStringList{"--formula", "L/3"} << "0 0 1 1 1";
    QTest::newRow("formula condition")
        << five << QStringList{"--formula", "L < 3 ? old : old*2"} << "100 200 600 800 1000";
    // Traced per level: L=1 gives 2, L=2 gives 1, L=3 gives 4, L=4 gives 3 and L=5 gives 1.
    QTest::newRow("formula comparisons")
        << five << QStringList{"--formula", "L==2 || L>=5 ? 1 : L<=1 ? 2 : L!=3 ? 3 : 4"}
        << "2 1 4 3 1";
    // A formula of exactly 1000 bytes is accepted; the refusal rows show 1001 bytes refused.
    QTest::newRow("formula of 1000 bytes")
        << five << QStringList{"--formula", "L" + QString(" ").repeated(999)} << "1 2 3 4 5";

    // Anchors: two give a geometric stretch, more the monotone cubic in log space.
    QTest::newRow("two anchors") << kTen << QStringList{"--through", "1=100,3=400"}
                                 << "100 200 400 400 500 600 700 800 900 1000";
    // Between the anchors the values rise without overshoot. Levels after the last anchor keep
    // their old experience.
    QTest::newRow("three anchors") << kTen << QStringList{"--through", "1=100,3=400,5=6400"}
                                   << "100 188 400 1425 6400 600 700 800 900 1000";
    // Anchors are sorted by level before use, so the result equals that of the previous row.
    QTest::newRow("anchors in any order") << kTen << QStringList{"--through", "5=6400,1=100,3=400"}
                                          << "100 188 400 1425 6400 600 700 800 900 1000";
    // Four anchors with uneven gaps still pass exactly through 150, 1000 and 20000.
    QTest::newRow("four uneven anchors")
        << kTen << QStringList{"--through", "1=100,2=150,6=1000,10=20000"}
        << "100 150 230 359 581 1000 1923 4111 9163 20000";
    // Anchor values accept exponents in either case.
    QTest::newRow("anchor with exponent") << kTen << QStringList{"--through", "9=1e4,10=2.5E4"}
                                          << "100 200 300 400 500 600 700 800 10000 25000";
    // With --extend, levels after the last anchor continue its ratio of 2, from 800 at level 4 to
    // 51200 at level 10.
    QTest::newRow("extend") << kTen << QStringList{"--through", "2=200,4=800", "--extend"}
                            << "100 200 400 800 1600 3200 6400 12800 25600 51200";
    // --levels 1-6 stops the extension at 3200; levels 7 to 10 keep their old values.
    QTest::newRow("extend over levels")
        << kTen << QStringList{"--through", "2=200,4=800", "--extend", "--levels", "1-6"}
        << "100 200 400 800 1600 3200 700 800 900 1000";

    // Smoothing: a geometric stretch comes back exactly; end slopes follow
    // the growth outside, limited to three times the stretch's own.
    QTest::newRow("smooth one bump")
        << "100 200 400 5000 1600 3200 6400" << QStringList{"--smooth", "4"}
        << "100 200 400 800 1600 3200 6400";
    // The values between 200 and 3200 are ignored, and a ratio of 2 per level rebuilds 400, 800
    // and 1600.
    QTest::newRow("smooth a stretch") << "100 200 9 9 9 3200 6400" << QStringList{"--smooth", "3-5"}
                                      << "100 200 400 800 1600 3200 6400";
    // The geometric middle of 100 and 400 would be 200. Following the tenfold rise before level 3
    // gives 334 instead.
    QTest::newRow("smooth limited slopes")
        << "10 100 7 400 410" << QStringList{"--smooth", "3"} << "10 100 334 400 410";
    QTest::newRow("smooth a longer stretch")
        << "10 100 7 7 1000 1100" << QStringList{"--smooth", "3-4"} << "10 100 494 880 1000 1100";
    // With only one level on each side, the middle falls back to the geometric 200.
    QTest::newRow("smooth without neighbours")
        << "100 7 400" << QStringList{"--smooth", "2"} << "100 200 400";
}

// Each row writes the table, runs curve on it and compares what show would print.
void TestExpdatCurve::shapes() {
    QFETCH(QString, table);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    writeAll(path("Exp.dat"), tableFile(table));
    const Run run = runCli(expanded(QStringList{"curve", "{f}"} + args));
    QVERIFY2(run.code == cli::kExitOk, qPrintable(run.err));
    // A successful run writes nothing to stderr.
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    QCOMPARE(shownExperiences(path("Exp.dat")), expected);
    // The .sav backup must hold exactly the bytes the file had before the change.
    QCOMPARE(readAll(path("Exp.dat.sav")), tableFile(table));
}

// --- refusals ----------------------------------------------------------------

void TestExpdatCurve::refusals_data() {
    // code is the expected exit code; said lists texts the error output must contain.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("said"); // each must be in the message

    const QString five = QStringLiteral("100 200 300 400 500");
    const int usage = cli::kExitUsage;
    const int failed = cli::kExitFailed;
    // In these rows, problems with the arguments themselves exit with kExitUsage, and problems
    // found only against the file's levels exit with kExitFailed.
    QTest::newRow("formula does not parse") << five << QStringList{"--formula", "1000*x"} << usage
                                            << QStringList{"\"1000*x\" does not parse", "\"x\""};
    // A formula ending in an operator does not parse.
    QTest::newRow("formula unfinished")
        << five << QStringList{"--formula", "L^"} << usage << QStringList{"does not parse"};
    // A formula of blanks only is refused as empty, not as unparsable.
    QTest::newRow("formula empty")
        << five << QStringList{"--formula", " "} << usage << QStringList{"empty"};
    // muParser's C interface aborts on a token of about 2,000 bytes.
    QTest::newRow("formula of one long name")
        << five << QStringList{"--formula", QString(2100, 'a')} << usage
        << QStringList{"2100 bytes long", "at most 1000"};
    // "L" plus 50,000 copies of "+L" is 100001 bytes, far above the 1000-byte limit.
    QTest::newRow("formula of 100 kB")
        << five << QStringList{"--formula", "L" + QString("+L").repeated(50'000)} << usage
        << QStringList{"100001 bytes long"};
    // Assignment would set every level: a typo for "==" is refused, naming the "=".
    QTest::newRow("formula assigns to L")
        << five << QStringList{"--formula", "L=5 ? 100 : old"} << usage
        << QStringList{"assigns with \"=\" at byte 2", "write \"==\" to compare"};
    // "LevelMax" is 8 bytes, so its "=" is byte 9, counted from 1.
    QTest::newRow("formula assigns to LevelMax")
        << five << QStringList{"--formula", "LevelMax=1"} << usage
        << QStringList{"assigns with \"=\" at byte 9"};
    // For a compound operator, the byte is that of its first character: "+" is byte 4 of "old+=1".
    QTest::newRow("formula adds in place") << five << QStringList{"--formula", "old+=1"} << usage
                                           << QStringList{"assigns with \"+=\" at byte 4"};
    // One byte above the 1000 that the shapes rows accept.
    QTest::newRow("formula of 1001 bytes")
        << five << QStringList{"--formula", "L" + QString(" ").repeated(1000)} << usage
        << QStringList{"1001 bytes long"};
    // A comma-separated formula yields two results per level, and that is refused.
    QTest::newRow("formula of two values")
        << five << QStringList{"--formula", "L,2"} << usage << QStringList{"gives 2 values"};
    // sqrt(3-L) is defined for levels 1 to 3, and level 4 is the first to give NaN.
    QTest::newRow("formula not a number") << five << QStringList{"--formula", "sqrt(3-L)"} << failed
                                          << QStringList{"level 4:", "NaN"};
    // Level 3 gives 0, which is accepted; level 4 gives -100, the first negative value.
    QTest::newRow("formula negative") << five << QStringList{"--formula", "300-100*L"} << failed
                                      << QStringList{"level 4:", "-100", "negative"};
    // At level 1 the divisor is 0, so the value is Infinity.
    QTest::newRow("formula not finite") << five << QStringList{"--formula", "1/(L-1)"} << failed
                                        << QStringList{"level 1:", "Infinity", "not finite"};
    // With five levels, LevelMax is 6, and the range 3-6 reaches it.
    QTest::newRow("formula beyond the final level")
        << five << QStringList{"--levels", "3-6", "--formula", "L"} << failed
        << QStringList{"level 6 is the final level"};
    QTest::newRow("anchors do not rise") << five << QStringList{"--through", "1=500,3=400"} << usage
                                         << QStringList{"\"1=500\"", "\"3=400\"", "rise"};
    // The message names the anchors in level order, "1=400" before "3=400", whatever order they
    // were given in.
    QTest::newRow("anchors equal") << five << QStringList{"--through", "3=400,1=400"} << usage
                                   << QStringList{"\"1=400\"", "\"3=400\"", "rise"};
    QTest::newRow("anchor of 0") << five << QStringList{"--through", "1=0,3=400"} << usage
                                 << QStringList{"\"1=0\"", "above 0"};
    QTest::newRow("anchor below 0") << five << QStringList{"--through", "1=-5,3=400"} << usage
                                    << QStringList{"\"1=-5\"", "above 0"};
    // An anchor without "=" is named in the message along with the expected form.
    QTest::newRow("anchor malformed")
        << five << QStringList{"--through", "1=100,3"} << usage << QStringList{"\"3\"", "LEVEL=XP"};
    QTest::newRow("one anchor") << five << QStringList{"--through", "1=100"} << usage
                                << QStringList{"at least two"};
    QTest::newRow("anchor level twice")
        << five << QStringList{"--through", "2=100,2=300"} << usage << QStringList{"same level"};
    QTest::newRow("anchor on the final level")
        << five << QStringList{"--through", "1=100,6=900"} << failed
        << QStringList{"level 6 is the final level"};
    // A ratio of 1e300 per level would give level 3 about 1e600, which no double holds.
    QTest::newRow("extend beyond any number")
        << five << QStringList{"--through", "1=1,2=1e300", "--extend"} << failed
        << QStringList{"level 3:"};
    // Smoothing needs the level before the stretch, and level 1 has none.
    QTest::newRow("smooth level 1") << five << QStringList{"--smooth", "1-2"} << failed
                                    << QStringList{"level 1:", "level before"};
    // A stretch of 4-5 needs level 6 after it, and 6 is the final level.
    QTest::newRow("smooth to the final level") << five << QStringList{"--smooth", "4-5"} << failed
                                               << QStringList{"level 6 is the final level"};
    // The ends 500 and 400 fall, so no rising curve fits between them.
    QTest::newRow("smooth ends that do not rise")
        << "100 500 7 400 600" << QStringList{"--smooth", "3"} << failed
        << QStringList{"level 2", "level 4", "500", "400"};
    QTest::newRow("smooth between equal ends")
        << "100 400 7 400 600" << QStringList{"--smooth", "3"} << failed
        << QStringList{"level 2", "level 4", "rises"};
    // An end of 0 leaves no ratio to grow from.
    QTest::newRow("smooth from 0")
        << "0 7 400 600" << QStringList{"--smooth", "2"} << failed << QStringList{"above 0"};
    QTest::newRow("no shape") << five << QStringList{} << usage << QStringList{"--formula"};
    QTest::newRow("two shapes") << five << QStringList{"--formula", "L", "--smooth", "2"} << usage
                                << QStringList{"one of"};
    // --extend only combines with --through.
    QTest::newRow("extend without anchors")
        << five << QStringList{"--smooth", "2", "--extend"} << usage << QStringList{"--extend"};
    QTest::newRow("levels with smooth") << five << QStringList{"--smooth", "2", "--levels", "2-3"}
                                        << usage << QStringList{"--levels"};
    // --levels with --through requires --extend as well.
    QTest::newRow("levels with anchors alone")
        << five << QStringList{"--through", "1=1,2=2", "--levels", "1-3"} << usage
        << QStringList{"--extend"};
    // A range written high to low is refused and quoted as given.
    QTest::newRow("levels backwards") << five << QStringList{"--levels", "4-2", "--formula", "L"}
                                      << usage << QStringList{"\"4-2\""};
}

// A refusal writes nothing: the file, its older backup and the history stay.
void TestExpdatCurve::refusals() {
    QFETCH(QString, table);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QStringList, said);
    writeAll(path("Exp.dat"), tableFile(table));
    // A backup already present must survive a refused run unchanged.
    writeAll(path("Exp.dat.sav"), "an older backup");
    const auto before = snapshot(dir_->path());
    // Every row runs twice, plain and with --json. The code and the stderr message must be the
    // same, and nothing may be written either way.
    for (const QStringList& extra : {QStringList{}, QStringList{"--json"}}) {
        const Run run = runCli(expanded(QStringList{"curve", "{f}"} + args + extra));
        QCOMPARE(run.code, code);
        for (const QString& words : said) {
            QVERIFY2(run.err.contains(words), qPrintable(run.err));
        }
        // Only refusals that depend on the file's levels end with this sentence.
        if (code == cli::kExitFailed) {
            QVERIFY2(run.err.endsWith(QStringLiteral("Nothing was written.\n")),
                     qPrintable(run.err));
        }
        QCOMPARE(snapshot(dir_->path()), before);
    }
}

// The report and the bytes are those of set storing the same numbers.
void TestExpdatCurve::reportsAndSavesAsSet() {
    writeAll(path("Exp.dat"), tableFile(kTen));
    writeAll(path("Set.dat"), tableFile(kTen));
    // Through 2=200 and 4=800 with a ratio of 2, levels 1 to 6 become 100 200 400 800 1600 3200.
    // Levels 1 and 2 already hold these values, so four levels change.
    const Run curve = runCli(
        expanded({"curve", "{f}", "--through", "2=200,4=800", "--extend", "--levels", "1-6"}));
    // The same four new values stored with set, for comparison.
    const Run set = runCli({"set", path("Set.dat"), "3=400", "4=800", "5=1600", "6=3200"});
    QCOMPARE(curve.code, cli::kExitOk);
    QCOMPARE(set.code, cli::kExitOk);
    // Both commands must write byte-identical files.
    QCOMPARE(readAll(path("Exp.dat")), readAll(path("Set.dat")));
    // The summary lists the first three changes and counts the rest, here "and 1 more".
    const QString changes = QStringLiteral(
        "4 levels changed: level 3: experience 300 -> 400; level 4: experience 400 -> 800; "
        "level 5: experience 500 -> 1600; and 1 more");
    // curve adds the range, the anchor count and "extended" before the summary it shares with set.
    QCOMPARE(curve.out, path("Exp.dat") + ": levels 1-6 through 2 anchors, extended: " + changes +
                            " (old file kept as " + path("Exp.dat") + ".sav)\n");
    QCOMPARE(set.out, path("Set.dat") + ": " + changes + " (old file kept as " + path("Set.dat") +
                          ".sav)\n");

    // Run again: the file already holds these bytes, and nothing is written.
    const auto before = snapshot(dir_->path());
    // With --exit-code, a run that changes nothing still exits with kExitOk.
    const Run again = runCli(expanded({"curve", "{f}", "--through", "2=200,4=800", "--extend",
                                       "--levels", "1-6", "--exit-code"}));
    QCOMPARE(again.code, cli::kExitOk);
    QVERIFY2(again.out.endsWith(": no level changed (file unchanged; nothing was written)\n"),
             qPrintable(again.out));
    // The file's bytes already match, so neither it nor its backup is touched.
    QCOMPARE(snapshot(dir_->path()), before);
}

void TestExpdatCurve::jsonAndDryRun() {
    writeAll(path("Exp.dat"), tableFile(QStringLiteral("100 200 300 400 500")));
    const auto before = snapshot(dir_->path());
    // -n computes the changes without writing. With --exit-code, a pending change gives
    // kExitChanged.
    const Run dry = runCli(expanded(
        {"curve", "{f}", "--formula", "old*2", "--levels", "4-5", "-n", "--json", "--exit-code"}));
    QCOMPARE(dry.code, cli::kExitChanged);
    QCOMPARE(snapshot(dir_->path()), before);
    const QJsonObject report = parsedJson(dry.out);
    QCOMPARE(report.value("command").toString(), QStringLiteral("curve"));
    QCOMPARE(report.value("dryRun").toBool(), true);
    const QJsonObject file = report.value("files").toArray().at(0).toObject();
    QCOMPARE(file.value("changed").toBool(), true);
    // A dry run makes no backup, so the backup field is null.
    QCOMPARE(file.value("backup"), QJsonValue(QJsonValue::Null));
    const QJsonArray changes = file.value("changes").toArray();
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.at(0).toObject().value("level").toInt(), 4);
    // Level 4 doubles from 400 to 800, and level 5 from 500 to 1000.
    QCOMPARE(changes.at(0).toObject().value("old").toObject().value("experience").toInt(), 400);
    QCOMPARE(changes.at(0).toObject().value("new").toObject().value("experience").toInt(), 800);
    QCOMPARE(changes.at(1).toObject().value("new").toObject().value("experience").toInt(), 1000);

    const Run real =
        runCli(expanded({"curve", "{f}", "--formula", "old*2", "--levels", "4-5", "--json"}));
    QCOMPARE(real.code, cli::kExitOk);
    QJsonObject realFile = parsedJson(real.out).value("files").toArray().at(0).toObject();
    // The real run reports exactly the changes the dry run predicted.
    QCOMPARE(realFile.value("changes"), file.value("changes"));
    QCOMPARE(realFile.value("backup").toString(), path("Exp.dat") + ".sav");
    QCOMPARE(shownExperiences(path("Exp.dat")), QStringLiteral("100 200 300 800 1000"));
}

// The library the command runs: errors carry the level as their record, and
// the values are the formula's before any rounding.
void TestExpdatCurve::formulaErrorsNameTheLevel() {
    // Calls the library directly, without the command line around it.
    const auto loaded = expdat::decodeFile(testbytes::simpleFile(6), '.');
    QVERIFY(loaded.ok());
    const auto values = curve::formulaValues(loaded.value(), "old + L/4", {2, 3});
    QVERIFY(values.ok());
    // Values are not rounded here: 200 + 2/4 gives 200.5, and 300 + 3/4 gives 300.75.
    QCOMPARE(values.value(), (curve::LevelValues{{2, 200.5}, {3, 300.75}}));
    // ln(L-3) at level 2 is ln(-1), which gives NaN, so the error's record is 2.
    const auto refused = curve::formulaValues(loaded.value(), "ln(L-3)", {2, 5});
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error().record, 2);
    QCOMPARE(QString::fromStdString(refused.error().value), QStringLiteral("NaN"));
}

void TestExpdatCurve::muParserThatCannotBeUsed_data() {
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("reason");
    // A name the dynamic loader cannot find at all.
    QTest::newRow("missing") << "libmuparser-of-no-one.so.9"
                             << "libmuparser-of-no-one.so.9: ";
    // A library that loads but does not have muParser's functions.
    QTest::newRow("another library") << "libc.so.6"
                                     << "lacks a function: ";
}

// A library that cannot serve is refused, naming it and the package to install.
void TestExpdatCurve::muParserThatCannotBeUsed() {
    QFETCH(QString, library);
    QFETCH(QString, reason);
    // Opening the library is expected to fail for both rows, each for its own reason.
    const auto opened = curve::MuParserLibrary::open(library.toStdString());
    QVERIFY(!opened.ok());
    const QString message = QString::fromStdString(opened.error().message);
    // The message has the form "formulas need muParser, and NAME cannot be loaded (REASON);
    // install the package libmuparser2v5".
    QVERIFY2(message.startsWith("formulas need muParser, and " + library + " cannot be loaded ("),
             qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(message.endsWith("); install the package libmuparser2v5"), qPrintable(message));
}

void TestExpdatCurve::muParserLoadedOnlyForFormulas_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("show") << QStringList{"show", "{f}"} << false;
    QTest::newRow("check --strict") << QStringList{"check", "--strict", "{f}"} << false;
    QTest::newRow("set") << QStringList{"set", "{f}", "2=250", "-n"} << false;
    QTest::newRow("curve --smooth") << QStringList{"curve", "{f}", "--smooth", "2", "-n"} << false;
    // The only row in which the library is expected to be loaded.
    QTest::newRow("curve --formula")
        << QStringList{"curve", "{f}", "--formula", "old*2", "-n"} << true;
}

// The program loads muParser for a formula and for nothing else, so that
// every other command starts without it (the dynamic loader tells, on glibc).
void TestExpdatCurve::muParserLoadedOnlyForFormulas() {
    QFETCH(QStringList, args);
    QFETCH(bool, loaded);
    writeAll(path("Exp.dat"), tableFile(QStringLiteral("100 200 300")));
    // LD_DEBUG=libs makes the glibc dynamic loader print each library it looks for to stderr.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_DEBUG", "libs");
    QProcess program;
    program.setProcessEnvironment(environment);
    // The built program is run as a separate process, so the loader's output belongs to that run
    // alone.
    program.start(EXPDAT_PROGRAM, expanded(args));
    // The wait is limited to 60 seconds.
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), cli::kExitOk);
    const QString loader = QString::fromLocal8Bit(program.readAllStandardError());
    // The C library is the one every build loads (the C++ runtime may be linked in).
    QVERIFY2(loader.contains("find library=libc.so"), "LD_DEBUG=libs told nothing");
    // Any mention of libmuparser in the loader output counts as loaded.
    QCOMPARE(loader.contains("libmuparser"), loaded);
}

// --- check --strict ----------------------------------------------------------

void TestExpdatCurve::strictCheck_data() {
    // The table and the codes are turned into a file by tableFile.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("codes");    // LevelCodes of levels 1 to N, where not 1 to N
    QTest::addColumn<QString>("finalCode");    // of the final level, where not N + 1
    QTest::addColumn<QStringList>("warnings"); // "code: levels"
    QTest::addColumn<QString>("firstMessage"); // empty: not compared

    // A rising table with default LevelCodes gives no warning.
    QTest::newRow("rising") << "100 200 300" << QStringList{} << QString() << QStringList{}
                            << QString();
    QTest::newRow("a dip") << "100 300 200 400" << QStringList{} << QString()
                           << QStringList{"notRising: 3"}
                           << "the experience does not rise at 1 level: level 3 (200 after 300)";
    // Equal experience on two levels counts as not rising, at the second one.
    QTest::newRow("flat") << "100 100 200" << QStringList{} << QString()
                          << QStringList{"notRising: 2"} << QString();
    // The message lists three levels and counts the fourth as "and 1 more".
    QTest::newRow("falling")
        << "500 400 300 200 100" << QStringList{} << QString() << QStringList{"notRising: 2 3 4 5"}
        << "the experience does not rise at 4 levels: level 2 (400 after "
           "500); level 3 (300 after 400); level 4 (200 after 300); and 1 more";
    // 999999999999999 is the largest whole number below 10^15 and gives no warning.
    QTest::newRow("just below 10^15")
        << "100 999999999999999" << QStringList{} << QString() << QStringList{} << QString();
    // Both 1E+15 and 2E+15 are at or above 10^15, so levels 2 and 3 are listed.
    QTest::newRow("10^15") << "100 1E+15 2E+15" << QStringList{} << QString()
                           << QStringList{"beyondExactDigits: 2 3"}
                           << "experience of 10^15 or more, beyond what 15 significant digits "
                              "keep exactly at 2 levels: level 2 (1E+15); level 3 (2E+15)";
    // Level 2's LevelCode of 7 differs from its number; levels 1 and 3 match theirs.
    QTest::newRow("LevelCode") << "100 200 300" << QStringList{"1", "7", "3"} << QString()
                               << QStringList{"levelCodeDiffers: 2"}
                               << "the LevelCode differs from the level number at 1 level: level "
                                  "2 (LevelCode 7)";
    // The load gives the final level its own number as LevelCode (and a save
    // writes that), whatever the file held there: nothing to warn of.
    QTest::newRow("final LevelCode as the load sets it")
        << "100 200 300" << QStringList{} << "-4" << QStringList{} << QString();
    // Level 1 has LevelCode 0, level 2 holds 1E+16, and level 3's 50 is below it. Each warning
    // code lists its own level.
    QTest::newRow("all three") << "100 1E+16 50" << QStringList{"0", "2", "3"} << QString()
                               << QStringList{"notRising: 3", "beyondExactDigits: 2",
                                              "levelCodeDiffers: 1"}
                               << QString();
}

// Warnings only with --strict, one line each after the file's line, and then exit 1.
void TestExpdatCurve::strictCheck() {
    // Each row checks the same file three ways: plain check, check --strict, and check --strict
    // --json.
    QFETCH(QString, table);
    QFETCH(QStringList, codes);
    QFETCH(QString, finalCode);
    QFETCH(QStringList, warnings);
    QFETCH(QString, firstMessage);
    const QString file = path("Exp.dat");
    writeAll(file, tableFile(table, codes, finalCode));
    // LevelMax is the number of experiences plus the final level: "100 200 300" gives 4.
    const QString levelMax = QString::number(table.split(QLatin1Char(' ')).size() + 1);
    const QString validLine = file + ": valid, LevelMax " + levelMax + "\n";

    // Without --strict, every row's file is valid and exits with kExitOk.
    const Run plain = runCli({"check", file});
    QCOMPARE(plain.code, cli::kExitOk);
    QCOMPARE(plain.out, validLine);

    const Run strict = runCli({"check", "--strict", file});
    // Any warning makes the strict run exit with kExitFailed.
    QCOMPARE(strict.code, warnings.isEmpty() ? cli::kExitOk : cli::kExitFailed);
    QStringList lines = strict.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One valid line plus one line per warning code.
    QCOMPARE(lines.size(), warnings.size() + 1);
    QCOMPARE(lines.takeFirst() + "\n", validLine);
    for (const QString& line : lines) {
        QVERIFY2(line.startsWith(file + ": warning: "), qPrintable(line));
    }
    if (!firstMessage.isEmpty()) {
        QCOMPARE(lines.first(), file + ": warning: " + firstMessage);
    }

    // The JSON run must agree with the text run on the exit code.
    const Run json = runCli({"check", "--strict", "--json", file});
    QCOMPARE(json.code, strict.code);
    const QJsonObject report = parsedJson(json.out);
    QCOMPARE(report.value("ok").toBool(), warnings.isEmpty());
    const QJsonObject entry = report.value("files").toArray().at(0).toObject();
    // Warnings do not change the file's status from "valid"; only ok turns false.
    QCOMPARE(entry.value("status").toString(), QStringLiteral("valid"));
    QCOMPARE(entry.value("ok").toBool(), warnings.isEmpty());
    QStringList found;
    // Rebuilds each warning as "code: levels", the form of the data column, keeping the order of
    // the array.
    for (const QJsonValue& warning : entry.value("warnings").toArray()) {
        QStringList levels;
        for (const QJsonValue& level : warning.toObject().value("levels").toArray()) {
            levels << QString::number(level.toInt());
        }
        found << warning.toObject().value("code").toString() + ": " + levels.join(' ');
    }
    QCOMPARE(found, warnings);
}

// Without --strict the JSON of check is as it always was: no warnings key.
void TestExpdatCurve::strictCheckJson() {
    // "300 200" falls at level 2, and "200 300" rises.
    writeAll(path("Exp.dat"), tableFile(QStringLiteral("300 200")));
    writeAll(path("Good.dat"), tableFile(QStringLiteral("200 300")));
    const Run plain = runCli({"check", "--json", path("Exp.dat")});
    QCOMPARE(plain.code, cli::kExitOk);
    const QJsonObject entry = parsedJson(plain.out).value("files").toArray().at(0).toObject();
    QVERIFY(!entry.contains("warnings"));
    QCOMPARE(entry.value("ok").toBool(), true);

    // One file with a warning fails the run; the other is still listed as fine.
    const Run both = runCli({"check", "--strict", "--json", path("Good.dat"), path("Exp.dat")});
    // One file with warnings is enough to fail a run over several files.
    QCOMPARE(both.code, cli::kExitFailed);
    const QJsonArray files = parsedJson(both.out).value("files").toArray();
    // Under --strict, a file without warnings has an empty warnings array and ok true.
    QCOMPARE(files.at(0).toObject().value("ok").toBool(), true);
    QCOMPARE(files.at(0).toObject().value("warnings").toArray().size(), 0);
    // The failing file, listed second, is the only one with ok false.
    QCOMPARE(files.at(1).toObject().value("ok").toBool(), false);
}

// Runs the tests without a GUI application; the moc include is needed because Q_OBJECT is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestExpdatCurve)
#include "tst_expdatcurve.moc"
