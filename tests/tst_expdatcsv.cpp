/*
 * Tests for the level CSV reader: how splitCsvLine splits one line, which files parseLevelCsv
 * accepts and which it refuses, and the records it builds. Each data-driven check pairs a _data
 * slot that builds named columns with a slot that fetches them per row. The accept and refuse
 * checks turn an optional delimiter name into a value with delimiterNamed, then parse the raw
 * bytes as a string_view. Accepted tables are compared as "LevelCode:experience" strings from
 * levelsOf. Refusals are compared by message prefix and by the line number carried in the error.
 */
#include "levelcsv.h"

#include <QTest>

using namespace lxe;
using namespace lxe::levelcsv;

namespace {

// Converts the fields to a QStringList in their order, so that QCOMPARE can print both lists when
// they differ.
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
    // Starts at 1 because record 0 is not a level; the final level, stored at index levelMax, is
    // included.
    for (int i = 1; i <= table.levelMax; ++i) {
        const LevelRecord& record = table.table[static_cast<std::size_t>(i)];
        // Precision 17 with 'g' prints whole numbers below 10^17 without an exponent, so 1E+15
        // reads "1000000000000000" and 12.5 reads "12.5".
        out << QString::number(record.LevelCode) + ":" + QString::number(record.Xp, 'g', 17);
    }
    return out;
}

} // namespace

// Each _data slot fills a table that Qt Test runs its matching slot over, once per row.
class TestExpDatCsv : public QObject {
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void recordsAsTheWindowHoldsThem();
};

// Fields keep their surrounding blanks; quotes protect commas, and a doubled quote inside quotes
// becomes one quote.
void TestExpDatCsv::split_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("plain") << "1,2,3" << QStringList{"1", "2", "3"};
    QTest::newRow("empty fields") << ",," << QStringList{"", "", ""};
    QTest::newRow("blanks kept") << " 1 , 2" << QStringList{" 1 ", " 2"};
    QTest::newRow("quoted comma") << "\"1,5\",x" << QStringList{"1,5", "x"};
    QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\",2" << QStringList{"say \"hi\"", "2"};
    // An empty line gives one empty field, not zero fields.
    QTest::newRow("empty line") << "" << QStringList{""};
}

void TestExpDatCsv::split() {
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QCOMPARE(toQt(splitCsvLine(line.toStdString())), fields);
}

