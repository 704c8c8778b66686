/*
 * Tests the level editor's text-driven helpers without any widgets. Each test hands a table from
 * sampleTable, the raw texts of the LevelMax and index boxes and a decimal separator to one
 * helper, then checks ok(), value() or error().message. levelListLines and saveBytes parse the
 * same two box texts, so their data rows mirror each other. spinStep moves one box's text within
 * its bounds, and experienceOfSelection and storeExperience map a list row to a record and back.
 */
#include "leveleditor.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QTest>

using namespace lxe;
using namespace lxe::editor;

namespace {

// A loaded-looking table: Level = index, Xp = 1000 * index, with a few odd values.
LevelTable sampleTable() {
    LevelTable table{};
    // Every record up to kLastRecordIndex is filled, so a LevelMax of 250 still has a record to
    // read; listLineCounts writes table[250].
    for (int i = 0; i <= kLastRecordIndex; ++i) {
        table[i].Level = static_cast<std::int16_t>(i);
        table[i].LevelCode = static_cast<std::int16_t>(i);
        table[i].Xp = 1000.0 * i;
    }
    // These odd values expose the rounding rule. With index 2, record 1 gives 250 / 2 = 125,
    // record 2 gives 99.9 / 2 = 49.95, shown as 49, and record 3 gives -3 / 2 = -1.5, shown as -2,
    // so the list rounds down rather than truncating.
    table[1].Xp = 250;
    table[2].Xp = 99.9;
    table[3].Xp = -3;
    return table;
}

// This overload takes only string lists, so byte buffers elsewhere name testfiles::toQt in full.
QStringList toQt(const std::vector<std::string>& lines) {
    QStringList out;
    for (const auto& line : lines) {
        out << QString::fromStdString(line);
    }
    return out;
}

} // namespace

class TestLevelEditor : public QObject {
    Q_OBJECT

private slots:
    void listLines_data();
    void listLines();
    void listLineCounts_data();
    void listLineCounts();
    void listRefuses_data();
    void listRefuses();
    void spin_data();
    void spin();
    void selectionAndStore();
    void storeRefusesNonNumbers_data();
    void storeRefusesNonNumbers();
    void saveBytesReadsTheBoxes_data();
    void saveBytesReadsTheBoxes();
};

void TestLevelEditor::listLines_data() {
    QTest::addColumn<QString>("levelMax");
    QTest::addColumn<QString>("multiplier");
    QTest::addColumn<QStringList>("expected");

    // Line i shows record i's Xp divided by the index and rounded down. The line numbered LevelMax
    // reads "Level Final" instead of a number.
    QTest::newRow("index 2 halves") << "4"
                                    << "2"
                                    << QStringList{"level 1\t ( 125 )", "level 2\t ( 49 )",
                                                   "level 3\t ( -2 )", "level 4\t ( Level Final )"};
    QTest::newRow("index 1 rounds down")
        << "4"
        << "1"
        << QStringList{"level 1\t ( 250 )", "level 2\t ( 99 )", "level 3\t ( -3 )",
                       "level 4\t ( Level Final )"};
    QTest::newRow("index 3") << "2"
                             << "3" << QStringList{"level 1\t ( 83 )", "level 2\t ( Level Final )"};
    QTest::newRow("index 30") << "2"
                              << "30"
                              << QStringList{"level 1\t ( 8 )", "level 2\t ( Level Final )"};
    // A single line is the final one with nothing to divide, so an index that is not a number is
    // no error here.
    QTest::newRow("LevelMax 1 never reads the index")
        << "1"
        << "not a number" << QStringList{"level 1\t ( Level Final )"};
    // A LevelMax of 1 or below still yields exactly one line, with record 1 as the final one.
    QTest::newRow("LevelMax 0 shows record 1 as final")
        << "0"
        << "1" << QStringList{"level 1\t ( Level Final )"};
    QTest::newRow("negative LevelMax") << "-7"
                                       << "0" << QStringList{"level 1\t ( Level Final )"};
    // 2.5 is taken as 2 lines here, although saveBytes refuses it.
    QTest::newRow("fractional LevelMax rounds down")
        << "2.5"
        << "1" << QStringList{"level 1\t ( 250 )", "level 2\t ( Level Final )"};
    // A fractional index divides as it stands: 250 / 0.5 = 500.
    QTest::newRow("fractional index")
        << "2"
        << "0.5" << QStringList{"level 1\t ( 500 )", "level 2\t ( Level Final )"};
    QTest::newRow("blanks around the boxes' numbers")
        << " 2 "
        << " 2 " << QStringList{"level 1\t ( 125 )", "level 2\t ( Level Final )"};
}

