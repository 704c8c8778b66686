/*
 * Tests the byte layout of Exp.dat: encodeFile turns a LevelTable, a LevelMax and a multiplying
 * index into bytes, and decodeFile turns bytes and a decimal separator back into a LoadedTable. A
 * file is a 12-byte header, whose first byte counts the records, then LevelMax + 1 records of 260
 * bytes. Each record is a 4-byte index and four 64-byte text columns built by encodeColumn and
 * read by columnText. The tests compare encoded bytes with testbytes files, decode what was
 * encoded, and pin the error text for each kind of malformed file.
 */
#include "expdatlayout.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QTest>

using namespace lxe;
using namespace lxe::expdat;
using namespace testbytes;

using testfiles::toQt;

namespace {

// A table as a load of simpleFile would give, but with chosen experience values.
LevelTable tableWithLevels(int levelMax, double xpPerLevel) {
    // Level and LevelCode equal the index in every record from 1 up. Records below levelMax get
    // xpPerLevel × index, e.g. 1000 × 3 = 3000 for record 3; record 0 and all later experience
    // values stay zero.
    LevelTable table{};
    for (int i = 1; i <= kLastRecordIndex; ++i) {
        table[i].Level = static_cast<std::int16_t>(i);
        table[i].LevelCode = static_cast<std::int16_t>(i);
        table[i].Xp = i < levelMax ? xpPerLevel * i : 0.0;
    }
    return table;
}

} // namespace

class TestExpDatLayout : public QObject {
    Q_OBJECT

private slots:
    void workedExample();
    void columnShapes_data();
    void columnShapes();
    void columnText_data();
    void columnText();
    void roundTrip_data();
    void roundTrip();
    void finalLevelCodeComesFromTheTable_data();
    void finalLevelCodeComesFromTheTable();
    void encodeDividesAndRoundsDown_data();
    void encodeDividesAndRoundsDown();
    void encodeRefuses_data();
    void encodeRefuses();
    void decodeFillPass();
    void decodeEdgeCases_data();
    void decodeEdgeCases();
    void decodeMalformed_data();
    void decodeMalformed();
    void decodeEveryTruncationFailsCleanly();
};

// Record 1's 1500 divided by the index 2 is 750. With LevelMax 2 the file has 3 records, 12 + 3 ×
// 260 = 792 bytes.
void TestExpDatLayout::workedExample() {
    LevelTable table{};
    table[1].LevelCode = 1;
    table[1].Xp = 1500;
    table[2].LevelCode = 2;

    const auto encoded = encodeFile(table, 2, 2, '.');
    QVERIFY(encoded.ok());

    const Bytes expected = twoLevelFile("750");
    QCOMPARE(expected.size(), std::size_t(792));
    QCOMPARE(toQt(encoded.value()), toQt(expected));
}

