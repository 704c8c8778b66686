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
#include <memory>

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
    std::vector<testbytes::RawRecord> records{{0, "0", "0", "0"}};
    std::uint32_t i = 1;
    for (const std::string& xp : experience) {
        records.push_back({i, std::to_string(i), xp, xp});
        ++i;
    }
    records.push_back({i, std::to_string(i), "0", "0"});
    return toQt(testbytes::rawFile(i + 1, records));
}

QList<double> toQt(const std::vector<double>& values) {
    return QList<double>(values.begin(), values.end());
}

bool isCurveColour(QRgb pixel) {
    return std::abs(qRed(pixel) - 31) <= 6 && std::abs(qGreen(pixel) - 111) <= 6 &&
           std::abs(qBlue(pixel) - 178) <= 6;
}

// Mean row of the curve's pixels in columns [from, to).
double meanCurveRow(const QImage& image, int from, int to) {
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

class TestExpDatPlot : public QObject {
    Q_OBJECT

private slots:
    void init();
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
    void refusals_data();
    void refusals();
    void theProgramDrawsWithoutADisplay();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestExpDatPlot::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestExpDatPlot::linearAxes_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QList<double>>("ticks");
    QTest::newRow("millions") << 0.0 << 15.4e6 << QList<double>{0, 5e6, 10e6, 15e6, 20e6};
    QTest::newRow("small") << 0.0 << 7.0 << QList<double>{0, 2, 4, 6, 8};
    QTest::newRow("negative low") << -3.0 << 9.0 << QList<double>{-4, -2, 0, 2, 4, 6, 8, 10};
    QTest::newRow("flat line at 0")
        << 0.0 << 0.0 << QList<double>{0, 0.2, 0.4, 0.6000000000000001, 0.8, 1};
}

void TestExpDatPlot::linearAxes() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QList<double>, ticks);
    const Axis axis = linearAxis(low, high, 6);
    QCOMPARE(toQt(axis.ticks), ticks);
    QCOMPARE(axis.min, ticks.front());
    QCOMPARE(axis.max, ticks.back());
    QVERIFY(axis.min <= low && axis.max >= high);
}

void TestExpDatPlot::levelAxes_data() {
    QTest::addColumn<int>("lastLevel");
    QTest::addColumn<QList<double>>("ticks");
    QTest::newRow("150") << 150 << QList<double>{1, 20, 40, 60, 80, 100, 120, 140};
    QTest::newRow("2") << 2 << QList<double>{1, 2};
    QTest::newRow("1 still spans a level") << 1 << QList<double>{1, 2};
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
    QTest::newRow("six decades") << 520.0 << 1.54e7
                                 << QList<double>{1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    QTest::newRow("short range gets 2 and 5")
        << 5.0 << 50.0 << QList<double>{1, 2, 5, 10, 20, 50, 100};
    QTest::newRow("one value") << 1000.0 << 1000.0 << QList<double>{1e3, 2e3, 5e3, 1e4};
    QTest::newRow("thirty decades, every third")
        << 1.0 << 1e30 << QList<double>{1, 1e3, 1e6, 1e9, 1e12, 1e15, 1e18, 1e21, 1e24, 1e27, 1e30};
}

void TestExpDatPlot::logAxes() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QList<double>, ticks);
    const Axis axis = logAxis(low, high);
    QVERIFY(axis.logarithmic);
    QCOMPARE(toQt(axis.ticks), ticks);
    QVERIFY(axis.min <= low && axis.max >= high);
}

void TestExpDatPlot::tickLabels_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << 0.0 << "0";
    QTest::newRow("750") << 750.0 << "750";
    QTest::newRow("1000") << 1000.0 << "1k";
    QTest::newRow("2500") << 2500.0 << "2.5k";
    QTest::newRow("1.5M") << 1.5e6 << "1.5M";
    QTest::newRow("20G") << 2e10 << "20G";
    QTest::newRow("negative") << -5e6 << "-5M";
    QTest::newRow("fraction") << 0.6000000000000001 << "0.6";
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
    QTest::newRow("default size") << QStringList{} << QSize(800, 500);
    QTest::newRow("640x400") << QStringList{"--size", "640x400"} << QSize(640, 400);
    QTest::newRow("log scale, tall") << QStringList{"--log", "--size=300x900"} << QSize(300, 900);
}

