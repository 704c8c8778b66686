/*
 * Tests the plot command of the expdat command-line tool and the axis, label, legend and style
 * helpers it draws with. The pure helpers (linearAxis, levelAxis, logAxis, tickLabel, freeCorner,
 * seriesStyle) are called directly, one call per data row. The command itself runs in-process
 * through runCli, and once as a separate program through QProcess, on tables built by
 * fileWithExperience, growingFile or testbytes. The PNG or SVG it writes is then checked by pixel
 * colour, text content, XML validity or file mode. init gives every test function and data row a
 * fresh temporary directory in dir_, and path resolves names inside it, so no file carries over
 * from one row to the next.
 */
#include "chartlegend.h"
#include "clirun.h"
#include "curvechart.h"
#include "expdatcli.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <memory>
#include <sys/stat.h>

using namespace lxe;
using namespace lxe::cli;

using clirun::CliRun;
using clirun::runCli;
using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

namespace {

// Levels 1 to levelMax - 1 with the given experience texts, the final level after them.
QByteArray fileWithExperience(const std::vector<std::string>& experience) {
    // Record 0 holds zero texts. Each experience text fills both text fields of a record numbered
    // from 1.
    std::vector<testbytes::RawRecord> records{{0, "0", "0", "0"}};
    std::uint32_t i = 1;
    for (const std::string& xp : experience) {
        records.push_back({i, std::to_string(i), xp, xp});
        ++i;
    }
    // A record with zero texts comes after the given levels, numbered one past the last of them.
    records.push_back({i, std::to_string(i), "0", "0"});
    // i + 1 is the count of records written. Three texts give records 0 to 4 and a count of 5,
    // which svgNamesTheFile expects to read as LevelMax 4 with levels 1 to 3.
    return toQt(testbytes::rawFile(i + 1, records));
}

// Overloads testfiles::toQt for vectors of doubles, so axis ticks can be compared with the QList
// rows. QCOMPARE on a QList uses the list's ==, so each element must match exactly.
QList<double> toQt(const std::vector<double>& values) {
    return QList<double>(values.begin(), values.end());
}

// Allows up to 6 per channel, so antialiased pixels near the colour still count. For example, (35,
// 108, 180) matches (31, 111, 178).
bool isColour(QRgb pixel, const QColor& colour) {
    return std::abs(qRed(pixel) - colour.red()) <= 6 &&
           std::abs(qGreen(pixel) - colour.green()) <= 6 &&
           std::abs(qBlue(pixel) - colour.blue()) <= 6;
}

// This is the colour of seriesStyle(0), which twoTablesDrawBoth checks against the same value.
bool isCurveColour(QRgb pixel) {
    return isColour(pixel, QColor(31, 111, 178));
}

// Mean row of the pixels of `colour` in columns [from, to); -1 for none.
double meanRowOf(const QImage& image, const QColor& colour, int from, int to) {
    double sum = 0;
    int count = 0;
    // Every row of each column is scanned, so a matching pixel anywhere in the column, legend
    // included, moves the mean.
    for (int x = from; x < to; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (isColour(image.pixel(x, y), colour)) {
                sum += y;
                ++count;
            }
        }
    }
    // Rows grow downwards, so a smaller mean means the colour sits higher in the picture.
    return count > 0 ? sum / count : -1.0;
}

// Mean row of the curve's pixels in columns [from, to).
double meanCurveRow(const QImage& image, int from, int to) {
    // Same as meanRowOf, with the colour fixed to the single-table curve colour.
    double sum = 0;
    int count = 0;
    for (int x = from; x < to; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (isCurveColour(image.pixel(x, y))) {
                sum += y;
                ++count;
            }
        }
    }
    return count > 0 ? sum / count : -1.0;
}

} // namespace