void TestExpDatLayout::columnShapes_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("nuls");
    QTest::addColumn<QByteArray>("expected");

    // shape builds the expected 64 bytes: the text, then the NUL run, then blanks, with counts in
    // each row chosen to add up to 64.
    const auto shape = [](const char* t, int nuls, int blanks) {
        return QByteArray(t) + QByteArray(nuls, '\0') + QByteArray(blanks, ' ');
    };
    // The NUL run shrinks only when text plus run would pass 64. 250 with 62 NULs would be 65
    // bytes, so it gets 61 and no blank; 7 with 62 is 63 bytes and gets one blank.
    QTest::newRow("LevelCode 7") << QByteArray("7") << 62 << shape("7", 62, 1);
    QTest::newRow("LevelCode 15") << QByteArray("15") << 62 << shape("15", 62, 0);
    QTest::newRow("LevelCode 250") << QByteArray("250") << 62 << shape("250", 61, 0);
    QTest::newRow("LevelCode -1") << QByteArray("-1") << 62 << shape("-1", 62, 0);
    QTest::newRow("LevelCode -32768") << QByteArray("-32768") << 62 << shape("-32768", 58, 0);
    // Experience columns ask for 56 NULs, so texts of up to 8 characters keep them all and pad
    // with blanks, e.g. 5 gives 1 + 56 + 7. From 9 characters on, the run shrinks.
    QTest::newRow("experience 5") << QByteArray("5") << 56 << shape("5", 56, 7);
    QTest::newRow("experience 0") << QByteArray("0") << 56 << shape("0", 56, 7);
    QTest::newRow("experience 7 digits") << QByteArray("1234567") << 56 << shape("1234567", 56, 1);
    QTest::newRow("experience 8 digits")
        << QByteArray("12345678") << 56 << shape("12345678", 56, 0);
    QTest::newRow("experience 9 digits")
        << QByteArray("123456789") << 56 << shape("123456789", 55, 0);
    QTest::newRow("experience 22 chars")
        << QByteArray("-1.23456789012346E+100") << 56 << shape("-1.23456789012346E+100", 42, 0);
    QTest::newRow("constant zero") << QByteArray("0") << 63 << shape("0", 63, 0);
    // Seventy digits keep only their first 64, with no NUL at all.
    QTest::newRow("text longer than a column is cut")
        << QByteArray(70, '9') << 56 << QByteArray(64, '9');
}

void TestExpDatLayout::columnShapes() {
    QFETCH(QByteArray, text);
    QFETCH(int, nuls);
    QFETCH(QByteArray, expected);
    const Column column = encodeColumn(std::string_view(text.constData(), text.size()), nuls);
    QCOMPARE(toQt(column), expected);
    // The expected value is checked too, so a row that miscounts its own shape fails here rather
    // than passing by accident.
    QCOMPARE(expected.size(), 64);
}

void TestExpDatLayout::columnText_data() {
    QTest::addColumn<QByteArray>("column");
    QTest::addColumn<QByteArray>("expected");
    // columnText stops at the first NUL, so blanks after it are not part of the text; with no NUL
    // it returns all 64 bytes.
    QTest::newRow("digits then NULs and blanks")
        << QByteArray("250") + QByteArray(56, '\0') + QByteArray(5, ' ') << QByteArray("250");
    QTest::newRow("no NUL: all 64 bytes") << QByteArray(64, '7') << QByteArray(64, '7');
    QTest::newRow("NUL first") << QByteArray(64, '\0') << QByteArray();
    QTest::newRow("text after the NUL is not read")
        << QByteArray("12") + QByteArray(1, '\0') + QByteArray(61, '9') << QByteArray("12");
}

void TestExpDatLayout::columnText() {
    QFETCH(QByteArray, column);
    QFETCH(QByteArray, expected);
    const std::string_view text =
        expdat::columnText(std::span<const char, 64>(column.constData(), 64));
    QCOMPARE(QByteArray(text.data(), static_cast<qsizetype>(text.size())), expected);
}

void TestExpDatLayout::roundTrip_data() {
    QTest::addColumn<int>("levelMax");
    QTest::addColumn<int>("size");
    // Sizes are 12 + 260 × (LevelMax + 1), e.g. 12 + 51 × 260 = 13272 for LevelMax 50.
    QTest::newRow("1") << 1 << 532;
    QTest::newRow("2") << 2 << 792;
    QTest::newRow("50") << 50 << 13272;
    QTest::newRow("250") << 250 << 65272;
}