// The delimiter column is passed through delimiterNamed, and an empty value means no delimiter is
// named.
void TestExpDatCsv::accepted_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("levels");
    QTest::addColumn<QString>("delimiter"); // --delimiter; empty for none

    // Row 1 is a header and is skipped. "final" in the experience column marks the last level,
    // which is stored with experience 0 and keeps its LevelCode 3.
    QTest::newRow("as export writes it")
        << QByteArray("level,LevelCode,experience\n1,1,1500\n2,7,-3\n3,3,final\n")
        << QStringList{"1:1500", "7:-3", "3:0"} << "";
    QTest::newRow("no header, no last line end")
        << QByteArray("1,1,10\n2,2,final") << QStringList{"1:10", "2:0"} << "";
    // A byte-order mark, quoted fields, a trailing empty field, a row of empty fields, CR LF line
    // ends and a blank last line are all passed over. " 12.5 " is read despite its padding. The
    // LevelCodes -32768 and 32767 are the int16 limits.
    QTest::newRow("spreadsheet: BOM, CR LF, quotes, padding")
        << QByteArray("\xEF\xBB\xBF\"Level\",\"LevelCode\",\"experience\",\r\n"
                      "\"1\",\"-32768\",\" 12.5 \",\r\n,,,\r\n\"2\",\"32767\",\"FINAL\",\r\n\r\n")
        << QStringList{"-32768:12.5", "32767:0"} << "";
    // Experience 0 is accepted on a row that is not the last; " final " with blanks still marks
    // the final level.
    QTest::newRow("a level of 0 before the final one")
        << QByteArray("1,1,5\n2,2,0\n3,3, final \n") << QStringList{"1:5", "2:0", "3:0"} << "";
    // With ";" named as the delimiter, "5,5" is read as 5.5 and "Final" is matched regardless of
    // case.
    QTest::newRow("final with a decimal comma file")
        << QByteArray("1;1;5,5\n2;2;Final\n") << QStringList{"1:5.5", "2:0"} << ";";
    QTest::newRow("LevelMax 1") << QByteArray("1,1,final\n") << QStringList{"1:0"} << "";
    // "1.0" is read as level 1 and "1e1" as LevelCode 10. The experience 1E+15 prints whole
    // through levelsOf.
    QTest::newRow("exponents and whole-number forms")
        << QByteArray("1.0,1e1,1E+15\n2,2,final\n") << QStringList{"10:1000000000000000", "2:0"}
        << "";

    // French spreadsheets: ";" between fields and "," as the decimal separator.
    QTest::newRow("; in the header line, decimal commas")
        << QByteArray("level;LevelCode;experience\r\n1;1;1500,5\r\n2;-2;12,25\r\n3;3;final\r\n")
        << QStringList{"1:1500.5", "-2:12.25", "3:0"} << "";
    // Without a header line, the delimiter must be named; the refused rows show the same bytes
    // failing when it is not.
    QTest::newRow("; named by --delimiter, no header")
        << QByteArray("1;1;7,5\n2;2;final\n") << QStringList{"1:7.5", "2:0"} << ";";
    // The "sep=;" line names the delimiter, and the header that follows it is then skipped.
    QTest::newRow("sep= line, then ;") << QByteArray("sep=;\nlevel;code;xp\n1;1;10.5\n2;2;final\n")
                                       << QStringList{"1:10.5", "2:0"} << "";
    QTest::newRow("a tab in the header line")
        << QByteArray("Level\tLevelCode\texperience\n1\t1\t3\n2\t2\tfinal\n")
        << QStringList{"1:3", "2:0"} << "";
    QTest::newRow("--delimiter tab")
        << QByteArray("1\t1\t3\n2\t2\tfinal\n") << QStringList{"1:3", "2:0"} << "tab";
    QTest::newRow("quoted decimal comma in a ; file")
        << QByteArray("level;LevelCode;experience\n1;1;\"2,5\"\n2;2;final\n")
        << QStringList{"1:2.5", "2:0"} << "";
    // CR alone is taken as a line end.
    QTest::newRow("CR-only line ends (old Mac spreadsheets)")
        << QByteArray("level,LevelCode,experience\r1,1,10\r2,2,20\r3,3,final\r")
        << QStringList{"1:10", "2:20", "3:0"} << "";
    // Non-ASCII UTF-8 bytes in the header do not stop the header from being recognised.
    QTest::newRow("UTF-8 text in the header")
        << QByteArray("level,LevelCode,exp\xC3\xA9rience\n1,1,4\n2,2,final\n")
        << QStringList{"1:4", "2:0"} << "";
}

// Fails when the file is refused, printing the error message, or when the levels differ.
void TestExpDatCsv::accepted() {
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, levels);
    QFETCH(QString, delimiter);
    // An empty column gives nullopt, so parseLevelCsv works out the delimiter itself.
    const auto named = delimiter.isEmpty() ? std::nullopt : delimiterNamed(delimiter.toStdString());
    // A name that delimiterNamed does not know fails here, instead of the file silently being
    // parsed without a named delimiter.
    QVERIFY(delimiter.isEmpty() || named.has_value());
    const auto parsed = parseLevelCsv(std::string_view(csv.constData(), csv.size()), named);
    // The ternary calls error() only when parsing failed.
    QVERIFY2(parsed.ok(), parsed.ok() ? "" : parsed.error().message.c_str());
    QCOMPARE(levelsOf(parsed.value()), levels);
}