// QtTest runs each private slot as a test function. A slot named X_data fills the table that slot
// X reads with QFETCH, and X runs once for each newRow.
class TestExpDatPlot : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before every test function and before every data row.
    void init();
    void pictureModeFollowsTheUmask();
    void linearAxes_data();
    void linearAxes();
    void levelAxes_data();
    void levelAxes();
    void logAxes_data();
    void logAxes();
    void tickLabels_data();
    void tickLabels();

    void pngOfTheRequestedSize_data();
    void pngOfTheRequestedSize();
    void svgNamesTheFile_data();
    void svgNamesTheFile();
    void svgHoldsNoControlCharacter();
    void refusals_data();
    void refusals();
    void theProgramDrawsWithoutADisplay();

    void twoTablesDrawBoth_data();
    void twoTablesDrawBoth();
    void legendOfSeveralTables_data();
    void legendOfSeveralTables();
    void legendCorner_data();
    void legendCorner();
    void stylesReadApartInGrey();

private:
    // Only valid after init has made dir_. The name is joined to the directory of the current row.
    QString path(const QString& name) const { return dir_->filePath(name); }
    // Each init replaces the pointer, and that deletes the previous QTemporaryDir, which by
    // default removes its files.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestExpDatPlot::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // isValid is false when the directory could not be created. Every later path would then be
    // meaningless.
    QVERIFY(dir_->isValid());
}

void TestExpDatPlot::linearAxes_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QList<double>>("ticks");
    // The step here is 5e6, so a high of 15.4e6 is rounded up to the next tick at 20e6.
    QTest::newRow("millions") << 0.0 << 15.4e6 << QList<double>{0, 5e6, 10e6, 15e6, 20e6};
    QTest::newRow("small") << 0.0 << 7.0 << QList<double>{0, 2, 4, 6, 8};
    // With a step of 2, a low of -3 rounds down to -4 and a high of 9 rounds up to 10, giving
    // eight ticks.
    QTest::newRow("negative low") << -3.0 << 9.0 << QList<double>{-4, -2, 0, 2, 4, 6, 8, 10};
    // With low equal to high, the axis widens to 0 to 1 in steps of 0.2. The fourth tick is listed
    // as the exact double the code yields, because the list comparison has no tolerance.
    QTest::newRow("flat line at 0")
        << 0.0 << 0.0 << QList<double>{0, 0.2, 0.4, 0.6000000000000001, 0.8, 1};
}

void TestExpDatPlot::linearAxes() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QList<double>, ticks);
    // The third argument is 6 for every row.
    const Axis axis = linearAxis(low, high, 6);
    QCOMPARE(toQt(axis.ticks), ticks);
    // The axis ends are its first and last ticks, and together they must cover the data range.
    QCOMPARE(axis.min, ticks.front());
    QCOMPARE(axis.max, ticks.back());
    QVERIFY(axis.min <= low && axis.max >= high);
}

void TestExpDatPlot::levelAxes_data() {
    QTest::addColumn<int>("lastLevel");
    QTest::addColumn<QList<double>>("ticks");
    // The axis starts at level 1 and then steps by 20 from 20 upwards.
    QTest::newRow("150") << 150 << QList<double>{1, 20, 40, 60, 80, 100, 120, 140};
    QTest::newRow("2") << 2 << QList<double>{1, 2};
    // A single last level still yields an axis from 1 to 2, never one of zero width.
    QTest::newRow("1 still spans a level") << 1 << QList<double>{1, 2};
    // At step 2 a tick at 1 would sit beside the tick at 2, so the axis starts at 2 instead.
    QTest::newRow("12: level 1 would crowd 2") << 12 << QList<double>{2, 4, 6, 8, 10, 12};
    QTest::newRow("30") << 30 << QList<double>{1, 5, 10, 15, 20, 25, 30};
    QTest::newRow("250") << 250 << QList<double>{1, 50, 100, 150, 200, 250};
}

void TestExpDatPlot::levelAxes() {
    QFETCH(int, lastLevel);
    QFETCH(QList<double>, ticks);
    QCOMPARE(toQt(levelAxis(lastLevel).ticks), ticks);
}

