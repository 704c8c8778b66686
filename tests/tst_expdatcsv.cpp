#include "levelcsv.h"

#include <QTest>

using namespace lxe;
using namespace lxe::cli;

namespace {

QStringList toQt(const std::vector<std::string>& fields) {
    QStringList out;
    for (const auto& field : fields) {
        out << QString::fromStdString(field);
    }
    return out;
}

// "LevelCode:experience" for levels 1 to LevelMax of an imported table.
QStringList levelsOf(const expdat::LoadedTable& table) {
    QStringList out;
    for (int i = 1; i <= table.levelMax; ++i) {
        const LevelRecord& record = table.table[static_cast<std::size_t>(i)];
        out << QString::number(record.LevelCode) + ":" + QString::number(record.Xp, 'g', 17);
    }
    return out;
}

} // namespace

class TestExpDatCsv : public QObject {
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void accepted_data();
    void accepted();
    void recordsAsTheWindowHoldsThem();
};

void TestExpDatCsv::split_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("plain") << "1,2,3" << QStringList{"1", "2", "3"};
    QTest::newRow("empty fields") << ",," << QStringList{"", "", ""};
    QTest::newRow("blanks kept") << " 1 , 2" << QStringList{" 1 ", " 2"};
    QTest::newRow("quoted comma") << "\"1,5\",x" << QStringList{"1,5", "x"};
    QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\",2" << QStringList{"say \"hi\"", "2"};
    QTest::newRow("empty line") << "" << QStringList{""};
}

void TestExpDatCsv::split() {
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QCOMPARE(toQt(splitCsvLine(line.toStdString())), fields);
}

void TestExpDatCsv::accepted_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("levels");

    QTest::newRow("as export writes it")
        << QByteArray("level,LevelCode,experience\n1,1,1500\n2,7,-3\n3,3,final\n")
        << QStringList{"1:1500", "7:-3", "3:0"};
    QTest::newRow("no header, no last line end")
        << QByteArray("1,1,10\n2,2,final") << QStringList{"1:10", "2:0"};
    QTest::newRow("spreadsheet: BOM, CR LF, quotes, padding")
        << QByteArray("\xEF\xBB\xBF\"Level\",\"LevelCode\",\"experience\",\r\n"
                      "\"1\",\"-32768\",\" 12.5 \",\r\n,,,\r\n\"2\",\"32767\",\"FINAL\",\r\n\r\n")
        << QStringList{"-32768:12.5", "32767:0"};
    QTest::newRow("final level given a number")
        << QByteArray("1,1,5\n2,2,77\n") << QStringList{"1:5", "2:77"};
    QTest::newRow("final level left empty")
        << QByteArray("1,1,5\n2,2,\n") << QStringList{"1:5", "2:0"};
    QTest::newRow("final level without a third field")
        << QByteArray("1,1,5\n2,2\n") << QStringList{"1:5", "2:0"};
    QTest::newRow("LevelMax 1") << QByteArray("1,1,final\n") << QStringList{"1:0"};
    QTest::newRow("exponents and whole-number forms")
        << QByteArray("1.0,1e1,1E+15\n2,2,final\n") << QStringList{"10:1000000000000000", "2:0"};
}

void TestExpDatCsv::accepted() {
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, levels);
    const auto parsed = parseLevelCsv(std::string_view(csv.constData(), csv.size()));
    QVERIFY2(parsed.ok(), parsed.ok() ? "" : parsed.error().message.c_str());
    QCOMPARE(levelsOf(parsed.value()), levels);
}

void TestExpDatCsv::recordsAsTheWindowHoldsThem() {
    const auto parsed = parseLevelCsv("1,4,10.5\n2,5,20\n3,6,final\n");
    QVERIFY(parsed.ok());
    const expdat::LoadedTable& imported = parsed.value();
    QCOMPARE(imported.levelMax, 3);
    // Record 0 is never read by Save; levels carry their own number and Xp2 = Xp, as a store does.
    QCOMPARE(imported.table[0].LevelCode, std::int16_t(0));
    for (int i = 1; i <= 3; ++i) {
        const LevelRecord& record = imported.table[static_cast<std::size_t>(i)];
        QCOMPARE(record.Level, std::int16_t(i));
        QCOMPARE(record.LevelCode, std::int16_t(i + 3));
        QCOMPARE(record.Xp2, record.Xp);
        QCOMPARE(record.Xp3, 0.0);
    }
    QCOMPARE(imported.table[1].Xp, 10.5);
}

QTEST_GUILESS_MAIN(TestExpDatCsv)
#include "tst_expdatcsv.moc"
