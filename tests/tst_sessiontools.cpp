// The libraries under the window's import, shaping, history and export,
// each held against what `expdat` does with the same file: the same table
// saved, the same refusal, the same report.

#include "clirun.h"
#include "curveshape.h"
#include "editsession.h"
#include "expdatfile.h"
#include "experiencechart.h"
#include "tableedits.h"
#include "tableexport.h"
#include "testbytes.h"
#include "testfiles.h"
#include "utf8text.h"
#include "versionhistory.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace lxe;
using clirun::runCli;
using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

// Most slots run one tool of the session through the library, then through `expdat` on a file with
// the same bytes, and compare the bytes, the exit status or the message. The two that do not are
// the history test, which asks `expdat` about the same file, and the chart test, which runs no
// `expdat` at all.
class TestSessionTools : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this before every test function, so each test starts in a new folder with a
    // five-level table (LevelMax 5, as the tests check).
    void init();
    void importIsAnUnsavedEditSavedAsImportSaves_data();
    void importIsAnUnsavedEditSavedAsImportSaves();
    void importRefusesAsImportDoes_data();
    void importRefusesAsImportDoes();
    void shapingIsAnUnsavedEditSavedAsCurveSaves_data();
    void shapingIsAnUnsavedEditSavedAsCurveSaves();
    void shapingRefusesAsCurveDoes_data();
    void shapingRefusesAsCurveDoes();
    void historyRowsAreWhatHistoryTells();
    void compareIsWhatDiffReports_data();
    void compareIsWhatDiffReports();
    void versionNotKeptSaysWhatIs_data();
    void versionNotKeptSaysWhatIs();
    void restoreIsWhatRestoreDoes_data();
    void restoreIsWhatRestoreDoes();
    void restoreWaitsForNoOtherSave();
    void exportWritesWhatExportWrites();
    void exportRefusesAsExportDoes_data();
    void exportRefusesAsExportDoes();
    void chartDrawsAShapingBeforeAndAfter();

private:
    // Three saves of `file`, each keeping the bytes it replaced as a
    // version; the last of them over a file that does not load.
    static void makeHistory(const std::string& file);
    // A file of its own beside the session's, holding the same bytes, for
    // `expdat` to edit.
    std::string twin(const std::string& name) const;
    // Held by pointer so that init can replace it. The folder from the previous test is removed
    // when its QTemporaryDir is destroyed here.
    std::unique_ptr<QTemporaryDir> dir_;
    // The session's table, always named Exp.dat, directly inside dir_.
    std::string file_;
};

void TestSessionTools::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The file is named Exp.dat to match the name the twins use in their own folders.
    file_ = dir_->filePath(QStringLiteral("Exp.dat")).toStdString();
    writeAll(QString::fromStdString(file_), toQt(testbytes::simpleFile(5)));
}

// The twin copies what file_ holds at the moment of the call. Callers therefore make it before
// they edit or save file_; otherwise the two files would start apart.
std::string TestSessionTools::twin(const std::string& name) const {
    const QString folder = dir_->filePath(QString::fromStdString(name));
    // Each twin gets its own subfolder, so it can also be named Exp.dat without sharing file_'s
    // folder, and so without sharing its kept versions.
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Exp.dat");
    writeAll(path, readAll(QString::fromStdString(file_)));
    return path.toStdString();
}

// The expected counts follow from the starting table: levels 1 to 4 hold 100, 200, 300 and 400,
// and level 5 is final.
void TestSessionTools::importIsAnUnsavedEditSavedAsImportSaves_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("indexBefore"); // the index the session holds unsaved
    QTest::addColumn<int>("levelMaxAfter");
    QTest::addColumn<int>("changed"); // levels the preview lists
    // With index 1, level 2 (200 to 250), level 4 (400 to 444) and level 5 (final to 500) change,
    // and level 6 is new. That gives four changed levels and LevelMax 6.
    QTest::newRow("two levels, one more level")
        << QByteArray("level,LevelCode,experience\n1,1,100\n2,2,250\n3,3,300\n4,4,"
                      "444\n5,5,500\n6,6,final\n")
        << 1 << 6 << 4;
    // Semicolons, CRLF line ends and a decimal comma, read as a table that lists no changed level.
    QTest::newRow("the same table in French spreadsheet form")
        << QByteArray("level;LevelCode;experience\r\n1;1;100\r\n2;2;200\r\n3;3;300\r\n4;4;"
                      "400,5\r\n5;5;final\r\n")
        << 1 << 5 << 0;
    // Save divides what the session holds by its index: the preview says
    // what Save would write now, and the import sets the index back to 1.
    QTest::newRow("over an unsaved index")
        << QByteArray("1,1,100\n2,2,200\n3,3,final\n") << 4 << 3 << 5;
}