void TestExpDatPlot::logAxes_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QList<double>>("ticks");
    // The ends extend to whole decades: 520 down to 1e2 and 1.54e7 up to 1e8.
    QTest::newRow("six decades") << 520.0 << 1.54e7
                                 << QList<double>{1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    // A range of about one decade also gets ticks at 2 and 5 times each power of ten, from 1 up to
    // 100.
    QTest::newRow("short range gets 2 and 5")
        << 5.0 << 50.0 << QList<double>{1, 2, 5, 10, 20, 50, 100};
    // A single value of 1000 still spans a decade, 1e3 to 1e4, with the 2 and 5 ticks in between.
    QTest::newRow("one value") << 1000.0 << 1000.0 << QList<double>{1e3, 2e3, 5e3, 1e4};
    // Over thirty decades only every third power of ten becomes a tick, which gives eleven ticks.
    QTest::newRow("thirty decades, every third")
        << 1.0 << 1e30 << QList<double>{1, 1e3, 1e6, 1e9, 1e12, 1e15, 1e18, 1e21, 1e24, 1e27, 1e30};
}

void TestExpDatPlot::logAxes() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QList<double>, ticks);
    const Axis axis = logAxis(low, high);
    // Only the flag, the ticks and the coverage are checked here. min and max are not compared
    // with the end ticks as they are for linear axes.
    QVERIFY(axis.logarithmic);
    QCOMPARE(toQt(axis.ticks), ticks);
    QVERIFY(axis.min <= low && axis.max >= high);
}

void TestExpDatPlot::tickLabels_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << 0.0 << "0";
    QTest::newRow("750") << 750.0 << "750";
    // Thousands get a k suffix, and trailing zeros after the point are dropped.
    QTest::newRow("1000") << 1000.0 << "1k";
    QTest::newRow("2500") << 2500.0 << "2.5k";
    QTest::newRow("1.5M") << 1.5e6 << "1.5M";
    QTest::newRow("20G") << 2e10 << "20G";
    QTest::newRow("negative") << -5e6 << "-5M";
    // This is the same double as the fourth tick of the flat linear axis; it prints as 0.6.
    QTest::newRow("fraction") << 0.6000000000000001 << "0.6";
    // Past the largest suffix the label falls back to exponent notation.
    QTest::newRow("beyond the units") << 1e18 << "1E+18";
}

void TestExpDatPlot::tickLabels() {
    QFETCH(double, value);
    QFETCH(QString, label);
    QCOMPARE(QString::fromStdString(tickLabel(value)), label);
}

void TestExpDatPlot::pngOfTheRequestedSize_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QSize>("size");
    // Without --size the picture is 800x500.
    QTest::newRow("default size") << QStringList{} << QSize(800, 500);
    QTest::newRow("640x400") << QStringList{"--size", "640x400"} << QSize(640, 400);
    // The option is also accepted in the --size=WxH form.
    QTest::newRow("log scale, tall") << QStringList{"--log", "--size=300x900"} << QSize(300, 900);
}

void TestExpDatPlot::pngOfTheRequestedSize() {
    QFETCH(QStringList, options);
    QFETCH(QSize, size);
    std::vector<std::string> rising;
    // Levels 1 to 59 rise as 100 times the level squared (level 3 gives 900), so the run reports
    // 59 levels.
    for (int level = 1; level < 60; ++level) {
        rising.push_back(std::to_string(100 * level * level));
    }
    writeAll(path("Exp.dat"), fileWithExperience(rising));

    const CliRun result =
        runCli(QStringList{"plot", path("Exp.dat"), "-o", path("curve.png")} + options);
    QCOMPARE(result.code, kExitOk);
    QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
    QVERIFY(result.out.contains("curve of 59 levels drawn to " + path("curve.png")));

    QImage image;
    QVERIFY(image.load(path("curve.png"), "PNG"));
    QCOMPARE(image.size(), size);
    QSet<QRgb> colours;
    // Every third pixel is sampled in both directions. More than 20 distinct colours shows that
    // something besides a plain background was drawn.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    QVERIFY2(colours.size() > 20, "the picture is (nearly) one colour");
    // The curve rises: its pixels on the right lie higher up than on the left.
    const int w = image.width();
    // Uses the second and fourth fifths of the width. At 800 pixels these are columns 160 to 319
    // and 480 to 639.
    const double left = meanCurveRow(image, w / 5, w * 2 / 5);
    const double right = meanCurveRow(image, w * 3 / 5, w * 4 / 5);
    QVERIFY2(left > 0 && right > 0, "no curve drawn");
    // Rows count downwards, so a rising curve has a smaller mean row on the right.
    QVERIFY2(right < left,
             qPrintable(QString("curve rows: left %1, right %2").arg(left).arg(right)));
}