void TestExpDatLayout::roundTrip() {
    QFETCH(int, levelMax);
    QFETCH(int, size);

    LevelTable table = tableWithLevels(levelMax, 1000.0);
    // A negative LevelCode must survive the round trip; record 3 is only among the compared
    // records when LevelMax is above 3.
    table[3].LevelCode = -7;
    const auto encoded = encodeFile(table, levelMax, 1, '.');
    QVERIFY(encoded.ok());
    const Bytes& bytes = encoded.value();
    QCOMPARE(int(bytes.size()), size);
    // The first byte is the record count, one more than LevelMax; the following eight header bytes
    // are compared with a fixed pattern.
    QCOMPARE(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(levelMax + 1));
    QCOMPARE(toQt(std::span(bytes).subspan(4, 8)), QByteArray("\x05\0\0\0\x04\x01\0\0", 8));

    const auto decoded = decodeFile(bytes, '.');
    QVERIFY2(decoded.ok(), decoded.ok() ? "" : decoded.error().message.c_str());
    const LoadedTable& loaded = decoded.value();
    QCOMPARE(loaded.levelMax, levelMax);
    // Only records below LevelMax are compared, because decoding fills the final record and those
    // after it. With index 1 each experience column holds Xp, so Xp2 decodes to the same value.
    for (int i = 1; i < levelMax; ++i) {
        QCOMPARE(loaded.table[i].Level, table[i].Level);
        QCOMPARE(loaded.table[i].LevelCode, table[i].LevelCode);
        QCOMPARE(loaded.table[i].Xp, table[i].Xp);
        QCOMPARE(loaded.table[i].Xp2, table[i].Xp);
    }
    // Encoding what was decoded gives the same bytes again.
    const auto again = encodeFile(loaded.table, levelMax, 1, '.');
    QVERIFY(again.ok());
    QCOMPARE(toQt(again.value()), toQt(bytes));
}

void TestExpDatLayout::finalLevelCodeComesFromTheTable_data() {
    QTest::addColumn<int>("levelMax");
    QTest::addColumn<int>("levelCode");
    QTest::newRow("LevelMax 1") << 1 << 777;
    QTest::newRow("LevelMax 2") << 2 << 777;
    QTest::newRow("LevelMax 50, negative") << 50 << -12;
    QTest::newRow("LevelMax 250, largest") << 250 << 32767;
}

// The final record's LevelCode column holds the table's LevelCode, whatever its index.
void TestExpDatLayout::finalLevelCodeComesFromTheTable() {
    QFETCH(int, levelMax);
    QFETCH(int, levelCode);

    LevelTable table = tableWithLevels(levelMax, 1000.0);
    // The final record is index levelMax; its LevelCode is given a value unlike the index, so the
    // check can tell the table's value from the index.
    table[levelMax].LevelCode = static_cast<std::int16_t>(levelCode);
    const auto encoded = encodeFile(table, levelMax, 1, '.');
    QVERIFY(encoded.ok());
    const Bytes& bytes = encoded.value();
    // recordOffset(levelMax + 1) is where a record after the final one would begin, so the file
    // must end exactly after the final record.
    QCOMPARE(bytes.size(), recordOffset(static_cast<std::size_t>(levelMax) + 1));

    // The final record: its index, the table's LevelCode, then the constant 0 three times.
    const auto finalRecord =
        std::span(bytes).subspan(recordOffset(static_cast<std::size_t>(levelMax)), 260);
    QCOMPARE(toQt(finalRecord.subspan(4, 64)), toQt(savedLevelCode(std::to_string(levelCode))));
    QCOMPARE(toQt(finalRecord), toQt(concat({uint32le(static_cast<std::uint32_t>(levelMax)),
                                             savedLevelCode(std::to_string(levelCode)),
                                             constantZero(), constantZero(), constantZero()})));
    // The record before it keeps its own LevelCode.
    if (levelMax >= 2) {
        const auto before =
            std::span(bytes).subspan(recordOffset(static_cast<std::size_t>(levelMax - 1)) + 4, 64);
        QCOMPARE(toQt(before), toQt(savedLevelCode(std::to_string(levelMax - 1))));
    }
}