void TestLevelEditor::listLines() {
    QFETCH(QString, levelMax);
    QFETCH(QString, multiplier);
    QFETCH(QStringList, expected);
    const auto lines =
        levelListLines(sampleTable(), levelMax.toStdString(), multiplier.toStdString(), '.');
    QVERIFY2(lines.ok(), lines.ok() ? "" : lines.error().message.c_str());
    QCOMPARE(toQt(lines.value()), expected);
}

void TestLevelEditor::listLineCounts_data() {
    QTest::addColumn<QString>("levelMax");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("2") << "2" << 2 << "level 2\t ( Level Final )";
    QTest::newRow("50") << "50" << 50 << "level 50\t ( Level Final )";
    QTest::newRow("250") << "250" << 250 << "level 250\t ( Level Final )";
}

void TestLevelEditor::listLineCounts() {
    QFETCH(QString, levelMax);
    QFETCH(int, count);
    QFETCH(QString, lastLine);
    LevelTable table = sampleTable();
    // If the final line ever read its record, it would show 123456.
    table[levelMax.toInt()].Xp = 123456; // the final line never shows its experience
    const auto lines = levelListLines(table, levelMax.toStdString(), "1", '.');
    QVERIFY(lines.ok());
    QCOMPARE(int(lines.value().size()), count);
    QCOMPARE(QString::fromStdString(lines.value().back()), lastLine);
    // Numbering starts at 1 for every LevelMax, not at 0.
    QCOMPARE(QString::fromStdString(lines.value().front()).left(8), QString("level 1\t"));
}

void TestLevelEditor::listRefuses_data() {
    QTest::addColumn<QString>("levelMax");
    QTest::addColumn<QString>("multiplier");
    QTest::addColumn<double>("xp");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("LevelMax no number") << "abc"
                                        << "1" << 1.0 << "is not a number";
    QTest::newRow("LevelMax empty") << ""
                                    << "1" << 1.0 << "is not a number";
    QTest::newRow("LevelMax above 250") << "251"
                                        << "1" << 1.0 << "above 250";
    QTest::newRow("index no number") << "5"
                                     << "x" << 1.0 << "is not a number";
    QTest::newRow("index 0") << "5"
                             << "0" << 1.0 << "must not be 0";
    // 1e300 / 1e-300 = 1e600 is beyond a double's range, so record 2's quotient is infinite and
    // the list is refused instead of showing it.
    QTest::newRow("quotient infinite") << "5"
                                       << "1E-300" << 1e300 << "not a finite number";
}

void TestLevelEditor::listRefuses() {
    QFETCH(QString, levelMax);
    QFETCH(QString, multiplier);
    QFETCH(double, xp);
    QFETCH(QString, messagePart);
    LevelTable table = sampleTable();
    // Only record 2 is overwritten. The other rows pass 1.0, which keeps it harmless.
    table[2].Xp = xp;
    const auto lines = levelListLines(table, levelMax.toStdString(), multiplier.toStdString(), '.');
    QVERIFY(!lines.ok());
    QVERIFY2(QString::fromStdString(lines.error().message).contains(messagePart),
             lines.error().message.c_str());
}