void TestExpDatPlot::svgNamesTheFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("texts");
    // {file} is replaced with the table's path at run time. The entries with angle brackets must
    // appear as whole element text, such as the tick label 6k.
    QTest::newRow("linear") << fileWithExperience({"1500", "3000", "6000"}) << QStringList{}
                            << QStringList{"Experience per level: {file}",
                                           "LevelMax 4",
                                           "levels 1 to 3",
                                           "linear scale",
                                           ">Level<",
                                           ">Experience<",
                                           ">final<",
                                           ">6k<"};
    // The levels with 0 and -5 cannot sit on a log axis, so the picture notes two levels left out.
    QTest::newRow("log leaves out 0 and below")
        << fileWithExperience({"0", "-5", "10", "1000"}) << QStringList{"--log"}
        << QStringList{"logarithmic scale", "2 level(s) at or below 0 not shown",
                       "Experience (log scale)", ">100<", ">1k<"};
    // A table with LevelMax 1 has no level with experience, and the picture must say so rather
    // than fail.
    QTest::newRow("LevelMax 1") << toQt(testbytes::simpleFile(1)) << QStringList{}
                                << QStringList{"LevelMax 1", "No level carries experience"};
    // On a log scale a table whose only value is 0 leaves nothing to draw.
    QTest::newRow("only 0 on a log scale") << fileWithExperience({"0"}) << QStringList{"--log"}
                                           << QStringList{"No experience above 0 to show"};
}

void TestExpDatPlot::svgNamesTheFile() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, options);
    QFETCH(QStringList, texts);
    writeAll(path("Exp.dat"), file);
    const CliRun result =
        runCli(QStringList{"plot", path("Exp.dat"), "--output", path("curve.svg")} + options);
    QCOMPARE(result.code, kExitOk);

    QFile svgFile(path("curve.svg"));
    QVERIFY(svgFile.open(QIODevice::ReadOnly));
    const QString svg = QString::fromUtf8(svgFile.readAll());
    // Each text is taken by value, so the replace below never changes the row's data.
    for (QString text : texts) {
        text.replace("{file}", path("Exp.dat"));
        QVERIFY2(svg.contains(text), qPrintable(text + " missing"));
    }
    QSvgRenderer renderer(path("curve.svg"));
    QVERIFY(renderer.isValid());
    // None of these rows passes --size, so the view box is the default 800x500.
    QCOMPARE(renderer.viewBox(), QRect(0, 0, 800, 500));
}

