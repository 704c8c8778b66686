// The libraries under the window's import, shaping, history and export,
// each held against what `expdat` does with the same file: the same table
// saved, the same refusal, the same report.

#include "clirun.h"
#include "curveshape.h"
#include "editsession.h"
#include "expdatfile.h"
#include "tableedits.h"
#include "testbytes.h"
#include "testfiles.h"
#include "utf8text.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lxe;
using clirun::runCli;
using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

class TestSessionTools : public QObject {
    Q_OBJECT

private slots:
    void init();
    void importIsAnUnsavedEditSavedAsImportSaves_data();
    void importIsAnUnsavedEditSavedAsImportSaves();
    void importRefusesAsImportDoes_data();
    void importRefusesAsImportDoes();
    void shapingIsAnUnsavedEditSavedAsCurveSaves_data();
    void shapingIsAnUnsavedEditSavedAsCurveSaves();
    void shapingRefusesAsCurveDoes_data();
    void shapingRefusesAsCurveDoes();

private:
    // A file of its own beside the session's, holding the same bytes, for
    // `expdat` to edit.
    std::string twin(const std::string& name) const;
    std::unique_ptr<QTemporaryDir> dir_;
    std::string file_;
};

void TestSessionTools::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    file_ = dir_->filePath(QStringLiteral("Exp.dat")).toStdString();
    writeAll(QString::fromStdString(file_), toQt(testbytes::simpleFile(5)));
}

std::string TestSessionTools::twin(const std::string& name) const {
    const QString folder = dir_->filePath(QString::fromStdString(name));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Exp.dat");
    writeAll(path, readAll(QString::fromStdString(file_)));
    return path.toStdString();
}

void TestSessionTools::importIsAnUnsavedEditSavedAsImportSaves_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("indexBefore"); // the index the session holds unsaved
    QTest::addColumn<int>("levelMaxAfter");
    QTest::addColumn<int>("changed"); // levels the preview lists
    QTest::newRow("two levels, one more level")
        << QByteArray("level,LevelCode,experience\n1,1,100\n2,2,250\n3,3,300\n4,4,"
                      "444\n5,5,500\n6,6,final\n")
        << 1 << 6 << 4;
    QTest::newRow("the same table in French spreadsheet form")
        << QByteArray("level;LevelCode;experience\r\n1;1;100\r\n2;2;200\r\n3;3;300\r\n4;4;"
                      "400,5\r\n5;5;final\r\n")
        << 1 << 5 << 0;
    // Save divides what the session holds by its index: the preview says
    // what Save would write now, and the import sets the index back to 1.
    QTest::newRow("over an unsaved index")
        << QByteArray("1,1,100\n2,2,200\n3,3,final\n") << 4 << 3 << 5;
}

void TestSessionTools::importIsAnUnsavedEditSavedAsImportSaves() {
    QFETCH(QByteArray, csv);
    QFETCH(int, indexBefore);
    QFETCH(int, levelMaxAfter);
    QFETCH(int, changed);
    const std::string csvPath = dir_->filePath(QStringLiteral("levels.csv")).toStdString();
    writeAll(QString::fromStdString(csvPath), csv);
    const QByteArray original = readAll(QString::fromStdString(file_));
    const std::string other = twin("other");

    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    QVERIFY(session.setIndex(indexBefore).ok());
    const editor::EditState before = session.state();
    const auto preview = editor::previewImport(session, csvPath);
    QVERIFY2(preview.ok(), preview.ok() ? "" : preview.error().message.c_str());
    const TableChanges& changes = preview.value().changes;
    QCOMPARE(changes.levelMaxBefore, 5);
    QCOMPARE(changes.levelMaxAfter, levelMaxAfter);
    QCOMPARE(int(changes.levels.size()), changed);
    for (const LevelChange& level : changes.levels) {
        // Old values as Save would write them now: divided by the index.
        if (level.before && level.before->experience) {
            QCOMPARE(*level.before->experience, double(100 * level.record / indexBefore));
        }
    }
    QVERIFY(session.state() == before);

    QVERIFY(session.put(preview.value().next).ok());
    QCOMPARE(session.indexNumber(), 1.0);
    QCOMPARE(session.levelMax(), levelMaxAfter);
    QVERIFY(session.hasUnsavedEdits());
    QCOMPARE(readAll(QString::fromStdString(file_)), original);
    // One edit, undone as a whole.
    QVERIFY(session.undo().ok());
    QVERIFY(session.state() == before);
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
    QCOMPARE(refused.code, 1);
    QCOMPARE(refused.err,
             "expdat import: " + QString::fromStdString(cli::shownMessage(preview.error())) + "\n");
}

namespace {

// The shape `expdat curve`'s options ask for (as the tests give them).
curve::Shape shapeOf(const QStringList& options) {
    const std::string value = options.value(1).toStdString();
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
    return curve::SmoothShape{*curve::parseLevelSpan(value)};
}

} // namespace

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
    QCOMPARE(preview.value().table.before.levelMax, 5);
    QCOMPARE(preview.value().table.after.levelMax, 5);
    QVERIFY(!preview.value().table.changes.levels.empty());
    QVERIFY(session.state() == before);

    QVERIFY(session.put(preview.value().table.next).ok());
    QVERIFY(session.hasUnsavedEdits());
    QCOMPARE(readAll(QString::fromStdString(file_)), original);
    QVERIFY(session.save().ok());
    const auto shapedByCli = runCli(QStringList{"curve", QString::fromStdString(other)} + options);
    QVERIFY2(shapedByCli.code == 0, qPrintable(shapedByCli.err));
    QCOMPARE(readAll(QString::fromStdString(file_)), readAll(QString::fromStdString(other)));
}

void TestSessionTools::shapingRefusesAsCurveDoes_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::newRow("a formula over the final level")
        << QStringList{"--formula", "L", "--levels", "2-5"} << int(ErrorCode::FinalLevel);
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
    const Error said = atStage(preview.error(), ErrorStage::Edit, file_);
    QCOMPARE(refused.err,
             "expdat curve: " + QString::fromStdString(cli::shownMessage(said)) + "\n");
}

QTEST_GUILESS_MAIN(TestSessionTools)
#include "tst_sessiontools.moc"