// The session is first set to the row's index. The import is then previewed without changing
// anything, put as one edit, undone and redone. Finally it is saved and compared byte for byte
// with `expdat import` on the twin.
void TestSessionTools::importIsAnUnsavedEditSavedAsImportSaves() {
    QFETCH(QByteArray, csv);
    QFETCH(int, indexBefore);
    QFETCH(int, levelMaxAfter);
    QFETCH(int, changed);
    const std::string csvPath = dir_->filePath(QStringLiteral("levels.csv")).toStdString();
    writeAll(QString::fromStdString(csvPath), csv);
    const QByteArray original = readAll(QString::fromStdString(file_));
    // Made before the session saves anything, so the twin holds the untouched five-level table.
    const std::string other = twin("other");

    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    QVERIFY(session.setIndex(indexBefore).ok());
    // A snapshot, so the test can check that the preview and the undo both leave the session
    // exactly here.
    const editor::EditState before = session.state();
    const auto preview = editor::previewImport(session, csvPath);
    // The ternary calls error() only when the preview failed, so a passing preview never has its
    // error read.
    QVERIFY2(preview.ok(), preview.ok() ? "" : preview.error().message.c_str());
    const TableChanges& changes = preview.value().changes;
    QCOMPARE(changes.levelMaxBefore, 5);
    QCOMPARE(changes.levelMaxAfter, levelMaxAfter);
    QCOMPARE(int(changes.levels.size()), changed);
    for (const LevelChange& level : changes.levels) {
        // Old values as Save would write them now: divided by the index.
        if (level.before && level.before->experience) {
            // The division is in integers before the conversion. With index 4, level 2 gives
            // 100*2/4 = 50, and level 3 gives 300/4 = 75.
            QCOMPARE(*level.before->experience, double(100 * level.record / indexBefore));
        }
    }
    // A preview only computes; the session's state is still the snapshot.
    QVERIFY(session.state() == before);

    // The preview's next state goes in whole, which is why one undo below takes all of it back.
    QVERIFY(session.put(preview.value().next).ok());
    // The import sets the index back to 1, whatever the row set before.
    QCOMPARE(session.indexNumber(), 1.0);
    QCOMPARE(session.levelMax(), levelMaxAfter);
    QVERIFY(session.hasUnsavedEdits());
    // Until save, the file on disk keeps its original bytes.
    QCOMPARE(readAll(QString::fromStdString(file_)), original);
    // One edit, undone as a whole.
    QVERIFY(session.undo().ok());
    QVERIFY(session.state() == before);
    // Redone, so that the save below writes the import rather than the undone state.
    QVERIFY(session.redo().ok());

    QVERIFY(session.save().ok());
    const auto imported =
        runCli({"import", QString::fromStdString(other), "--csv", QString::fromStdString(csvPath)});
    QCOMPARE(imported.code, 0);
    QCOMPARE(readAll(QString::fromStdString(file_)), readAll(QString::fromStdString(other)));
}

void TestSessionTools::importRefusesAsImportDoes_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("line");
    QTest::newRow("cut short") << QByteArray("1,1,100\n2,2,200\n3,3,300\n") << 3;
    QTest::newRow("a bad row") << QByteArray(
                                      "level,LevelCode,experience\n1,1,100\n2,2,x\n3,3,final\n")
                               << 3;
    QTest::newRow("not UTF-8") << QByteArray("1,1,100\n2,2\xe9,200\n3,3,final\n") << 2;
    QTest::newRow("no rows") << QByteArray("\n\n") << -1;
}