// Names and labels reach the picture as the terminal shows them: an SVG,
// which is XML, never holds a control character.
void TestExpDatPlot::svgHoldsNoControlCharacter() {
    // The file name holds an escape sequence, a bell byte and a backslash. The same file is passed
    // twice, and each copy gets one of two labels that hold control characters.
    const QString name = QStringLiteral("a\x1B[31mred\x07\\.dat");
    writeAll(path(name), fileWithExperience({"1500", "3000", "6000"}));
    const CliRun result =
        runCli({"plot", path(name), path(name), "-o", path("curve.svg"), "--label",
                QStringLiteral("one\x01\ntwo"), "--label", QStringLiteral("\u009Bthree")});
    QCOMPARE(result.code, kExitOk);
    // The newline inside the first label must not reach the output, so it stays a single line.
    QVERIFY2(!result.out.contains(QChar(0x1B)) && result.out.count('\n') == 1,
             qPrintable(result.out));
    // Control bytes and the backslash appear as \x followed by two hex digits. The backslash is
    // escaped too, so an escape can never be confused with a literal backslash in the name.
    const QString shown = path("a\\x1B[31mred\\x07\\x5C.dat");
    QVERIFY2(result.out.startsWith(shown + " and " + shown + ": 2 curves"), qPrintable(result.out));

    const QByteArray svg = readAll(path("curve.svg"));
    // Every byte of the SVG must be printable or one of the three whitespace bytes that XML
    // allows.
    for (const char c : svg) {
        const auto byte = static_cast<unsigned char>(c);
        QVERIFY2(byte >= 0x20 || c == '\n' || c == '\r' || c == '\t',
                 qPrintable(QStringLiteral("byte 0x%1 in the SVG").arg(byte, 2, 16)));
    }
    // The character U+009B must not appear either, even though its UTF-8 bytes pass the byte check
    // above.
    QVERIFY(!QString::fromUtf8(svg).contains(QChar(0x9B)));
    // Reading to the end makes the reader report any well-formedness error in hasError.
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        xml.readNext();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    const QString text = QString::fromUtf8(svg);
    QVERIFY2(text.contains(QStringLiteral("a\\x1B[31mred\\x07\\x5C.dat")), "title");
    QVERIFY2(text.contains(QStringLiteral("one\\x01\\x0Atwo")), "first label");
    // The character U+009B is escaped as its two UTF-8 bytes, one \x pair for each byte.
    QVERIFY2(text.contains(QStringLiteral("\\xC2\\x9Bthree")), "second label");
    QVERIFY(QSvgRenderer(path("curve.svg")).isValid());
}

void TestExpDatPlot::refusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // {dir} stands for the temporary directory, which only exists once init has run for the row.
    // It is substituted in refusals.
    QTest::newRow("no output") << QStringList{"plot", "{dir}/Exp.dat"} << kExitUsage
                               << "missing -o OUT.png";
    QTest::newRow("unknown picture type")
        << QStringList{"plot", "{dir}/Exp.dat", "-o", "{dir}/c.jpg"} << kExitUsage
        << "must end in .png or .svg";
    QTest::newRow("size too small")
        << QStringList{"plot", "{dir}/Exp.dat", "-o", "{dir}/c.png", "--size", "100x100"}
        << kExitUsage << "--size must be WxH from 200x150 to 8000x8000, not \"100x100\"";
    QTest::newRow("size without height")
        << QStringList{"plot", "{dir}/Exp.dat", "-o", "{dir}/c.png", "--size", "800"} << kExitUsage
        << "not \"800\"";
    // The dot segment names the same file by another spelling. The refusal must still notice that
    // the picture would overwrite the table.
    QTest::newRow("picture over its own Exp.dat")
        << QStringList{"plot", "{dir}/table.png", "-o", "{dir}/./table.png"} << kExitUsage
        << "the picture \"{dir}/./table.png\" would replace {dir}/table.png";
    QTest::newRow("file missing") << QStringList{"plot", "{dir}/None.dat", "-o", "{dir}/c.png"}
                                  << kExitFailed << "expdat plot: cannot read {dir}/None.dat";
    QTest::newRow("a label for each file")
        << QStringList{"plot",        "{dir}/Exp.dat", "{dir}/Exp.dat", "-o",
                       "{dir}/c.png", "--label",       "before"}
        << kExitUsage << "--label names each FILE in turn: 2 FILE(s), 1 label(s)";
    QTest::newRow("picture over the second file")
        << QStringList{"plot", "{dir}/Exp.dat", "{dir}/table.png", "-o", "{dir}/table.png"}
        << kExitUsage << "the picture \"{dir}/table.png\" would replace {dir}/table.png";
    QTest::newRow("second file missing")
        << QStringList{"plot", "{dir}/Exp.dat", "{dir}/None.dat", "-o", "{dir}/c.png"}
        << kExitFailed << "expdat plot: cannot read {dir}/None.dat";
    // The @-1 suffix asks for an earlier version of the table. A freshly written Exp.dat has none,
    // so the run fails.
    QTest::newRow("no such version")
        << QStringList{"plot", "{dir}/Exp.dat@-1", "{dir}/Exp.dat", "-o", "{dir}/c.png"}
        << kExitFailed << "{dir}/Exp.dat@-1";
    QTest::newRow("folder missing")
        << QStringList{"plot", "{dir}/Exp.dat", "-o", "{dir}/no/such/c.png"} << kExitFailed
        << "expdat plot: cannot write {dir}/no/such/c.png";
}