// Each row is Xp, the multiplying index and the text written. The quotient rounds down, so -3 / 2
// = -1.5 gives -2 and 100 / -3 ≈ -33.3 gives -34. Values too large for plain digits use exponent
// form with 15 significant digits.
void TestExpDatLayout::encodeDividesAndRoundsDown_data() {
    QTest::addColumn<double>("xp");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("index 1 drops the fraction") << 99.9 << 1.0 << QByteArray("99");
    QTest::newRow("index 1 keeps negatives") << -3.0 << 1.0 << QByteArray("-3");
    QTest::newRow("index 2 rounds down negatives") << -3.0 << 2.0 << QByteArray("-2");
    QTest::newRow("index 3") << 1000.0 << 3.0 << QByteArray("333");
    QTest::newRow("index 30") << 250.0 << 30.0 << QByteArray("8");
    QTest::newRow("fractional index") << 100.0 << 0.5 << QByteArray("200");
    QTest::newRow("huge value in exponent form")
        << 1234567890123456789.0 << 1.0 << QByteArray("1.23456789012346E+18");
    QTest::newRow("negative index") << 100.0 << -3.0 << QByteArray("-34");
}

void TestExpDatLayout::encodeDividesAndRoundsDown() {
    QFETCH(double, xp);
    QFETCH(double, multiplier);
    QFETCH(QByteArray, written);

    LevelTable table{};
    table[1].Xp = xp;
    const auto encoded = encodeFile(table, 2, multiplier, '.');
    QVERIFY(encoded.ok());
    // Columns 1 to 3 of record 1 are the three experience columns, and each one must hold the same
    // quotient.
    for (std::size_t column = 1; column < 4; ++column) {
        const auto at = recordOffset(1) + kColumnOffsets[column];
        const std::string_view text =
            expdat::columnText(std::span<const char, 64>(encoded.value().data() + at, 64));
        QCOMPARE(QByteArray(text.data(), static_cast<qsizetype>(text.size())), written);
    }
}

void TestExpDatLayout::encodeRefuses_data() {
    QTest::addColumn<double>("levelMax");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<double>("xp");
    QTest::addColumn<QString>("messagePart");

    const double inf = std::numeric_limits<double>::infinity();
    // LevelMax must be a whole number from 1 to 250; it is passed as a double so fractions and NaN
    // reach the check. The index must be finite and non-zero. 1e300 / 1e-300 overflows to infinity
    // and is refused with its own message.
    QTest::newRow("LevelMax 0") << 0.0 << 1.0 << 10.0 << "Level Max";
    QTest::newRow("LevelMax 251") << 251.0 << 1.0 << 10.0 << "Level Max";
    QTest::newRow("LevelMax fraction") << 1.5 << 1.0 << 10.0 << "Level Max";
    QTest::newRow("LevelMax negative") << -4.0 << 1.0 << 10.0 << "Level Max";
    QTest::newRow("LevelMax nan") << std::nan("") << 1.0 << 10.0 << "Level Max";
    QTest::newRow("index 0") << 5.0 << 0.0 << 10.0 << "multiplying index";
    QTest::newRow("index nan") << 5.0 << std::nan("") << 10.0 << "multiplying index";
    QTest::newRow("index infinite") << 5.0 << inf << 10.0 << "multiplying index";
    QTest::newRow("quotient infinite") << 5.0 << 1e-300 << 1e300 << "not a finite number";
}

void TestExpDatLayout::encodeRefuses() {
    QFETCH(double, levelMax);
    QFETCH(double, multiplier);
    QFETCH(double, xp);
    QFETCH(QString, messagePart);

    LevelTable table{};
    // Only record 2 has an experience value, so the quotient that overflows comes from it.
    table[2].Xp = xp;
    const auto encoded = encodeFile(table, levelMax, multiplier, '.');
    QVERIFY(!encoded.ok());
    QVERIFY2(QString::fromStdString(encoded.error().message).contains(messagePart),
             encoded.error().message.c_str());
}