// A refused CSV changes nothing and is said as `expdat import` says it,
// naming the file and the line.
void TestSessionTools::importRefusesAsImportDoes() {
    QFETCH(QByteArray, csv);
    QFETCH(int, line);
    const std::string csvPath = dir_->filePath(QStringLiteral("in.csv")).toStdString();
    writeAll(QString::fromStdString(csvPath), csv);
    // A refused preview is checked on a freshly loaded session. canUndo staying false shows that
    // nothing was pushed.
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    const auto preview = editor::previewImport(session, csvPath);
    QVERIFY(!preview.ok());
    QCOMPARE(preview.error().line, line);
    QCOMPARE(preview.error().stage, ErrorStage::Import);
    QCOMPARE(preview.error().file, csvPath);
    QVERIFY(!session.canUndo());
    const auto refused =
        runCli({"import", QString::fromStdString(file_), "--csv", QString::fromStdString(csvPath)});
    // `expdat import` exits 1 and prints the library's own error, passed through cli::shownMessage
    // after the command's prefix.
    QCOMPARE(refused.code, 1);
    QCOMPARE(refused.err,
             "expdat import: " + QString::fromStdString(cli::shownMessage(preview.error())) + "\n");
}

namespace {

// The shape `expdat curve`'s options ask for (as the tests give them).
curve::Shape shapeOf(const QStringList& options) {
    // options[1] is the formula, the anchors or, for --smooth, the span. A missing entry reads as
    // an empty string.
    const std::string value = options.value(1).toStdString();
    // --levels is recognised only in the third place, with its span in the fourth. --extend is
    // looked for anywhere in the list.
    const auto levels = options.size() > 3 && options[2] == "--levels"
                            ? curve::parseLevelSpan(options[3].toStdString())
                            : std::nullopt;
    if (options[0] == "--formula") {
        return curve::FormulaShape{value, levels};
    }
    if (options[0] == "--through") {
        return curve::AnchorShape{curve::parseAnchors(value).value(), options.contains("--extend"),
                                  levels};
    }
    // Anything other than --formula or --through is taken as --smooth, whose value must parse as a
    // span because it is dereferenced here.
    return curve::SmoothShape{*curve::parseLevelSpan(value)};
}

} // namespace

// Level 5 is final and is never shaped. A formula over every level therefore gives 4 values,
// anchors from 1 to 4 give 4, and smoothing 2-3 gives 2.
void TestSessionTools::shapingIsAnUnsavedEditSavedAsCurveSaves_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("shaped"); // levels the shape gives
    QTest::newRow("a formula over some levels")
        << QStringList{"--formula", "L*1000+old/3", "--levels", "1-3"} << 3;
    QTest::newRow("a formula over every level") << QStringList{"--formula", "1e15/7*L"} << 4;
    QTest::newRow("anchors") << QStringList{"--through", "1=100,4=900"} << 4;
    QTest::newRow("anchors extended")
        << QStringList{"--through", "2=150,3=500", "--levels", "1-4", "--extend"} << 4;
    QTest::newRow("smoothing") << QStringList{"--smooth", "2-3"} << 2;
}

// A shaping goes into the session as one unsaved edit, previewed first, and
// saves the very bytes `expdat curve` writes for the same shape.
void TestSessionTools::shapingIsAnUnsavedEditSavedAsCurveSaves() {
    // The shape is previewed, put as one unsaved edit and saved. The bytes are then compared with
    // those `expdat curve` writes to the twin for the same options.
    QFETCH(QStringList, options);
    QFETCH(int, shaped);
    const QByteArray original = readAll(QString::fromStdString(file_));
    const std::string other = twin("other");
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    const editor::EditState before = session.state();
    const auto preview = editor::previewShape(session, shapeOf(options));
    QVERIFY2(preview.ok(), preview.ok() ? "" : preview.error().message.c_str());
    QCOMPARE(int(preview.value().values.size()), shaped);
    // Shaping changes values only. LevelMax is 5 before and after, yet at least one level is
    // listed as changed.
    QCOMPARE(preview.value().table.before.levelMax, 5);
    QCOMPARE(preview.value().table.after.levelMax, 5);
    QVERIFY(!preview.value().table.changes.levels.empty());
    QVERIFY(session.state() == before);

    QVERIFY(session.put(preview.value().table.next).ok());
    QVERIFY(session.hasUnsavedEdits());
    QCOMPARE(readAll(QString::fromStdString(file_)), original);
    QVERIFY(session.save().ok());
    // The same option list the shape was built from is appended to the command, so both sides read
    // identical arguments.
    const auto shapedByCli = runCli(QStringList{"curve", QString::fromStdString(other)} + options);
    QVERIFY2(shapedByCli.code == 0, qPrintable(shapedByCli.err));
    QCOMPARE(readAll(QString::fromStdString(file_)), readAll(QString::fromStdString(other)));
}