void TestExpDatPlot::refusals() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    // Both files get the same five-level table. table.png lets the refusals show that a table is
    // protected whatever its name.
    const QByteArray table = toQt(testbytes::simpleFile(5));
    writeAll(path("Exp.dat"), table);
    writeAll(path("table.png"), table); // an Exp.dat by another name
    for (QString& arg : args) {
        arg.replace("{dir}", dir_->path());
    }
    const CliRun result = runCli(args);
    QCOMPARE(result.code, code);
    QVERIFY2(result.err.contains(message.replace("{dir}", dir_->path())), qPrintable(result.err));
    // A refused run must leave no picture behind.
    QVERIFY(!QFile::exists(path("c.png")) && !QFile::exists(path("c.jpg")));
    QFile tableFile(path("table.png"));
    QVERIFY(tableFile.open(QIODevice::ReadOnly));
    // The table under the picture's name must be unchanged byte for byte, so the refusal happens
    // before any writing.
    QCOMPARE(tableFile.readAll(), table);
}

// The installed program makes its own offscreen application: no display, no platform set.
void TestExpDatPlot::theProgramDrawsWithoutADisplay() {
    writeAll(path("Exp.dat"), toQt(testbytes::simpleFile(30)));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every variable that could point the program at a display or a platform plugin is removed.
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("XDG_RUNTIME_DIR");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(EXPDAT_PROGRAM,
                  {"plot", path("Exp.dat"), "-o", path("curve.png"), "--size", "400x300"});
    // Waits up to 60 seconds. The call returns false both on a timeout and when the program could
    // not start.
    QVERIFY(program.waitForFinished(60000));
    // Standard error is read first, so each failing check below can print it.
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == kExitOk, qPrintable(err));
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QImage image;
    QVERIFY(image.load(path("curve.png"), "PNG"));
    QCOMPARE(image.size(), QSize(400, 300));
}

// --- several tables ----------------------------------------------------------

namespace {

// Levels 1 to `levels` with experience base * growth^level, rounded down.
QByteArray growingFile(int levels, double base, double growth) {
    // The value is multiplied before the first push, so level 1 already holds base times growth.
    std::vector<std::string> experience;
    double value = base;
    for (int level = 1; level <= levels; ++level) {
        value *= growth;
        // The cast truncates toward zero. With base 1000 and growth 1.04, level 2 is 1081.6,
        // stored as 1081.
        experience.push_back(std::to_string(static_cast<long long>(value)));
    }
    return fileWithExperience(experience);
}

} // namespace

void TestExpDatPlot::twoTablesDrawBoth_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("linear") << QStringList{};
    QTest::newRow("log scale") << QStringList{"--log"};
    QTest::newRow("labels") << QStringList{"--label", "before", "--label", "after"};
    QTest::newRow("many levels, no markers") << QStringList{"--size", "1200x700"};
}

// Each table's curve in its own colour, where its values lie: the higher
// table's pixels above the lower one's.
void TestExpDatPlot::twoTablesDrawBoth() {
    QFETCH(QStringList, options);
    // At every level the high table is five times the low one, so its curve lies above on either
    // scale.
    writeAll(path("high.dat"), growingFile(140, 1000, 1.04));
    writeAll(path("low.dat"), growingFile(140, 200, 1.04));
    const CliRun result = runCli(
        QStringList{"plot", path("high.dat"), path("low.dat"), "-o", path("both.png")} + options);
    QCOMPARE(result.code, kExitOk);
    QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
    // The whole output line is compared, including the picture size in parentheses at the end.
    QCOMPARE(result.out, path("high.dat") + " and " + path("low.dat") +
                             ": 2 curves of 140 and 140 levels drawn to " + path("both.png") +
                             (options.contains("1200x700") ? " (1200x700)\n" : " (800x500)\n"));

    QImage image;
    QVERIFY(image.load(path("both.png"), "PNG"));
    const int w = image.width();
    const QColor first = seriesStyle(0).colour;
    const QColor second = seriesStyle(1).colour;
    QCOMPARE(first, QColor(31, 111, 178)); // the colour of a single table, as before
    QVERIFY(first != second);
    // Columns in the right half, away from the legend in the top left corner.
    const double high = meanRowOf(image, first, w * 3 / 5, w * 4 / 5);
    const double low = meanRowOf(image, second, w * 3 / 5, w * 4 / 5);
    QVERIFY2(high > 0, "no pixel of the first table's colour");
    QVERIFY2(low > 0, "no pixel of the second table's colour");
    QVERIFY2(high < low, qPrintable(QString("rows: first %1, second %2").arg(high).arg(low)));
}