void TestExpDatLayout::decodeFillPass() {
    // LevelMax 50; record 49 holds 4900, the final record something else.
    auto file = simpleFile(50);
    const auto decoded = decodeFile(file, '.');
    QVERIFY(decoded.ok());
    const LevelTable& table = decoded.value().table;
    QCOMPARE(decoded.value().levelMax, 50);
    QCOMPARE(table[49].Xp, 4900.0);
    // Every record from LevelMax to the last index is filled: Level and LevelCode become the
    // index, and both experience values copy record 49's 4900.
    for (int i = 50; i <= kLastRecordIndex; ++i) {
        QCOMPARE(int(table[i].Level), i);
        QCOMPARE(int(table[i].LevelCode), i);
        QCOMPARE(table[i].Xp, 4900.0);
        QCOMPARE(table[i].Xp2, 4900.0);
    }
    // Xp3 is zero in every record, including those read from the file.
    for (const LevelRecord& record : table) {
        QCOMPARE(record.Xp3, 0.0);
    }
}

void TestExpDatLayout::decodeEdgeCases_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<char>("separator");
    QTest::addColumn<int>("levelMax");
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("levelCode");
    QTest::addColumn<double>("xp");
    QTest::addColumn<double>("xp2");

    const auto q = [](const Bytes& b) { return toQt(b); };
    // A count of 2 means LevelMax 1, so filling starts at record 1 and copies record 0's 17.
    QTest::newRow("first byte 2: fill from record 0")
        << q(rawFile(2, {{0, "0", "17", "0"}, {1, "1", "0", "0"}})) << '.' << 1 << 1 << 1 << 1
        << 17.0 << 17.0;
    // A count of 251 is the largest LevelMax, 250: record 249 is the last read from the file, and
    // record 250 is filled from it with 24900.
    QTest::newRow("first byte 251: file pass reaches 249")
        << q(simpleFile(250)) << '.' << 250 << 249 << 249 << 249 << 24900.0 << 24900.0;
    QTest::newRow("first byte 251: record 250 is filled")
        << q(simpleFile(250)) << '.' << 250 << 250 << 250 << 250 << 24900.0 << 24900.0;
    // Blanks around the digits are trimmed. This row also shows that Xp comes from the second
    // column and Xp2 from the third.
    QTest::newRow("blanks around digits")
        << q(rawFile(3, {{0, "0", "0", "0"}, {1, "  1 ", "  250  ", " 7 "}, {2, "2", "0", "0"}}))
        << '.' << 2 << 1 << 1 << 1 << 250.0 << 7.0;
    // A fractional LevelCode rounds halves to the even neighbour: 2.5 goes down to 2, while 3.5
    // goes up to 4.
    QTest::newRow("halves to even: 2.5 gives 2")
        << q(rawFile(3, {{0, "0", "0", "0"}, {1, "2.5", "1", "1"}, {2, "2", "0", "0"}})) << '.' << 2
        << 1 << 1 << 2 << 1.0 << 1.0;
    QTest::newRow("halves to even: 3.5 gives 4")
        << q(rawFile(3, {{0, "0", "0", "0"}, {1, "3.5", "1", "1"}, {2, "2", "0", "0"}})) << '.' << 2
        << 1 << 1 << 4 << 1.0 << 1.0;
    QTest::newRow("fourth column is never read")
        << q(rawFile(3,
                     {{0, "0", "0", "0", "junk"}, {1, "1", "5", "6", ""}, {2, "2", "0", "0", "x"}}))
        << '.' << 2 << 1 << 1 << 1 << 5.0 << 6.0;
    QTest::newRow("columns that differ keep their own values")
        << q(rawFile(3, {{0, "0", "0", "0"}, {1, "1", "100", "200"}, {2, "2", "0", "0"}})) << '.'
        << 2 << 1 << 1 << 1 << 100.0 << 200.0;
    QTest::newRow("odd field count and record size")
        << q(rawFile(3, {{0, "0", "0", "0"}, {1, "1", "42", "42"}, {2, "2", "0", "0"}}, 9, 77))
        << '.' << 2 << 1 << 1 << 1 << 42.0 << 42.0;
    // An index field of 0x0301 still decodes as record 1, and a count field of 0xff03 as 3
    // records, because only the low byte of each is taken.
    QTest::newRow("only the index field's first byte is read")
        << q(rawFile(3, {{0, "0", "0", "0"}, {0x0301, "1", "42", "42"}, {2, "2", "0", "0"}})) << '.'
        << 2 << 1 << 1 << 1 << 42.0 << 42.0;
    QTest::newRow("only the count's first byte is read")
        << q(rawFile(0xff03, {{0, "0", "0", "0"}, {1, "1", "42", "42"}, {2, "2", "0", "0"}})) << '.'
        << 2 << 1 << 1 << 1 << 42.0 << 42.0;
    // The separator argument does not limit what is read: a comma file decodes with '.', a dot
    // file with ',', and 2,5 still rounds to 2.
    QTest::newRow("comma separator in exponent form")
        << q(rawFile(3, {{0, "0", "0", "0"}, {1, "1", "1,5E+15", "1,5E+15"}, {2, "2", "0", "0"}}))
        << ',' << 2 << 1 << 1 << 1 << 1.5e15 << 1.5e15;
    // A file keeps loading in another locale than the one that wrote it.
    QTest::newRow("comma file read with a dot locale")
        << q(rawFile(3, {{0, "0", "0", "0"}, {1, "2,5", "1,5E+15", "0,5"}, {2, "2", "0", "0"}}))
        << '.' << 2 << 1 << 1 << 2 << 1.5e15 << 0.5;
    QTest::newRow("dot file read with a comma locale")
        << q(rawFile(3, {{0, "0", "0", "0"}, {1, "3.5", "1.5E+15", "0.5"}, {2, "2", "0", "0"}}))
        << ',' << 2 << 1 << 1 << 4 << 1.5e15 << 0.5;
    // Bytes after the last counted record are ignored.
    QTest::newRow("trailing bytes after the records are ignored")
        << q(concat({simpleFile(2), text("extra")})) << '.' << 2 << 1 << 1 << 1 << 100.0 << 100.0;
}