// A line of -1 means the error concerns the whole file, not one line.
void TestExpDatCsv::refused_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<int>("line"); // -1: the file as a whole
    QTest::addColumn<QString>("message");

    // Writes each QChar as two little-endian bytes, so ASCII text becomes each byte followed by 0,
    // optionally preceded by the FF FE mark.
    const auto utf16 = [](const QString& text, bool withMark) {
        QByteArray bytes = withMark ? QByteArray("\xFF\xFE") : QByteArray();
        for (const QChar c : text) {
            bytes += char(c.unicode() & 0xff);
            bytes += char(c.unicode() >> 8);
        }
        return bytes;
    };
    QTest::newRow("UTF-16 with its mark")
        << utf16("level,LevelCode,experience\n1,1,5\n2,2,final\n", true) << "" << -1
        << "the file is UTF-16 text (it starts with a UTF-16 byte-order mark); expdat reads CSV "
           "files as UTF-8; save it as UTF-8 (\"CSV UTF-8\" in a spreadsheet) or convert it, for "
           "example with iconv -t UTF-8 -f UTF-16";
    QTest::newRow("UTF-16 without a mark")
        << utf16("1,1,5\n2,2,final\n", false) << "" << 1
        << "line 1: byte 2 is a NUL byte: the file looks like UTF-16 text without a byte-order "
           "mark";
    // The length is given as 8 because a plain C-string constructor would stop at the first NUL
    // byte.
    QTest::newRow("UTF-32") << QByteArray("\xFF\xFE\0\0"
                                          "1\0\0\0",
                                          8)
                            << "" << -1 << "the file is UTF-32 text";
    QTest::newRow("Latin-1 on line 2")
        << QByteArray("level;code;exp\n1;1;5 \xE9\n2;2;final\n") << "" << 2
        << "line 2: byte 7 (0xE9) is not UTF-8: the file is in another encoding, perhaps Latin-1 "
           "or Windows-1252";
    // Without a header or a named delimiter, the comma split leaves the line as one field. The
    // message points to the ";" it holds.
    QTest::newRow("; without a header: the line says what to give")
        << QByteArray("1;1;5\n2;2;final\n") << "" << 1
        << "line 1: expected 3 fields (level,LevelCode,experience), found 1 (fields split at "
           "\",\"; the line holds \";\": give --delimiter \";\")";
    // In a comma file the quotes keep "5,5" as one field, and the decimal comma is not read as a
    // number there.
    QTest::newRow("a decimal comma in a , file")
        << QByteArray("1,1,\"5,5\"\n2,2,final\n") << "" << 1
        << "line 1: experience \"5,5\" is not a number";
    QTest::newRow("CR-only: the line is named") << QByteArray("1,1,5\r2,2,x\r3,3,final\r") << ""
                                                << 2 << "line 2: experience \"x\" is not a number";
    // A table whose end was lost: its last row is an ordinary level, or cut mid-line.
    QTest::newRow("cut after a level: the last row carries experience")
        << QByteArray("level,LevelCode,experience\n1,1,5\n2,2,77\n") << "" << 3
        << "line 3: the last row, level 2, gives the experience \"77\" where the final level "
           "must be marked: write final there (as export writes it); the file may be cut short";
    // A copy cut right after a level's LevelCode, in every form a spreadsheet writes.
    QTest::newRow("cut after the LevelCode")
        << QByteArray("level,LevelCode,experience\n1,1,5\n2,2,\n") << "" << 3
        << "line 3: the last row, level 2, gives the experience \"\" where the final level must "
           "be marked: write final there";
    QTest::newRow("cut after the LevelCode, ; and CR LF and a mark")
        << QByteArray("\xEF\xBB\xBFlevel;LevelCode;experience\r\n1;1;5\r\n2;2;\r\n") << "" << 3
        << "line 3: the last row, level 2, gives the experience \"\"";
    // A table whose level holds 0, cut at a line boundary.
    QTest::newRow("a level of 0 last") << QByteArray("1,1,5\n2,2,0\n") << "" << 2
                                       << "line 2: the last row, level 2, gives the experience "
                                          "\"0\" where the final level must be marked";
    // A row with a field missing is reported with the count it found.
    QTest::newRow("cut mid-line: a field missing")
        << QByteArray("1,1,5\n2,2\n") << "" << 2
        << "line 2: expected 3 fields (level,LevelCode,experience), found 2; the file may be cut "
           "short";
    QTest::newRow("cut mid-line: one field left")
        << QByteArray("1,1,5\n2,2,7\n3") << "" << 3
        << "line 3: expected 3 fields (level,LevelCode,experience), found 1; the file may be cut "
           "short";
    // With no newline after "12", the last row is an ordinary level, not a final one.
    QTest::newRow("cut inside the experience")
        << QByteArray("1,1,5\n2,2,70\n3,3,12") << "" << 3
        << "line 3: the last row, level 3, gives the experience \"12\"";
    // "7,5" in the last row is refused as a missing final mark, even though it reads as a number
    // in this file.
    QTest::newRow("cut in a ; file")
        << QByteArray("level;LevelCode;experience\n1;1;5\n2;2;7,5\n") << "" << 3
        << "line 3: the last row, level 2, gives the experience \"7,5\"";
    // A long value is told by its ends and its length, not echoed whole.
    QTest::newRow("a 900 kB value")
        << QByteArray("1,1,") + QByteArray(900000, '7') + "x\n2,2,final\n"
        << "" << 1
        << "line 1: experience \"" + QString(30, '7') + "\u2026" + QString(29, '7') +
               "x\" (900001 bytes) is not a number";
    // The ";" of the header line leads the reader to take "1,5e309" as 1.5e309, which exceeds the
    // double range.
    QTest::newRow("a number too large")
        << QByteArray("level;LevelCode;xp\n1;1;1,5e309\n2;2;final\n") << "" << 2
        << "line 2: experience \"1,5e309\" is a number too large";
    QTest::newRow("a sep= line counts as a line")
        << QByteArray("sep=;\n1;1;5\n2;2;x\n3;3;final\n") << "" << 3
        << "line 3: experience \"x\" is not a number";
}