void TestExpDatPlot::legendOfSeveralTables_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("texts");
    // The subtitle lists the LevelMax of each table, and the legend names the earlier version with
    // its @-1 suffix as given.
    QTest::newRow("file names") << QStringList{}
                                << QStringList{"Experience per level: {dir}/Exp.dat@-1 and "
                                               "{dir}/Exp.dat",
                                               "LevelMax 4, 6", "levels 1 to 5",
                                               ">{dir}/Exp.dat@-1<", ">{dir}/Exp.dat<"};
    QTest::newRow("labels") << QStringList{"--label", "old table", "--label=new table"}
                            << QStringList{">old table<", ">new table<"};
}

// The legend names each table (a history version as it was named), the
// subtitle every LevelMax.
void TestExpDatPlot::legendOfSeveralTables() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, texts);
    writeAll(path("Exp.dat"), fileWithExperience({"100", "200", "300"}));
    // Sets LevelMax to 6 on the current table. The previous table stays readable as Exp.dat@-1.
    QCOMPARE(runCli({"levelmax", path("Exp.dat"), "6"}).code, kExitOk); // keeps version 1
    const CliRun result = runCli(
        QStringList{"plot", path("Exp.dat") + "@-1", path("Exp.dat"), "-o", path("both.svg")} +
        options);
    QCOMPARE(result.code, kExitOk);
    QFile svgFile(path("both.svg"));
    QVERIFY(svgFile.open(QIODevice::ReadOnly));
    const QString svg = QString::fromUtf8(svgFile.readAll());
    for (QString text : texts) {
        text.replace("{dir}", dir_->path());
        QVERIFY2(svg.contains(text), qPrintable(text + " missing"));
    }
}

void TestExpDatPlot::legendCorner_data() {
    // freeCorner's inputs and its expected result: the curves, an area to avoid, the legend's size
    // and the corner it should choose.
    QTest::addColumn<QPolygonF>("line");
    QTest::addColumn<QRectF>("obstacle"); // empty: none
    QTest::addColumn<QSizeF>("legend");
    QTest::addColumn<QString>("corner"); // "" for none
    // The plot spans (0,0) to (100,100); y grows downwards as on a picture.
    const QPolygonF rising({{0, 100}, {50, 70}, {100, 0}});
    const QPolygonF falling({{0, 0}, {60, 60}, {100, 95}});
    QTest::newRow("rising: top left") << rising << QRectF() << QSizeF(30, 20) << "top left";
    QTest::newRow("falling: top right") << falling << QRectF() << QSizeF(30, 20) << "top right";
    // With the top left blocked, the rising line still passes through the top right and the bottom
    // left, so the bottom right is chosen.
    QTest::newRow("an obstacle in the top left")
        << rising << QRectF(5, 5, 10, 10) << QSizeF(30, 20) << "bottom right";
    QTest::newRow("a label in the top right")
        << falling << QRectF(80, 2, 15, 8) << QSizeF(30, 20) << "bottom left";
    // No vertex falls inside any corner box, yet no corner is returned. The segments between the
    // points count, not only the points.
    QTest::newRow("a line through the box, no point in it")
        << QPolygonF({{0, 10}, {100, 10}, {100, 90}, {0, 90}}) << QRectF() << QSizeF(30, 20) << "";
    // A legend wider than the plot fits in no corner.
    QTest::newRow("too large for the plot") << rising << QRectF() << QSizeF(120, 20) << "";
    // A lone point at (10, 10) lies in the top left, and the test expects the bottom right.
    QTest::newRow("a single point in the box")
        << QPolygonF({{10, 10}}) << QRectF() << QSizeF(30, 20) << "bottom right";
}