void TestLevelEditor::spin_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<QString>("newText");

    // The index picks the button. 0 and 1 are < and > on the LevelMax box (1 to 250), and 2 and 3
    // are > and < on the index box (1 to 30). A text outside the range steps onto the nearer bound
    // when moving toward it and changes nothing when moving away.
    QTest::newRow("< from 2 gives 1") << 0 << "2" << true << "1";
    QTest::newRow("< at 1 changes nothing") << 0 << "1" << false << "";
    QTest::newRow("> from 249 gives 250") << 1 << "249" << true << "250";
    QTest::newRow("> at 250 changes nothing") << 1 << "250" << false << "";
    QTest::newRow("index > from 29 gives 30") << 2 << "29" << true << "30";
    QTest::newRow("index > at 30 changes nothing") << 2 << "30" << false << "";
    QTest::newRow("index < at 1 changes nothing") << 3 << "1" << false << "";
    QTest::newRow("index < from 2 gives 1") << 3 << "2" << true << "1";
    QTest::newRow("typed 0: > gives 1") << 2 << "0" << true << "1";
    QTest::newRow("typed 0: < changes nothing") << 3 << "0" << false << "";
    QTest::newRow("typed 300: > changes nothing") << 1 << "300" << false << "";
    QTest::newRow("typed 300: < comes back to 250") << 0 << "300" << true << "250";
    QTest::newRow("typed 250.5: < comes back to 250") << 0 << "250.5" << true << "250";
    QTest::newRow("typed -4: > comes back to 1") << 1 << "-4" << true << "1";
    QTest::newRow("typed -4: < changes nothing") << 0 << "-4" << false << "";
    QTest::newRow("index 0.5: > comes back to 1") << 2 << "0.5" << true << "1";
    QTest::newRow("index 45: < comes back to 30") << 3 << "45" << true << "30";
    QTest::newRow("index 45: > changes nothing") << 2 << "45" << false << "";
    // Inside the range a step of 1 keeps the fraction and may leave the range: 1.5 - 1 = 0.5 is
    // accepted.
    QTest::newRow("fraction up keeps its fraction") << 2 << "7.5" << true << "8.5";
    QTest::newRow("fraction down keeps its fraction") << 3 << "7.5" << true << "6.5";
    QTest::newRow("1.5 down gives 0.5") << 0 << "1.5" << true << "0.5";
    // Any button number outside 0 to 3 succeeds with no new text, whatever the box holds.
    QTest::newRow("unknown index changes nothing") << 4 << "abc" << false << "";
    QTest::newRow("negative index changes nothing") << -1 << "5" << false << "";
}

void TestLevelEditor::spin() {
    QFETCH(int, index);
    QFETCH(QString, boxText);
    QFETCH(bool, changes);
    QFETCH(QString, newText);
    const auto step = spinStep(static_cast<std::int16_t>(index), boxText.toStdString(), '.');
    // A step is never an error; "no change" is an empty newText.
    QVERIFY(step.ok());
    QCOMPARE(step.value().newText.has_value(), changes);
    if (changes) {
        QCOMPARE(QString::fromStdString(*step.value().newText), newText);
        // The box is only compared when there is a change.
        QCOMPARE(step.value().box, index <= 1 ? SpinBox::LevelMax : SpinBox::Multiplier);
    }
}