// Each row is expected to be refused with the given ErrorCode, stored as an int so QTest can carry
// it.
void TestSessionTools::shapingRefusesAsCurveDoes_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::newRow("a formula over the final level")
        << QStringList{"--formula", "L", "--levels", "2-5"} << int(ErrorCode::FinalLevel);
    // At level 3 the formula gives 100-150 = -50.
    QTest::newRow("a negative value")
        << QStringList{"--formula", "100-L*50"} << int(ErrorCode::FormulaValueUnfit);
    QTest::newRow("an anchor on the final level")
        << QStringList{"--through", "1=100,5=900"} << int(ErrorCode::FinalLevel);
    QTest::newRow("smoothing without a level after")
        << QStringList{"--smooth", "3-4"} << int(ErrorCode::SmoothBeforeFinalLevel);
}

// A shape the table does not take changes nothing, and the refusal is the
// one `expdat curve` gives.
void TestSessionTools::shapingRefusesAsCurveDoes() {
    // A refused shape leaves the session as loaded, with nothing to undo, and `expdat curve` exits
    // 1.
    QFETCH(QStringList, options);
    QFETCH(int, code);
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    const editor::EditState before = session.state();
    const auto preview = editor::previewShape(session, shapeOf(options));
    QVERIFY(!preview.ok());
    QCOMPARE(int(preview.error().code), code);
    QVERIFY(session.state() == before && !session.canUndo());
    const auto refused = runCli(QStringList{"curve", QString::fromStdString(file_)} + options);
    QCOMPARE(refused.code, 1);
    // The CLI's message is the preview's error placed at the Edit stage and tied to file_. It is
    // built through atStage before the text is compared.
    const Error said = atStage(preview.error(), ErrorStage::Edit, file_);
    QCOMPARE(refused.err,
             "expdat curve: " + QString::fromStdString(cli::shownMessage(said)) + "\n");
}

// In order, the versions kept are: the original five-level bytes, the bytes after the first save,
// and the text "not a table".
void TestSessionTools::makeHistory(const std::string& file) {
    editor::EditSession session('.');
    QVERIFY(session.reload(file).ok());
    QVERIFY(session.store(0, "111", {"5", "1"}).ok());
    QVERIFY(session.save().ok());
    QVERIFY(session.takeBoxes({"7", "2"}).ok());
    QVERIFY(session.save().ok());
    // A file that does not load, put back to a table by a save of its own.
    writeAll(QString::fromStdString(file), "not a table");
    const auto adopted =
        session.adopt(file, expdat::decodeFile(testbytes::simpleFile(3), '.').value());
    QVERIFY(adopted.ok() && adopted.value().whyNotLoaded);
    QVERIFY(session.save().ok());
}