// Rows give only the start of each message, so the test checks the prefix; what follows may vary.
void TestExpDatCsv::refused() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, delimiter);
    QFETCH(int, line);
    QFETCH(QString, message);
    const auto named = delimiter.isEmpty() ? std::nullopt : delimiterNamed(delimiter.toStdString());
    const auto parsed = parseLevelCsv(std::string_view(csv.constData(), csv.size()), named);
    // The row must be refused before error() is read.
    QVERIFY(!parsed.ok());
    const QString said = QString::fromStdString(parsed.error().message);
    QVERIFY2(said.startsWith(message), qPrintable(said));
    // The line number is checked separately from the message text, which also names it.
    QCOMPARE(parsed.error().line, line);
    // The message is UTF-8 text, whatever the file held.
    QVERIFY(!said.contains(QChar::ReplacementCharacter));
}

// Checks the fields of each stored record, beyond the LevelCode and experience that levelsOf
// prints.
void TestExpDatCsv::recordsAsTheWindowHoldsThem() {
    // No delimiter is named, so the commas are found without help.
    const auto parsed = parseLevelCsv("1,4,10.5\n2,5,20\n3,6,final\n");
    QVERIFY(parsed.ok());
    const expdat::LoadedTable& imported = parsed.value();
    // levelMax counts the final row, so three rows give 3.
    QCOMPARE(imported.levelMax, 3);
    // Record 0 is never read by Save; levels carry their own number and Xp2 = Xp, as a store does.
    QCOMPARE(imported.table[0].LevelCode, std::int16_t(0));
    for (int i = 1; i <= 3; ++i) {
        const LevelRecord& record = imported.table[static_cast<std::size_t>(i)];
        // Level is set from the row's position; LevelCode comes from the file, here 4, 5 and 6.
        QCOMPARE(record.Level, std::int16_t(i));
        QCOMPARE(record.LevelCode, std::int16_t(i + 3));
        // Xp3 is left at 0.0 on every level.
        QCOMPARE(record.Xp2, record.Xp);
        QCOMPARE(record.Xp3, 0.0);
    }
    // 10.5 is kept as a fraction, not rounded.
    QCOMPARE(imported.table[1].Xp, 10.5);
}

// Runs the tests without a GUI application; the moc include is needed because Q_OBJECT is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestExpDatCsv)
#include "tst_expdatcsv.moc"