void TestExpDatLayout::decodeEdgeCases() {
    QFETCH(QByteArray, file);
    QFETCH(char, separator);
    QFETCH(int, levelMax);
    QFETCH(int, record);
    QFETCH(int, level);
    QFETCH(int, levelCode);
    QFETCH(double, xp);
    QFETCH(double, xp2);

    const auto decoded =
        decodeFile(std::span<const char>(file.constData(), file.size()), separator);
    QVERIFY2(decoded.ok(), decoded.ok() ? "" : decoded.error().message.c_str());
    const LevelRecord& r = decoded.value().table[record];
    QCOMPARE(decoded.value().levelMax, levelMax);
    QCOMPARE(int(r.Level), level);
    QCOMPARE(int(r.LevelCode), levelCode);
    QCOMPARE(r.Xp, xp);
    QCOMPARE(r.Xp2, xp2);
    QCOMPARE(r.Xp3, 0.0);
}

void TestExpDatLayout::decodeMalformed_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");

    const auto q = [](const Bytes& b) { return toQt(b); };
    const RawRecord zero{0, "0", "0", "0"};
    // Errors give the file's length and what was needed. The count must be 2 to 251, so 0, 1, 252
    // and 255 are refused.
    QTest::newRow("empty") << QByteArray() << "0 bytes long, shorter than its 12-byte header";
    QTest::newRow("header cut") << QByteArray(11, '\x03')
                                << "11 bytes long, shorter than its 12-byte header";
    QTest::newRow("count 0") << q(rawFile(0, {zero})) << "record count (first byte) is 0";
    QTest::newRow("count 1") << q(rawFile(1, {zero})) << "record count (first byte) is 1";
    QTest::newRow("count 252") << q(rawFile(252, {zero})) << "record count (first byte) is 252";
    QTest::newRow("count 255") << q(rawFile(255, {zero})) << "record count (first byte) is 255";
    // Three records need 12 + 3 × 260 = 792 bytes, but two records give 532; chopping one byte off
    // a valid 792-byte file gives 791.
    QTest::newRow("fewer records than counted") << q(rawFile(3, {zero, {1, "1", "5", "5"}}))
                                                << "532 bytes long, but its 3 records need 792";
    QTest::newRow("last record one byte short")
        << q(simpleFile(2)).chopped(1) << "791 bytes long, but its 3 records need 792";
    // Offsets in messages are each column's start. Record 1 begins at 12 + 260 = 272, its first
    // text column after the 4-byte index at 276, then 340 and 404. Record 2's second column is 12
    // + 520 + 4 + 64 = 600, and record 0's third is 144.
    QTest::newRow("LevelCode not a number")
        << q(rawFile(3, {zero, {1, "abc", "5", "5"}, {2, "2", "0", "0"}}))
        << "record 1, first text column (LevelCode) at byte 276: \"abc\" is not a number";
    QTest::newRow("experience empty")
        << q(rawFile(3, {zero, {1, "1", "", "5"}, {2, "2", "0", "0"}}))
        << "record 1, second text column (experience) at byte 340: the column is empty";
    QTest::newRow("third column not a number")
        << q(rawFile(3, {zero, {1, "1", "5", "5x"}, {2, "2", "0", "0"}}))
        << "record 1, third text column (experience) at byte 404: \"5x\" is not a number";
    QTest::newRow("final record is read too")
        << q(rawFile(3, {zero, {1, "1", "5", "5"}, {2, "2", "-", "0"}}))
        << "record 2, second text column (experience) at byte 600";
    QTest::newRow("record 0 is read too")
        << q(rawFile(3, {{0, "0", "0", "zero"}, {1, "1", "5", "5"}, {2, "2", "0", "0"}}))
        << "record 0, third text column (experience) at byte 144";
    // LevelCode must fit the 16-bit signed range, and the message gives both the value and the
    // range.
    QTest::newRow("LevelCode above range")
        << q(rawFile(3, {zero, {1, "32768", "5", "5"}, {2, "2", "0", "0"}}))
        << "record 1, first text column (LevelCode) at byte 276: 32768 is outside -32768 to 32767";
    QTest::newRow("LevelCode below range")
        << q(rawFile(3, {zero, {1, "-40000", "5", "5"}, {2, "2", "0", "0"}}))
        << "-40000 is outside -32768 to 32767";
    // Non-printable bytes in the quoted text are shown as \x escapes with upper-case hex.
    QTest::newRow("binary bytes are escaped")
        << q(rawFile(3, {zero, {1, "1", "\x01\xff", "5"}, {2, "2", "0", "0"}}))
        << "\"\\x01\\xFF\" is not a number";
    // Text holding both a comma and a dot is refused, as is text whose value overflows a double.
    QTest::newRow("both decimal separators")
        << q(rawFile(3, {zero, {1, "1", "1,000.5", "5"}, {2, "2", "0", "0"}}))
        << "record 1, second text column (experience) at byte 340: \"1,000.5\" is not a number";
    QTest::newRow("overflowing experience")
        << q(rawFile(3, {zero, {1, "1", "1E+999", "5"}, {2, "2", "0", "0"}}))
        << "\"1E+999\" is not a number";
}

void TestExpDatLayout::decodeMalformed() {
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    const auto decoded = decodeFile(std::span<const char>(file.constData(), file.size()), '.');
    QVERIFY(!decoded.ok());
    QVERIFY2(QString::fromStdString(decoded.error().message).contains(message),
             decoded.error().message.c_str());
}

void TestExpDatLayout::decodeEveryTruncationFailsCleanly() {
    // Every prefix of a valid file shorter than the whole is refused, never read past.
    const Bytes file = simpleFile(3);
    // simpleFile(3) needs 12 + 4 × 260 = 1052 bytes, so lengths 0 to 1051 are tried. The full file
    // must still decode, showing that each refusal comes from the length alone.
    for (std::size_t size = 0; size < file.size(); ++size) {
        const auto decoded = decodeFile(std::span(file.data(), size), '.');
        QVERIFY(!decoded.ok());
    }
    QVERIFY(decodeFile(file, '.').ok());
}

QTEST_GUILESS_MAIN(TestExpDatLayout)
#include "tst_expdatlayout.moc"