// The rows are what `expdat history --json` tells, line by line.
void TestSessionTools::historyRowsAreWhatHistoryTells() {
    // Three rows, one per kept version, compared field by field with the "versions" array of the
    // JSON report, in the same order.
    makeHistory(file_);
    const auto rows = editor::historyRows(file_, '.');
    QVERIFY2(rows.ok(), rows.ok() ? "" : rows.error().message.c_str());
    QCOMPARE(rows.value().size(), std::size_t(3));
    const auto told = runCli({"history", QString::fromStdString(file_), "--json"});
    QCOMPARE(told.code, 0);
    const QJsonArray versions =
        QJsonDocument::fromJson(told.out.toUtf8()).object().value("versions").toArray();
    QCOMPARE(versions.size(), 3);
    for (int i = 0; i < versions.size(); ++i) {
        const editor::HistoryRow& row = rows.value()[static_cast<std::size_t>(i)];
        const QJsonObject line = versions[i].toObject();
        QCOMPARE(line.value("version").toInteger(), qint64(row.version.serial));
        QCOMPARE(line.value("size").toInteger(), qint64(row.version.size));
        QCOMPARE(line.value("path").toString().toStdString(), row.version.path);
        // The report carries an "error" key exactly for the versions with no LevelMax, that is,
        // those that do not load.
        QCOMPARE(line.contains("error"), !row.levelMax.has_value());
        if (row.levelMax) {
            QCOMPARE(line.value("levelMax").toInt(), *row.levelMax);
            QCOMPARE(line.value("level1").toVariant().isNull(), !row.level1.has_value());
            QCOMPARE(line.value("level1").toDouble(), row.level1.value_or(0));
            QCOMPARE(line.value("belowFinal").toDouble(), row.belowFinal.value_or(0));
        } else {
            // A row without LevelMax must say why, and the reason is a Load-stage error.
            QCOMPARE(row.whyNotLoaded->stage, ErrorStage::Load);
        }
        // Where there is no change count, the report prints this fixed sentence instead of a
        // summary.
        QCOMPARE(line.value("nextChange").toString().toStdString(),
                 row.nextChange ? changeSummary(*row.nextChange)
                                : std::string("not comparable (a version does not load)"));
    }
    // The first save changed level 1; the third version does not load, so
    // it is compared neither with the second nor with the file.
    QCOMPARE(rows.value()[0].nextChange, (ChangeCount{5, 5, 1}));
    QCOMPARE(rows.value()[1].levelMax, std::optional<int>(5));
    QVERIFY(!rows.value()[1].nextChange);
    QVERIFY(!rows.value()[2].levelMax);
    QVERIFY(!rows.value()[2].nextChange);
}

// With three kept versions, "1" is the oldest. "-1" is version 3, which does not load, so "-2" is
// version 2, the newest of them that loads. In the sameLevels row, a fourth save first makes "-1"
// the version with the trailing bytes.
void TestSessionTools::compareIsWhatDiffReports_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("sameLevels");
    QTest::newRow("the oldest against the file") << "1" << false;
    QTest::newRow("the newest kept against the file") << "-2" << false;
    QTest::newRow("the same levels in other bytes") << "-1" << true;
}

// What the window compares is what `expdat diff FILE@N FILE` reports,
// level by level.
void TestSessionTools::compareIsWhatDiffReports() {
    QFETCH(QString, version);
    QFETCH(bool, sameLevels);
    makeHistory(file_);
    // The appended bytes change the file's bytes but not its levels. The save writes the table
    // again and keeps the bytes with the trailer as a new version.
    if (sameLevels) {
        // Bytes past the records are never read: saved again, the file
        // keeps the same levels, and its version the other bytes.
        writeAll(QString::fromStdString(file_),
                 readAll(QString::fromStdString(file_)) + QByteArray("trailing"));
        editor::EditSession session('.');
        QVERIFY(session.reload(file_).ok());
        QVERIFY(session.save().ok());
    }
    // The version is given as the test writes it after '@' on the command line, and is parsed the
    // same way for the library.
    const auto which = editor::versionNumberIn(version.toStdString());
    QVERIFY(which);
    const auto comparison = editor::compareWithFile(file_, *which, '.');
    QVERIFY2(comparison.ok(), comparison.ok() ? "" : comparison.error().message.c_str());
    const QString operand = QString::fromStdString(file_) + "@" + version;
    const auto reported = runCli({"diff", operand, QString::fromStdString(file_)});
    QCOMPARE(comparison.value().changes.none(), sameLevels);
    // `expdat diff` exits 0 when the levels agree, even when the bytes do not.
    QCOMPARE(reported.code, sameLevels ? 0 : 1);
    if (sameLevels) {
        QVERIFY(!comparison.value().sameBytes);
        // With the levels the same, the report still names where the bytes first part, at the
        // offset the library found.
        QVERIFY(reported.out.contains(QStringLiteral("the first difference at byte %1")
                                          .arg(comparison.value().firstDifference)));
        return;
    }
    // The first two lines of the report are skipped, and the rest is matched line for line.
    QStringList lines = reported.out.split('\n', Qt::SkipEmptyParts).mid(2);
    const TableChanges& changes = comparison.value().changes;
    // A "LevelMax: a -> b" line appears only when LevelMax differs. It comes before the per-level
    // lines.
    if (changes.levelMaxBefore != changes.levelMaxAfter) {
        QCOMPARE(lines.takeFirst(), QStringLiteral("LevelMax: %1 -> %2")
                                        .arg(changes.levelMaxBefore)
                                        .arg(changes.levelMaxAfter));
    }
    // After that line, each remaining line is one level's change, in the library's order, worded
    // by describeChange.
    QCOMPARE(lines.size(), qsizetype(changes.levels.size()));
    for (std::size_t i = 0; i < changes.levels.size(); ++i) {
        QCOMPARE(lines[qsizetype(i)].toStdString(), describeChange(changes.levels[i]));
    }
}