void TestExpDatPlot::pngOfTheRequestedSize() {
    QFETCH(QStringList, options);
    QFETCH(QSize, size);
    std::vector<std::string> rising;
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
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    QVERIFY2(colours.size() > 20, "the picture is (nearly) one colour");
    // The curve rises: its pixels on the right lie higher up than on the left.
    const int w = image.width();
    const double left = meanCurveRow(image, w / 5, w * 2 / 5);
    const double right = meanCurveRow(image, w * 3 / 5, w * 4 / 5);
    QVERIFY2(left > 0 && right > 0, "no curve drawn");
    QVERIFY2(right < left,
             qPrintable(QString("curve rows: left %1, right %2").arg(left).arg(right)));
}

void TestExpDatPlot::svgNamesTheFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("linear") << fileWithExperience({"1500", "3000", "6000"}) << QStringList{}
                            << QStringList{"Experience per level: {file}",
                                           "LevelMax 4",
                                           "levels 1 to 3",
                                           "linear scale",
                                           ">Level<",
                                           ">Experience<",
                                           ">final<",
                                           ">6k<"};
    QTest::newRow("log leaves out 0 and below")
        << fileWithExperience({"0", "-5", "10", "1000"}) << QStringList{"--log"}
        << QStringList{"logarithmic scale", "2 level(s) at or below 0 not shown",
                       "Experience (log scale)", ">100<", ">1k<"};
    QTest::newRow("LevelMax 1") << toQt(testbytes::simpleFile(1)) << QStringList{}
                                << QStringList{"LevelMax 1", "No level carries experience"};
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
    for (QString text : texts) {
        text.replace("{file}", path("Exp.dat"));
        QVERIFY2(svg.contains(text), qPrintable(text + " missing"));
    }
    QSvgRenderer renderer(path("curve.svg"));
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.viewBox(), QRect(0, 0, 800, 500));
}

void TestExpDatPlot::refusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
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
    QTest::newRow("picture over its own Exp.dat")
        << QStringList{"plot", "{dir}/table.png", "-o", "{dir}/./table.png"} << kExitUsage
        << "the picture \"{dir}/./table.png\" would replace {dir}/table.png";
    QTest::newRow("file missing") << QStringList{"plot", "{dir}/None.dat", "-o", "{dir}/c.png"}
                                  << kExitFailed << "expdat plot: cannot read {dir}/None.dat";
    QTest::newRow("folder missing")
        << QStringList{"plot", "{dir}/Exp.dat", "-o", "{dir}/no/such/c.png"} << kExitFailed
        << "expdat plot: cannot write {dir}/no/such/c.png";
}

void TestExpDatPlot::refusals() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    const QByteArray table = toQt(testbytes::simpleFile(5));
    writeAll(path("Exp.dat"), table);
    writeAll(path("table.png"), table); // an Exp.dat by another name
    for (QString& arg : args) {
        arg.replace("{dir}", dir_->path());
    }
    const CliRun result = runCli(args);
    QCOMPARE(result.code, code);
    QVERIFY2(result.err.contains(message.replace("{dir}", dir_->path())), qPrintable(result.err));
    QVERIFY(!QFile::exists(path("c.png")) && !QFile::exists(path("c.jpg")));
    QFile tableFile(path("table.png"));
    QVERIFY(tableFile.open(QIODevice::ReadOnly));
    QCOMPARE(tableFile.readAll(), table);
}

// The installed program makes its own offscreen application: no display, no platform set.
void TestExpDatPlot::theProgramDrawsWithoutADisplay() {
    writeAll(path("Exp.dat"), toQt(testbytes::simpleFile(30)));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("XDG_RUNTIME_DIR");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(EXPDAT_PROGRAM,
                  {"plot", path("Exp.dat"), "-o", path("curve.png"), "--size", "400x300"});
    QVERIFY(program.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == kExitOk, qPrintable(err));
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QImage image;
    QVERIFY(image.load(path("curve.png"), "PNG"));
    QCOMPARE(image.size(), QSize(400, 300));
}

QTEST_MAIN(TestExpDatPlot)
#include "tst_expdatplot.moc"