void TestExpDatPlot::legendCorner() {
    QFETCH(QPolygonF, line);
    QFETCH(QRectF, obstacle);
    QFETCH(QSizeF, legend);
    QFETCH(QString, corner);
    const QRectF plot(0, 0, 100, 100);
    const std::vector<QPolygonF> lines{line};
    const std::vector<QRectF> obstacles =
        obstacle.isEmpty() ? std::vector<QRectF>{} : std::vector<QRectF>{obstacle};
    // The corner found is a QRectF; an empty optional means no corner fits.
    const auto box = freeCorner(plot, legend, 2.0, 1.0, lines, obstacles);
    if (corner.isEmpty()) {
        QVERIFY(!box.has_value());
        return;
    }
    QVERIFY(box.has_value());
    QCOMPARE(box->size(), legend);
    const QString found =
        QString(box->top() < 50 ? "top" : "bottom") + (box->left() < 50 ? " left" : " right");
    QCOMPARE(found, corner);
    // The chosen box must lie wholly inside the plot.
    QVERIFY(plot.contains(*box));
}

// Neighbouring styles differ in colour and in dash pattern, and the first
// three in lightness too, so that a grey print keeps them apart.
void TestExpDatPlot::stylesReadApartInGrey() {
    // The usual luma weights turn a colour into its grey level on the 0 to 255 scale.
    const auto grey = [](const QColor& colour) {
        return 0.299 * colour.red() + 0.587 * colour.green() + 0.114 * colour.blue();
    };
    // Six styles are compared as a cycle, so the modulo pairs style 5 with style 0.
    for (std::size_t i = 0; i < 6; ++i) {
        const SeriesStyle style = seriesStyle(i);
        const SeriesStyle next = seriesStyle((i + 1) % 6);
        QVERIFY(style.colour != next.colour);
        QVERIFY(style.line != next.line);
        QVERIFY(style.marker != next.marker);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t k = i + 1; k < 3; ++k) {
            // Any two of the first three styles must lie at least 40 grey levels apart.
            QVERIFY2(std::abs(grey(seriesStyle(i).colour) - grey(seriesStyle(k).colour)) >= 40,
                     qPrintable(QString("styles %1 and %2").arg(i).arg(k)));
        }
    }
    // Style 6 repeats the colour of style 0, so the colours cycle with period six.
    QCOMPARE(seriesStyle(6).colour, seriesStyle(0).colour);
}

// A new picture gets the mode the umask leaves, as any new file: readable
// by others under the usual 022, by its owner alone under 077.
void TestExpDatPlot::pictureModeFollowsTheUmask() {
    // Mask 022 must give mode 0644, and mask 077 must give 0600.
    for (const auto& [mask, made] : {std::pair{022, 0644}, std::pair{077, 0600}}) {
        const QString picture = path("curve.svg");
        // The old picture is removed so that the command creates a new file; an existing file
        // would keep its mode.
        QFile::remove(picture);
        writeAll(path("Exp.dat"), toQt(testbytes::simpleFile(10)));
        // The umask belongs to the whole process and is inherited by any child, so it reaches the
        // command either way. It is restored right after, so later tests are not affected.
        const mode_t previous = ::umask(static_cast<mode_t>(mask));
        const CliRun result = runCli({"plot", path("Exp.dat"), "-o", picture});
        ::umask(previous);
        QVERIFY2(result.code == cli::kExitOk, qPrintable(result.err));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(picture), &info), 0);
        // Masking with 07777 keeps the permission bits and drops the file type bits.
        QCOMPARE(info.st_mode & 07777, mode_t(made));
    }
}

// The class is declared in this .cpp file, so the moc output for its Q_OBJECT has to be included
// here.
QTEST_MAIN(TestExpDatPlot)
#include "tst_expdatplot.moc"