// count is how many versions are kept. When any are kept, the error also carries the first and
// last numbers, "1" and "3"; with none, both are empty.
void TestSessionTools::versionNotKeptSaysWhatIs_data() {
    QTest::addColumn<bool>("history");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("count");
    QTest::newRow("no history yet") << false << "1" << 0;
    QTest::newRow("a number never kept") << true << "9" << 3;
    QTest::newRow("older than the oldest") << true << "-4" << 3;
}

void TestSessionTools::versionNotKeptSaysWhatIs() {
    QFETCH(bool, history);
    QFETCH(QString, version);
    QFETCH(int, count);
    if (history) {
        makeHistory(file_);
    }
    const auto comparison =
        editor::compareWithFile(file_, *editor::versionNumberIn(version.toStdString()), '.');
    QVERIFY(!comparison.ok());
    const Error& error = comparison.error();
    QCOMPARE(error.code, ErrorCode::NoSuchVersion);
    QCOMPARE(error.count, count);
    QCOMPARE(QString::fromStdString(error.value), count > 0 ? "1" : "");
    QCOMPARE(QString::fromStdString(error.otherValue), count > 0 ? "3" : "");
    // The restore refuses with the same code as the comparison.
    const auto restored = editor::restoreVersion(
        file_, *editor::versionNumberIn(version.toStdString()), editor::SaveOptions{}, '.');
    QCOMPARE(restored.error().code, ErrorCode::NoSuchVersion);
}

// "-3" counts back from the newest of three and so names version 1. "3" names the kept bytes "not
// a table".
void TestSessionTools::restoreIsWhatRestoreDoes_data() {
    QTest::addColumn<QString>("version");
    QTest::newRow("by its number") << "2";
    QTest::newRow("counted from the newest") << "-3";
    // The version kept of the file that did not load does not load itself.
    QTest::newRow("a version that does not load") << "3";
}