void TestLevelEditor::selectionAndStore() {
    LevelTable table = sampleTable();
    // Selection row r shows record r + 1: row 0 is record 1's 250 and row 4 is record 5's 5000.
    // The separator passed is the one written, so 99.9 becomes "99,9".
    QCOMPARE(QString::fromStdString(experienceOfSelection(table, 0, '.')), QString("250"));
    QCOMPARE(QString::fromStdString(experienceOfSelection(table, 1, ',')), QString("99,9"));
    QCOMPARE(QString::fromStdString(experienceOfSelection(table, 4, '.')), QString("5000"));

    // Row 4 stores into record 5, setting both Xp and Xp2 and leaving Xp3 and LevelCode as they
    // were.
    QVERIFY(storeExperience(table, 4, "1234.5", '.').ok());
    QCOMPARE(table[5].Xp, 1234.5);
    QCOMPARE(table[5].Xp2, 1234.5);
    QCOMPARE(table[5].Xp3, 0.0);
    QCOMPARE(int(table[5].LevelCode), 5);

    // No selection stores into record 0.
    QVERIFY(storeExperience(table, -1, "-7", '.').ok());
    QCOMPARE(table[0].Xp, -7.0);
    QCOMPARE(table[0].Xp2, -7.0);
}

void TestLevelEditor::storeRefusesNonNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "lots";
    // Only the given separator is read, so with '.' the text "12,5" is no number.
    QTest::newRow("wrong separator") << "12,5";
}

void TestLevelEditor::storeRefusesNonNumbers() {
    QFETCH(QString, text);
    LevelTable table = sampleTable();
    // Selection 2 is record 3, so this copy shows whether a refused store wrote anything.
    const LevelRecord before = table[3];
    const auto stored = storeExperience(table, 2, text.toStdString(), '.');
    QVERIFY(!stored.ok());
    QCOMPARE(table[3].Xp, before.Xp);
    QCOMPARE(table[3].Xp2, before.Xp2);
}

void TestLevelEditor::saveBytesReadsTheBoxes_data() {
    QTest::addColumn<QString>("levelMax");
    QTest::addColumn<QString>("multiplier");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("expected"); // the whole file, laid out by hand

    using testbytes::savedFile;
    const auto q = [](const testbytes::Bytes& b) { return testfiles::toQt(b); };
    // A file's size follows LevelMax: 532, 792 and 1312 bytes for 1, 2 and 4, each level adding
    // 260.
    QTest::newRow("LevelMax 1 never reads the index") << "1"
                                                      << "nonsense" << 532 << q(savedFile({}, "1"));
    QTest::newRow("LevelMax 2") << "2"
                                << "2" << 792 << q(testbytes::twoLevelFile("125"));
    // Fractions are dropped from the whole file too, so 99.9 is written as 99.
    QTest::newRow("LevelMax 4, index 1 drops fractions")
        << "4"
        << "1" << 1312 << q(savedFile({{"1", "250"}, {"2", "99"}, {"3", "-3"}}, "4"));
    QTest::newRow("LevelMax no number") << "x"
                                        << "1" << -1 << QByteArray();
    // Saving refuses a fractional LevelMax, unlike levelListLines, which rounds 2.5 down to 2.
    QTest::newRow("LevelMax fraction") << "2.5"
                                       << "1" << -1 << QByteArray();
    QTest::newRow("LevelMax 251") << "251"
                                  << "1" << -1 << QByteArray();
    QTest::newRow("index no number") << "2"
                                     << "" << -1 << QByteArray();
    QTest::newRow("index 0") << "2"
                             << "0" << -1 << QByteArray();
}

void TestLevelEditor::saveBytesReadsTheBoxes() {
    QFETCH(QString, levelMax);
    QFETCH(QString, multiplier);
    QFETCH(int, size);
    QFETCH(QByteArray, expected);
    const auto bytes =
        saveBytes(sampleTable(), levelMax.toStdString(), multiplier.toStdString(), '.');
    // A size of -1 marks a row that must be refused with a non-empty message.
    QCOMPARE(bytes.ok(), size >= 0);
    if (size >= 0) {
        QCOMPARE(int(bytes.value().size()), size);
        QCOMPARE(testfiles::toQt(bytes.value()), expected);
    } else {
        QVERIFY(!bytes.error().message.empty());
    }
}

QTEST_GUILESS_MAIN(TestLevelEditor)
#include "tst_leveleditor.moc"