// A restore puts the version's very bytes back through the save: the
// replaced bytes kept as .sav and as a new version, as `expdat restore`
// does to a file with the same history.
void TestSessionTools::restoreIsWhatRestoreDoes() {
    QFETCH(QString, version);
    const std::string other = twin("other");
    // Both files get the same three saves from the same starting bytes, so `expdat restore` on the
    // twin should end byte for byte where the library's restore ends.
    makeHistory(file_);
    makeHistory(other);
    const QByteArray replaced = readAll(QString::fromStdString(file_));
    const auto which = editor::versionNumberIn(version.toStdString());
    QVERIFY(which);
    // Read before the restore, because the restore itself adds a version.
    const auto kept = editor::keptVersion(files::openFileFolder(file_).value(), *which);
    QVERIFY(kept.ok());
    const auto restored = editor::restoreVersion(file_, *which, editor::SaveOptions{}, '.');
    const auto byCli = runCli({"restore", QString::fromStdString(other), version});
    // The library and the CLI agree on success or refusal, and on the resulting bytes either way.
    QCOMPARE(restored.ok(), byCli.code == 0);
    QCOMPARE(readAll(QString::fromStdString(file_)), readAll(QString::fromStdString(other)));
    const auto rows = editor::historyRows(file_, '.');
    // A version that does not load is refused at the Load stage. The file keeps the bytes it had,
    // and no fourth version is kept.
    if (!restored.ok()) {
        QCOMPARE(restored.error().stage, ErrorStage::Load);
        QCOMPARE(readAll(QString::fromStdString(file_)), replaced);
        QCOMPARE(rows.value().size(), std::size_t(3));
        return;
    }
    // On success the file holds exactly the kept bytes, and the bytes it replaced are kept twice:
    // as Exp.dat.sav and as the fourth version.
    QCOMPARE(readAll(QString::fromStdString(file_)), toQt(kept.value().bytes));
    QCOMPARE(readAll(QString::fromStdString(file_ + ".sav")), replaced);
    QCOMPARE(rows.value().size(), std::size_t(4));
    // {true, 1} counts from the newest, so this is the version the restore itself just kept.
    const auto newest = editor::keptVersion(files::openFileFolder(file_).value(), {true, 1});
    QCOMPARE(toQt(newest.value().bytes), replaced);
    QVERIFY(restored.value().saved.changed);
    // Before the restore the file held the three-level table written by makeHistory's last save.
    QCOMPARE(restored.value().before->levelMax, 3);
    QCOMPARE(restored.value().after.levelMax,
             expdat::decodeFile(kept.value().bytes, '.').value().levelMax);
}

// Another save holding the folder's lock: the restore waits only while
// asked to, and changes nothing.
void TestSessionTools::restoreWaitsForNoOtherSave() {
    // The lock is taken with no wait and held by `held` until the test ends, so the restore can
    // never get it.
    makeHistory(file_);
    const QByteArray before = readAll(QString::fromStdString(file_));
    auto held = files::FolderLock::acquire(files::openFileFolder(file_).value().folder,
                                           std::chrono::milliseconds{0});
    QVERIFY(held.ok());
    // The window's way of waiting: asked between tries, the operator gives up.
    int asked = 0;
    editor::SaveOptions options;
    // The wait allowed is long. It is the callback, not the clock, that ends it.
    options.lockWait = std::chrono::milliseconds{60'000};
    // The callback returns true at 1 and 2 and false at 3, so the restore gives up after the third
    // question, reporting Locked and leaving the file's bytes as they were.
    options.keepWaiting = [&] { return ++asked < 3; };
    const auto restored = editor::restoreVersion(file_, {false, 1}, options, '.');
    QVERIFY(!restored.ok());
    QCOMPARE(restored.error().code, ErrorCode::Locked);
    QCOMPARE(asked, 3);
    QCOMPARE(readAll(QString::fromStdString(file_)), before);
}

// The CSV the library writes is the one `expdat export` writes, and it
// reads back as the table it came from.
void TestSessionTools::exportWritesWhatExportWrites() {
    // ours already holds a CSV that is not a table, and the export may replace it. theirs does not
    // exist before `expdat export` writes it.
    const QString ours = dir_->filePath(QStringLiteral("ours.csv"));
    const QString theirs = dir_->filePath(QStringLiteral("theirs.csv"));
    writeAll(ours, "an older export\n");
    const auto exported = editor::exportFile(file_, ours.toStdString(), '.');
    QVERIFY2(exported.ok(), exported.ok() ? "" : exported.error().message.c_str());
    QCOMPARE(exported.value().levelMax, 5);
    const auto byCli = runCli({"export", QString::fromStdString(file_), "--csv", theirs});
    QCOMPARE(byCli.code, 0);
    QCOMPARE(readAll(ours), readAll(theirs));
    // Read back as a CSV with no extra option (nullopt), the export gives a table with no change
    // from the one exported.
    const auto readBack = editor::readCsvFile(ours.toStdString(), std::nullopt);
    QVERIFY(readBack.ok());
    QVERIFY(tableChanges(exported.value(), readBack.value()).none());
}

// The status is `expdat`'s exit code. It is 2 for the three tables the export refuses to replace,
// and 1 for a folder, whose contents cannot be read to tell.
void TestSessionTools::exportRefusesAsExportDoes_data() {
    QTest::addColumn<QString>("target"); // what the target is
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("status"); // expdat's exit status
    QTest::newRow("the table itself") << "source" << int(ErrorCode::ExportReplacesSource) << 2;
    QTest::newRow("another table") << "table" << int(ErrorCode::ExportOverTable) << 2;
    QTest::newRow("a damaged table") << "damaged" << int(ErrorCode::ExportOverDamagedTable) << 2;
    QTest::newRow("a folder, which cannot be read to tell")
        << "folder" << int(ErrorCode::NotRegularFile) << 1;
}

// A target the export may not replace is left as it is, and refused in
// the words and with the exit status of `expdat export`.
void TestSessionTools::exportRefusesAsExportDoes() {
    QFETCH(QString, target);
    QFETCH(int, code);
    QFETCH(int, status);
    QString path = dir_->filePath(QStringLiteral("out.csv"));
    if (target == "source") {
        path = QString::fromStdString(file_);
    } else if (target == "table") {
        writeAll(path, toQt(testbytes::simpleFile(9)));
    } else if (target == "damaged") {
        // The same nine-level table with its last 100 bytes cut off.
        QByteArray damaged = toQt(testbytes::simpleFile(9));
        damaged.chop(100);
        writeAll(path, damaged);
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    // Read before both exports; after each refusal the target must still read the same.
    const QByteArray before = readAll(path);
    const auto exported = editor::exportFile(file_, path.toStdString(), '.');
    QVERIFY(!exported.ok());
    QCOMPARE(int(exported.error().code), code);
    QCOMPARE(readAll(path), before);
    const auto refused = runCli({"export", QString::fromStdString(file_), "--csv", path});
    QCOMPARE(refused.code, status);
    // Only the first line of the CLI's error output is compared with the library's message.
    QCOMPARE(refused.err.split('\n').first(),
             "expdat export: " + QString::fromStdString(cli::shownMessage(exported.error())));
    QCOMPARE(readAll(path), before);
}

// The chart of `expdat plot` draws a shaping's preview, before and after:
// each series holds the levels that carry experience as the list shows them.
void TestSessionTools::chartDrawsAShapingBeforeAndAfter() {
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    // Over levels 2 and 3 the formula gives 2*1000.7 = 2001.4 and 3*1000.7 = 3002.1. The after
    // series holds 2001 and 3002 for them.
    const auto preview =
        editor::previewShape(session, curve::FormulaShape{"L*1000.7", curve::LevelSpan{2, 3}});
    QVERIFY(preview.ok());
    chart::Curve drawn;
    drawn.title = "Curve before and after";
    drawn.legend = true;
    // Each series has four points: the final level 5 carries no experience, though the series
    // still has LevelMax 5.
    drawn.series = {chart::tableSeries("before", preview.value().table.before),
                    chart::tableSeries("after", preview.value().table.after)};
    const std::vector<double> before{100, 200, 300, 400};
    const std::vector<double> after{100, 2001, 3002, 400};
    for (std::size_t i = 0; i < 4; ++i) {
        QCOMPARE(drawn.series[0].points[i].level, int(i) + 1);
        QCOMPARE(drawn.series[0].points[i].experience, before[i]);
        QCOMPARE(drawn.series[1].points[i].experience, after[i]);
    }
    QCOMPARE(drawn.series[1].points.size(), std::size_t(4));
    QCOMPARE(drawn.series[1].levelMax, 5);
    QImage one(QSize(400, 300), QImage::Format_RGB32);
    // two begins as a copy of one's pixels. Painting into either image gives it its own pixels, so
    // both start alike.
    QImage two = one;
    {
        QPainter painter(&two);
        chart::drawCurve(painter, two.size(), drawn);
    }
    // one is drawn with the "before" series only. The images can differ only through what the
    // "after" series adds.
    drawn.series.pop_back();
    {
        QPainter painter(&one);
        chart::drawCurve(painter, one.size(), drawn);
    }
    QVERIFY(one != two);
}

// Provides main, which runs every private slot of the class as a test.
QTEST_MAIN(TestSessionTools)
#include "tst_sessiontools.moc"
