// The editing session the window and expdat share, without a window.

#include "configlocation.h"
#include "editsession.h"
#include "expdatfile.h"
#include "fileaccess.h"
#include "leveleditor.h"
#include "numbertext.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace lxe;
using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

// A Qt Test fixture for the editing session, run with no window. Each private slot is one test,
// and a slot ending in _data supplies the rows its partner runs. The tests drive
// editor::EditSession through the same calls the window and the command line make, then check the
// session's numbers, its list, its undo history and the bytes it writes against one another.
class TestEditSession : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and again before each data row, so no test sees
    // a file or folder that an earlier one changed.
    void init();
    void reloadTakesLevelMaxAndResetsIndex();
    void failedReloadChangesNothing();
    void refusedEditsKeepState_data();
    void refusedEditsKeepState();
    void typedEditsSaveWhatTheBoxesSave_data();
    void typedEditsSaveWhatTheBoxesSave();
    void typedEditRefusesFinalLevel_data();
    void typedEditRefusesFinalLevel();
    void spinRefusalCarriesAttemptedValue();
    void spinStepsTheBoxAsTyped_data();
    void spinStepsTheBoxAsTyped();
    void boxesSaveWhatTheirTextsSay_data();
    void boxesSaveWhatTheirTextsSay();
    void saveWritesBoxesKeepsLoadedBytesAndReloads();
    void unchangedSaveWritesNothing();
    void saveAsksWhetherToKeepWaiting_data();
    void saveAsksWhetherToKeepWaiting();
    void adoptedBytesAreWrittenAsTheyAre_data();
    void adoptedBytesAreWrittenAsTheyAre();
    void configurationFoundAndRead_data();
    void configurationFoundAndRead();
    void everyEditIsOneUndoStep_data();
    void everyEditIsOneUndoStep();
    void refusedEditLeavesNoStep_data();
    void refusedEditLeavesNoStep();
    void saveEndsTheHistory();
    void reloadIsUndoneOnce_data();
    void reloadIsUndoneOnce();
    void newEditForgetsRedo();
    void historyKeepsTheNewestEdits();

private:
    // Held by pointer so that init can swap in a new folder for every run; the old QTemporaryDir
    // is destroyed, and with it the folder and everything the last test wrote there.
    std::unique_ptr<QTemporaryDir> dir_;
    // Kept as std::string because the session, the lock and the configuration calls all take
    // std::string paths; the tests convert it with QString::fromStdString when they read files
    // back.
    std::string file_;
};

void TestEditSession::init() {
    // Creating the directory can fail, for example on a full or read-only temporary area; the
    // QVERIFY then stops the test before any path is used.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    file_ = dir_->filePath(QStringLiteral("Exp.dat")).toStdString();
    // Every test starts from this five-level file. The later checks of Level Max 5, index 1 and
    // the five-line list all depend on it.
    writeAll(QString::fromStdString(file_), toQt(testbytes::simpleFile(5)));
}

// setIndex on a session that has loaded nothing still succeeds. The reload then replaces that 7
// with the file's index 1 and returns one list line per level, the last marked as the final level.
void TestEditSession::reloadTakesLevelMaxAndResetsIndex() {
    editor::EditSession session('.');
    QVERIFY(session.setIndex(7));
    const auto lines = session.reload(file_);
    QVERIFY(lines.ok());
    QCOMPARE(session.levelMaxNumber(), 5.0);
    QCOMPARE(session.indexNumber(), 1.0);
    QCOMPARE(lines.value().size(), std::size_t(5));
    QCOMPARE(lines.value().back(), std::string("level 5\t ( Level Final )"));
}

// Overwriting the file with five bytes makes the second reload fail in the Load stage, naming the
// file. The index 3 and Level Max 5 from before must survive the failure.
void TestEditSession::failedReloadChangesNothing() {
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    QVERIFY(session.setIndex(3));
    writeAll(QString::fromStdString(file_), "short");
    const auto lines = session.reload(file_);
    QVERIFY(!lines.ok());
    QCOMPARE(lines.error().code, ErrorCode::ShorterThanHeader);
    QCOMPARE(lines.error().stage, ErrorStage::Load);
    QCOMPARE(lines.error().file, file_);
    QCOMPARE(session.indexNumber(), 3.0);
    QCOMPARE(session.levelMaxNumber(), 5.0);
}

// Button 2 raises the index, as the spin rows further down show. The first row fails while reading
// a box, so it reports no stage; the other two get past reading and fail while the list is built.
void TestEditSession::refusedEditsKeepState_data() {
    QTest::addColumn<QString>("levelMax");
    QTest::addColumn<QString>("multiplier");
    QTest::addColumn<int>("operation"); // 0: spin ">" on the index, 1: store
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("stage");
    QTest::newRow("spin: the index box holds no number")
        << "5"
        << "x" << 0 << int(ErrorCode::MultiplierNotNumber) << int(ErrorStage::None);
    QTest::newRow("spin: the other box makes the list impossible")
        << "300"
        << "1" << 0 << int(ErrorCode::LevelMaxAbove250) << int(ErrorStage::List);
    QTest::newRow("store: the list cannot be built")
        << "5"
        << "0" << 1 << int(ErrorCode::MultiplierZero) << int(ErrorStage::List);
}

void TestEditSession::refusedEditsKeepState() {
    QFETCH(QString, levelMax);
    QFETCH(QString, multiplier);
    QFETCH(int, operation);
    QFETCH(int, code);
    QFETCH(int, stage);
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    const editor::BoxTexts boxes{levelMax.toStdString(), multiplier.toStdString()};
    const LevelTable before = session.table();
    // Each immediately invoked lambda reduces its operation's Result to a plain Error, using a
    // default-constructed Error when the edit went through. The row's operation column picks which
    // lambda runs.
    const auto error = operation == 0 ? [&] {
        const auto r = session.spin(2, boxes);
        return r.ok() ? Error{} : r.error();
    }()
                                      : [&] {
                                            const auto r = session.store(0, "12345", boxes);
                                            return r.ok() ? Error{} : r.error();
                                        }();
    QCOMPARE(int(error.code), code);
    QCOMPARE(int(error.stage), stage);
    // The session holds what the load gave it, not the refused boxes.
    QCOMPARE(session.levelMaxNumber(), 5.0);
    QCOMPARE(session.indexNumber(), 1.0);
    // List row 0 is table level 1, as select(0) shows further down, so this checks that the
    // refused store left the first level untouched.
    QCOMPARE(session.table()[1].Xp, before[1].Xp);
}

// Each row gives the same edit twice, as typed numbers and as box texts. The third row raises
// Level Max to 9 and sets level 8, which did not exist in the five-level file; the last uses 30,
// the top of the index range.
void TestEditSession::typedEditsSaveWhatTheBoxesSave_data() {
    QTest::addColumn<int>("levelMax");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("experience");
    QTest::newRow("a level, index 1") << 5 << 1 << 2 << QStringLiteral("1234");
    QTest::newRow("a fraction, index 7") << 5 << 7 << 4 << QStringLiteral("99.9");
    QTest::newRow("LevelMax raised, new level set") << 9 << 2 << 8 << QStringLiteral("1E+14");
    QTest::newRow("LevelMax lowered") << 3 << 30 << 1 << QStringLiteral("0");
}

// What the command line's typed operations save is what the window's boxes
// and list selection save for the same numbers, byte for byte.
void TestEditSession::typedEditsSaveWhatTheBoxesSave() {
    QFETCH(int, levelMax);
    QFETCH(int, index);
    QFETCH(int, level);
    QFETCH(QString, experience);
    // The typed path loads the file, then sets Level Max, one level's experience and the index as
    // numbers.
    editor::EditSession typed('.');
    QVERIFY(typed.load(file_).ok());
    QVERIFY(typed.setLevelMax(levelMax).ok());
    QCOMPARE(typed.levelMax(), levelMax);
    // parseNumber reads the row's text with the same '.' argument the sessions get, so both paths
    // start from one number. The dereference relies on every row's text parsing.
    QVERIFY(typed.setExperience(level, *parseNumber(experience.toStdString(), '.')).ok());
    QVERIFY(typed.setIndex(index).ok());

    // The window path reloads the file, stores the text in list row level - 1, then takes the
    // boxes.
    editor::EditSession boxes('.');
    QVERIFY(boxes.reload(file_).ok());
    const std::string levelMaxText = std::to_string(levelMax);
    // The index box reads "1" during the store. The row's index reaches this session only through
    // takeBoxes, just as setIndex comes last on the typed path.
    QVERIFY(boxes.store(level - 1, experience.toStdString(), {levelMaxText, "1"}).ok());
    QVERIFY(boxes.takeBoxes({levelMaxText, std::to_string(index)}).ok());

    const auto typedBytes = typed.saveBytes();
    const auto boxBytes = boxes.saveBytes();
    QVERIFY(typedBytes.ok() && boxBytes.ok());
    // Whole byte sequences are compared, so any difference in number formatting between the two
    // paths fails the row.
    QVERIFY(typedBytes.value() == boxBytes.value());
}

// With Level Max 5, level 5 is the final level and 7 lies beyond it. Level 0 must be refused too,
// but its message is not checked.
void TestEditSession::typedEditRefusesFinalLevel_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("said");
    QTest::newRow("the final level") << 5 << QStringLiteral("level 5 is the final level");
    QTest::newRow("above the final level")
        << 7 << QStringLiteral("level 7 lies above the final level");
    QTest::newRow("level 0") << 0 << QString();
}

// Besides setExperience, this checks the limits of the typed setters: Level Max from 1 to 250 and
// the index from 1 to 30, with the refused value quoted in the message.
void TestEditSession::typedEditRefusesFinalLevel() {
    QFETCH(int, level);
    QFETCH(QString, said);
    editor::EditSession session('.');
    QVERIFY(session.load(file_).ok());
    const LevelTable before = session.table();
    const auto refused = session.setExperience(level, 1000.0);
    // Result converts to false when refused, which lets the test use it directly as a condition.
    QVERIFY(!refused);
    if (!said.isEmpty()) {
        QVERIFY2(QString::fromStdString(refused.error().message).startsWith(said),
                 refused.error().message.c_str());
    }
    // A refused edit must leave the whole table equal to the table copied before it.
    QVERIFY(session.table() == before);
    const auto tooHigh = session.setLevelMax(251);
    QVERIFY(!tooHigh);
    QCOMPARE(tooHigh.error().message,
             std::string("the Level Max must be a whole number from 1 to 250, not \"251\""));
    const auto zero = session.setIndex(0);
    QVERIFY(!zero);
    QCOMPARE(zero.error().message,
             std::string("the multiplying index must be a whole number from 1 to 30, not \"0\""));
    QVERIFY(!session.setIndex(31));
    QVERIFY(!session.setLevelMax(0));
    // None of the four refused setters may move Level Max from 5 or the index from 1.
    QCOMPARE(session.levelMax(), 5);
    QCOMPARE(session.indexNumber(), 1.0);
}

// spinStep reports which box the click was for and the value it tried. Here button 2 on index "3"
// tries 3 + 1 = 4, but Level Max 300 stops the list, so no lines come back and the session keeps
// index 1.
void TestEditSession::spinRefusalCarriesAttemptedValue() {
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    // Level Max 300: no list can be built.
    const auto outcome = session.spinStep(2, {"300", "3"});
    QVERIFY(!outcome.lines);
    QCOMPARE(outcome.box, editor::SpinBox::Multiplier);
    QCOMPARE(outcome.attempted, std::optional<double>(4.0));
    QCOMPARE(session.indexNumber(), 1.0);
}

// Buttons 0 and 1 lower and raise Level Max by one; buttons 2 and 3 raise and lower the index. The
// step is taken from the typed text, so "7.5" goes to 8.5 and " 3 " goes to 4 with the blanks
// ignored. An index of 0 stepped up lands on 1, the bottom of its range.
void TestEditSession::spinStepsTheBoxAsTyped_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("levelMax");
    QTest::addColumn<QString>("index");
    QTest::addColumn<double>("levelMaxAfter"); // -1: the click changes nothing
    QTest::addColumn<double>("indexAfter");
    QTest::newRow("index up") << 2 << "5"
                              << "1" << 5.0 << 2.0;
    QTest::newRow("a typed fraction keeps its fraction") << 2 << "5"
                                                         << "7.5" << 5.0 << 8.5;
    QTest::newRow("Level Max 1.5 down to 0.5") << 0 << "1.5"
                                               << "1" << 0.5 << 1.0;
    QTest::newRow("blanks around a number") << 1 << " 3 "
                                            << " 2" << 4.0 << 2.0;
    QTest::newRow("index 0 stepped up to the range") << 2 << "1"
                                                     << "0" << 1.0 << 1.0;
    QTest::newRow("Level Max 300 goes no further") << 1 << "300"
                                                   << "1" << -1.0 << -1.0;
    QTest::newRow("index 1 goes no lower") << 3 << "5"
                                           << "1" << -1.0 << -1.0;
}

// A click reads the box's text as the operator typed it and, once its list
// is built, the session holds both boxes' numbers.
void TestEditSession::spinStepsTheBoxAsTyped() {
    QFETCH(int, button);
    QFETCH(QString, levelMax);
    QFETCH(QString, index);
    QFETCH(double, levelMaxAfter);
    QFETCH(double, indexAfter);
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    // spin succeeds with an empty optional when the click changes nothing, such as Level Max 300
    // raised or index 1 lowered. It succeeds with the new list when the click takes effect.
    const auto stepped = session.spin(static_cast<std::int16_t>(button),
                                      {levelMax.toStdString(), index.toStdString()});
    QVERIFY2(stepped.ok(), stepped.ok() ? "" : stepped.error().message.c_str());
    QCOMPARE(stepped.value().has_value(), levelMaxAfter >= 0);
    if (levelMaxAfter < 0) {
        // A click that changes nothing leaves the session at the loaded Level Max 5.
        QCOMPARE(session.levelMaxNumber(), 5.0);
        return;
    }
    QCOMPARE(session.levelMaxNumber(), levelMaxAfter);
    QCOMPARE(session.indexNumber(), indexAfter);
    // The list the click returned must be the same list the session gives afterwards, which shows
    // the session now holds the stepped numbers.
    QVERIFY(*stepped.value() == session.lines().value());
}

// By the row's name, with Level Max "1" an unreadable index is not refused because there is no
// experience to divide. Rows with 300 or index 0 are taken by takeBoxes, and any refusal is left
// to the save.
void TestEditSession::boxesSaveWhatTheirTextsSay_data() {
    QTest::addColumn<QString>("levelMax");
    QTest::addColumn<QString>("index");
    QTest::addColumn<int>("refusal"); // what takeBoxes refuses with; 0: nothing
    QTest::newRow("whole numbers") << "4"
                                   << "3" << 0;
    QTest::newRow("a fraction of an index divides") << "5"
                                                    << "2.5" << 0;
    QTest::newRow("Level Max no number") << "abc"
                                         << "1" << int(ErrorCode::LevelMaxNotNumber);
    QTest::newRow("index no number") << "5"
                                     << "abc" << int(ErrorCode::MultiplierNotNumber);
    QTest::newRow("index not read without experience") << "1"
                                                       << "abc" << 0;
    QTest::newRow("Level Max a fraction") << "2.5"
                                          << "1" << 0;
    QTest::newRow("Level Max out of range") << "300"
                                            << "1" << 0;
    QTest::newRow("index 0") << "5"
                             << "0" << 0;
}

// Save from the boxes writes (or refuses) what the boxes' texts give.
void TestEditSession::boxesSaveWhatTheirTextsSay() {
    QFETCH(QString, levelMax);
    QFETCH(QString, index);
    QFETCH(int, refusal);
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    const editor::BoxTexts boxes{levelMax.toStdString(), index.toStdString()};
    // takeBoxes is compared with the free editor::saveBytes run on the same raw texts. A refusal
    // must carry the same message as the free function gives and must leave Level Max at 5.
    const auto taken = session.takeBoxes(boxes);
    const auto fromTexts = editor::saveBytes(session.table(), boxes.levelMax, boxes.index, '.');
    if (refusal != 0) {
        QVERIFY(!taken);
        QCOMPARE(int(taken.error().code), refusal);
        QCOMPARE(taken.error().message, fromTexts.error().message);
        QCOMPARE(session.levelMaxNumber(), 5.0);
        return;
    }
    QVERIFY(taken.ok());
    const auto saved = session.saveBytes();
    // When the boxes were taken, the session's save and the free function must agree in full: both
    // succeed with equal bytes, or both fail with the same code and message.
    QCOMPARE(saved.ok(), fromTexts.ok());
    if (saved.ok()) {
        QVERIFY(saved.value() == fromTexts.value());
    } else {
        QCOMPARE(saved.error().code, fromTexts.error().code);
        QCOMPARE(saved.error().message, fromTexts.error().message);
    }
}

// Stores 1001 in level 1 with index "1", then takes index 2. The bytes saveBytes predicts must be
// the bytes written, the old file must be moved to the .sav name that the result reports, and the
// session must reload.
void TestEditSession::saveWritesBoxesKeepsLoadedBytesAndReloads() {
    const QByteArray old = readAll(QString::fromStdString(file_));
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    QCOMPARE(session.select(0), session.table()[1].Xp);
    QVERIFY(session.store(0, "1001", {"5", "1"}).ok());
    QVERIFY(session.takeBoxes({"5", "2"}).ok());
    const auto expected = session.saveBytes();
    QVERIFY(expected.ok());
    const auto saved = session.save();
    QVERIFY2(saved.ok(), saved.ok() ? "" : saved.error().message.c_str());
    QVERIFY(saved.value().changed);
    QCOMPARE(readAll(QString::fromStdString(file_)), toQt(expected.value()));
    QCOMPARE(readAll(QString::fromStdString(file_ + ".sav")), old);
    QCOMPARE(saved.value().backup, file_ + ".sav");
    // After the reload the session shows the index read back from the file, 1, and level 1 reads
    // 500.
    QCOMPARE(session.indexNumber(), 1.0);
    QCOMPARE(session.table()[1].Xp, 500.0); // 1001 / 2, rounded down
}

// The column counts the yes answers before the first no. Row 3 answers yes three times and no on
// the fourth question; -1 never answers no and frees the lock during the third question.
void TestEditSession::saveAsksWhetherToKeepWaiting_data() {
    QTest::addColumn<int>("answersBeforeNo"); // -1: always yes; the lock is freed meanwhile
    QTest::newRow("gives up at once") << 0;
    QTest::newRow("gives up at the third question") << 3;
    QTest::newRow("waits until the other save ends") << -1;
}

void TestEditSession::saveAsksWhetherToKeepWaiting() {
    QFETCH(int, answersBeforeNo);
    const QByteArray old = readAll(QString::fromStdString(file_));
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    QVERIFY(session.setIndex(2));
    // Taking the folder lock with no wait stands in for another program's save in progress. It is
    // moved into an optional so the callback can reset it, which frees the lock mid-save.
    auto held = files::FolderLock::acquire(files::openFileFolder(file_).value().folder,
                                           std::chrono::milliseconds{0});
    QVERIFY(held.ok());
    std::optional<files::FolderLock> otherSave(std::move(held).value());

    int asked = 0;
    editor::SaveOptions options;
    // lockWait is 5 s, yet the whole save must finish within 2 s. So the answers to keepWaiting
    // decide when Save gives up or goes on, not the full wait.
    options.lockWait = std::chrono::milliseconds{5000};
    // For the -1 row, the third question frees the lock and still answers yes, so the save then
    // gets the lock and is not asked again.
    options.keepWaiting = [&] {
        ++asked;
        if (answersBeforeNo < 0 && asked == 3) {
            otherSave.reset();
        }
        return answersBeforeNo < 0 || asked <= answersBeforeNo;
    };
    QElapsedTimer elapsed;
    elapsed.start();
    const auto saved = session.save(options);
    QVERIFY(elapsed.elapsed() < 2000);
    if (answersBeforeNo < 0) {
        QVERIFY2(saved.ok(), saved.ok() ? "" : saved.error().message.c_str());
        QCOMPARE(asked, 3);
        QCOMPARE(readAll(QString::fromStdString(file_ + ".sav")), old);
        return;
    }
    QVERIFY(!saved.ok());
    QCOMPARE(saved.error().code, ErrorCode::Locked);
    QCOMPARE(saved.error().file, file_);
    // A refused save asks one question more than the yes answers: with row 3 that is four
    // questions, with row 0 one.
    QCOMPARE(asked, answersBeforeNo + 1);
    // A save that gives up writes nothing and does not reload, so the file stays as it was and the
    // index set before it stays 2.
    QCOMPARE(readAll(QString::fromStdString(file_)), old);
    QCOMPARE(session.indexNumber(), 2.0);
}

// The second save reports no change, leaves the file as the first save wrote it, and does not
// replace the .sav backup, which still holds init's bytes.
void TestEditSession::unchangedSaveWritesNothing() {
    // The first save puts the file in the form Save writes; the second has nothing to change.
    const QByteArray original = readAll(QString::fromStdString(file_));
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    QVERIFY(session.save().ok());
    const QByteArray saved = readAll(QString::fromStdString(file_));
    const auto again = session.save();
    QVERIFY(again.ok());
    QVERIFY(!again.value().changed);
    QCOMPARE(readAll(QString::fromStdString(file_)), saved);
    QCOMPARE(readAll(QString::fromStdString(file_ + ".sav")), original);
}

// "index 2 1" sets the index to 2 and back to 1, which returns the session to the adopted state.
// So it still counts as no edit, unlike a single index change.
void TestEditSession::adoptedBytesAreWrittenAsTheyAre_data() {
    QTest::addColumn<QString>("edit"); // what is done between adopting and saving
    QTest::addColumn<bool>("exact");   // whether the adopted bytes are what is saved
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("an index stepped up and back") << "index 2 1" << true;
    QTest::newRow("an index") << "index 2" << false;
    QTest::newRow("a level stored") << "store 7" << false;
    QTest::newRow("LevelMax") << "levelmax 4" << false;
    QTest::newRow("another table set") << "table" << false;
}

// adoptBytes saves the bytes it took, not Save's encoding of their table,
// until an edit makes them another table.
void TestEditSession::adoptedBytesAreWrittenAsTheyAre() {
    // The adopted bytes are built record by record with rawFile so that they differ from what
    // encodeFile would write for their own table.
    QFETCH(QString, edit);
    QFETCH(bool, exact);
    using testbytes::RawRecord;
    const auto odd = testbytes::rawFile(
        4, {RawRecord{0, "0", "0", "0"}, RawRecord{1, "1", "38010,5", "38010,5", "x"},
            RawRecord{2, "2", "50000", "50000"}, RawRecord{3, "999", "0", "0"}});
    editor::EditSession session('.');
    // Bytes that do not decode are refused, and the session is left with no table at all.
    QVERIFY(!session.adoptBytes(file_, testbytes::text("not a table")).ok());
    QVERIFY(!session.hasTable());
    const auto adopted = session.adoptBytes(file_, odd);
    QVERIFY(adopted.ok());
    // before reports Level Max 5, which is the file init wrote at that path, while the session
    // takes its numbers from the adopted bytes.
    QCOMPARE(adopted.value().before->levelMax, 5);
    QCOMPARE(session.levelMaxNumber(), 3.0);
    const QStringList words = edit.split(' ');
    if (words[0] == "index") {
        for (const QString& index : words.mid(1)) {
            QVERIFY(session.setIndex(index.toInt()));
        }
    } else if (words[0] == "store") {
        QVERIFY(session.store(1, words[1].toStdString(), {"3", "1"}).ok());
    } else if (words[0] == "levelmax") {
        QVERIFY(session.setLevelMax(words[1].toInt()));
    } else if (words[0] == "table") {
        // setTable replaces the adopted table with a decoded three-level file, which counts as an
        // edit.
        session.setTable(expdat::decodeFile(testbytes::simpleFile(3), '.').value());
    }
    const auto expected =
        expdat::encodeFile(session.table(), session.levelMaxNumber(), session.indexNumber(), '.');
    QVERIFY(expected.ok());
    // The encoding must differ from the adopted bytes. Otherwise the file could not show which of
    // the two the save wrote.
    QVERIFY(expected.value() != odd);
    const auto saved = session.save();
    QVERIFY2(saved.ok(), saved.ok() ? "" : saved.error().message.c_str());
    QCOMPARE(readAll(QString::fromStdString(file_)), toQt(exact ? odd : expected.value()));
    // In every row the backup is init's five-level file, the file on disk before the save.
    QCOMPARE(readAll(QString::fromStdString(file_ + ".sav")), toQt(testbytes::simpleFile(5)));
}

// The expected path ends in a backslash that the config line does not have, so reading adds it. An
// empty path means the row expects nothing to be read.
void TestEditSession::configurationFoundAndRead_data() {
    QTest::addColumn<bool>("inProgramFolder");
    QTest::addColumn<bool>("inXdgFolder");
    QTest::addColumn<QString>("serverPath"); // empty: nothing read
    QTest::newRow("beside the program") << true << true << "/from/program\\";
    QTest::newRow("only in the XDG folder") << false << true << "/from/xdg\\";
    QTest::newRow("nowhere") << false << false << "";
}

void TestEditSession::configurationFoundAndRead() {
    QFETCH(bool, inProgramFolder);
    QFETCH(bool, inXdgFolder);
    QFETCH(QString, serverPath);
    // Both folders live inside the per-test temporary directory, so each row starts with only the
    // files it writes.
    const QString program = dir_->filePath(QStringLiteral("program"));
    const QString xdg = dir_->filePath(QStringLiteral("xdg"));
    QVERIFY(QDir().mkpath(program));
    QVERIFY(QDir().mkpath(xdg + QStringLiteral("/level-xp-editor")));
    if (inProgramFolder) {
        writeAll(program + QStringLiteral("/config.cfg"), "server path = /from/program\r\n");
    }
    if (inXdgFolder) {
        writeAll(xdg + QStringLiteral("/level-xp-editor/config.cfg"),
                 "server path = /from/xdg\r\nnonsense\r\n");
    }
    // There are two candidates, the program folder's file and then the XDG folder's. The third
    // argument is a path that does not exist.
    const auto found =
        config::loadConfiguration(program.toStdString(), xdg.toStdString(), "/nonexistent");
    QCOMPARE(found.candidates.size(), std::size_t(2));
    if (serverPath.isEmpty()) {
        // When neither file exists, the error is for the first candidate: CannotRead with ENOENT,
        // and there are no actions.
        QVERIFY(found.readError.has_value());
        QCOMPARE(found.readError->code, ErrorCode::CannotRead);
        QCOMPARE(found.readError->systemError, ENOENT);
        QCOMPARE(found.path, found.candidates.front());
        QVERIFY(found.result.actions.empty());
        return;
    }
    QVERIFY(!found.readError.has_value());
    QCOMPARE(found.result.actions.size(), std::size_t(1));
    QCOMPARE(std::get<config::SetServerPath>(found.result.actions[0]).path,
             serverPath.toStdString());
    // Only the XDG file has the "nonsense" line, which becomes one warning. When the program
    // folder's file exists, there are no warnings, so the XDG file was not read as well.
    QCOMPARE(found.result.warnings.size(), std::size_t(inProgramFolder ? 0 : 1));
}

namespace {

// One edit of the window or the command line, named as the test rows name it.
Result<void> runEdit(editor::EditSession& session, const QString& edit) {
    // Reduces any Result to Result<void>, keeping only the error, so that store, spin, lines and
    // put can share one return type with the typed setters.
    const auto plain = [](const auto& result) -> Result<void> {
        if (!result) {
            return result.error();
        }
        return {};
    };
    if (edit == "store") {
        return plain(session.store(1, "777", {"5", "1"}));
    }
    if (edit == "store with a typed Level Max") {
        return plain(session.store(1, "777", {"7", "1"}));
    }
    if (edit == "spin Level Max") {
        return plain(session.spin(1, {"5", "1"}));
    }
    if (edit == "spin index") {
        return plain(session.spin(2, {"5", "1"}));
    }
    if (edit == "typed boxes") {
        // Building the list from typed boxes changes the session's numbers, so it counts as an
        // edit with its own undo step.
        return plain(session.lines({"3", "4"}));
    }
    if (edit == "boxes taken for Save") {
        return session.takeBoxes({"4", "2"});
    }
    if (edit == "typed LevelMax") {
        return session.setLevelMax(9);
    }
    if (edit == "typed index") {
        return session.setIndex(3);
    }
    if (edit == "typed experience") {
        return session.setExperience(2, 4242);
    }
    if (edit == "a table set") {
        session.setTable(expdat::decodeFile(testbytes::simpleFile(3), '.').value());
        return {};
    }
    // Puts a whole state at once, changing level 3 and Level Max together, which still makes a
    // single step.
    if (edit == "a whole state put") {
        editor::EditState next = session.state();
        next.table[3].Xp = 1.5e6;
        next.levelMax = 8;
        return plain(session.put(next));
    }
    if (edit == "refused store") {
        return plain(session.store(1, "abc", {"5", "1"}));
    }
    // Spinning the index with Level Max 300 fails while the list is built, as in the spin refusal
    // row above.
    if (edit == "refused spin") {
        return plain(session.spin(2, {"300", "1"}));
    }
    if (edit == "refused put") {
        editor::EditState next = session.state();
        next.index = 0;
        return plain(session.put(next));
    }
    if (edit == "refused typed experience") {
        return session.setExperience(5, 10);
    }
    // An unknown name returns an error, so a row name that matches no branch fails its test
    // instead of passing with no edit.
    return Error("unknown edit");
}

} // namespace

// Each name must match a branch of runEdit word for word.
void TestEditSession::everyEditIsOneUndoStep_data() {
    QTest::addColumn<QString>("edit");
    for (const char* edit :
         {"store", "store with a typed Level Max", "spin Level Max", "spin index", "typed boxes",
          "boxes taken for Save", "typed LevelMax", "typed index", "typed experience",
          "a table set", "a whole state put"}) {
        QTest::newRow(edit) << QString::fromLatin1(edit);
    }
}

// Each edit, whatever path it comes by, is undone to the state before it
// (table, Level Max and index alike) and redone to the state after it, and
// undo gives the window the list and the box numbers of that state.
void TestEditSession::everyEditIsOneUndoStep() {
    QFETCH(QString, edit);
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    // A fresh reload starts with no history and no unsaved edits.
    QVERIFY(!session.canUndo() && !session.hasUnsavedEdits());
    const editor::EditState before = session.state();
    const auto listBefore = session.lines();
    const auto done = runEdit(session, edit);
    QVERIFY2(done.ok(), done.ok() ? "" : done.error().message.c_str());
    const editor::EditState after = session.state();
    const auto listAfter = session.lines();
    QVERIFY(after != before);
    QVERIFY(session.canUndo() && !session.canRedo() && session.hasUnsavedEdits());

    const auto undone = session.undo();
    QVERIFY2(undone.ok(), undone.ok() ? "" : undone.error().message.c_str());
    QVERIFY(session.state() == before);
    QCOMPARE(undone.value().levelMax, before.levelMax);
    QCOMPARE(undone.value().index, before.index);
    QVERIFY(undone.value().lines == listBefore.value());
    // One undo returns to the loaded state, so the session no longer counts the edit as unsaved,
    // and a second undo has nothing left.
    QVERIFY(!session.canUndo() && session.canRedo() && !session.hasUnsavedEdits());
    QCOMPARE(session.undo().error().code, ErrorCode::NothingToUndo);

    const auto redone = session.redo();
    QVERIFY(redone.ok());
    QVERIFY(session.state() == after);
    QCOMPARE(redone.value().levelMax, after.levelMax);
    QCOMPARE(redone.value().index, after.index);
    // The list is compared only when the state after the edit gives one.
    if (listAfter.ok()) {
        QVERIFY(redone.value().lines == listAfter.value());
    }
    QCOMPARE(session.redo().error().code, ErrorCode::NothingToRedo);
}

void TestEditSession::refusedEditLeavesNoStep_data() {
    QTest::addColumn<QString>("edit");
    for (const char* edit :
         {"refused store", "refused spin", "refused put", "refused typed experience"}) {
        QTest::newRow(edit) << QString::fromLatin1(edit);
    }
}

// The index is set to 2 first so there is a step to find. After the refused edit, one undo must
// empty the history and bring back index 1.
void TestEditSession::refusedEditLeavesNoStep() {
    QFETCH(QString, edit);
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    QVERIFY(session.setIndex(2).ok());
    const editor::EditState before = session.state();
    QVERIFY(!runEdit(session, edit).ok());
    QVERIFY(session.state() == before);
    // Only the index edit is there to undo.
    QVERIFY(session.undo().ok());
    QVERIFY(!session.canUndo());
    QCOMPARE(session.indexNumber(), 1.0);
}

// A store and an index change, with the index undone, leave both undo and redo possible. The save
// then clears both.
void TestEditSession::saveEndsTheHistory() {
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    QVERIFY(session.store(0, "1001", {"5", "1"}).ok());
    QVERIFY(session.setIndex(2).ok());
    QVERIFY(session.undo().ok());
    QVERIFY(session.canUndo() && session.canRedo());
    QVERIFY(session.save().ok());
    QVERIFY(!session.canUndo() && !session.canRedo() && !session.hasUnsavedEdits());
    QCOMPARE(session.undo().error().code, ErrorCode::NothingToUndo);
    // Because the index change was undone, the save wrote index 1, and level 1 reads back as the
    // stored 1001 rather than 500.
    QCOMPARE(session.table()[1].Xp, 1001.0);
}

void TestEditSession::reloadIsUndoneOnce_data() {
    QTest::addColumn<bool>("edited");      // unsaved edits before the reload
    QTest::addColumn<bool>("fileChanged"); // another program wrote the file meanwhile
    QTest::newRow("edits dropped") << true << false;
    QTest::newRow("edits dropped, the file changed on disk") << true << true;
    QTest::newRow("nothing dropped") << false << false;
    QTest::newRow("nothing dropped, the file changed on disk") << false << true;
}

// Reload ends the history, yet the unsaved edits it drops are one undo
// away; a reload that drops nothing leaves nothing to undo.
void TestEditSession::reloadIsUndoneOnce() {
    // The edits store 1001 in level 1 and spin the index to 2. The file-changed rows rewrite the
    // file with seven levels before the reload.
    QFETCH(bool, edited);
    QFETCH(bool, fileChanged);
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    if (edited) {
        QVERIFY(session.store(0, "1001", {"5", "1"}).ok());
        QVERIFY(session.spin(2, {"5", "1"}).ok());
    }
    const editor::EditState dropped = session.state();
    if (fileChanged) {
        writeAll(QString::fromStdString(file_), toQt(testbytes::simpleFile(7)));
    }
    QVERIFY(session.reload(file_).ok());
    const editor::EditState reloaded = session.state();
    QVERIFY(!session.hasUnsavedEdits() && !session.canRedo());
    QCOMPARE(session.canUndo(), edited);
    if (!edited) {
        return;
    }
    // The reload itself is one step: undo brings back the dropped state with index 2, but not the
    // edits that led to it.
    const auto undone = session.undo();
    QVERIFY(undone.ok());
    QVERIFY(session.state() == dropped);
    QCOMPARE(undone.value().index, 2.0);
    QVERIFY(session.hasUnsavedEdits());
    // The edits before the reload are gone from the history.
    QVERIFY(!session.canUndo());
    QVERIFY(session.redo().ok());
    QVERIFY(session.state() == reloaded);
    // The undone reload's edits save over the file as it is now.
    QVERIFY(session.undo().ok());
    // Saving the restored edits writes index 2 over whatever the file now holds, so level 1 reads
    // back as 1001 / 2 = 500.
    QVERIFY(session.save().ok());
    QCOMPARE(session.table()[1].Xp, 500.0);
}

// Undoing index 3 leaves a redo, which the Level Max edit then drops. The next undo returns Level
// Max 5 with index 2, the state after the first setIndex.
void TestEditSession::newEditForgetsRedo() {
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    QVERIFY(session.setIndex(2).ok());
    QVERIFY(session.setIndex(3).ok());
    QVERIFY(session.undo().ok());
    QVERIFY(session.canRedo());
    QVERIFY(session.setLevelMax(4).ok());
    QVERIFY(!session.canRedo());
    QVERIFY(session.undo().ok());
    QCOMPARE(session.levelMaxNumber(), 5.0);
    QCOMPARE(session.indexNumber(), 2.0);
}

void TestEditSession::historyKeepsTheNewestEdits() {
    editor::EditSession session('.');
    QVERIFY(session.reload(file_).ok());
    // kUndoDepth + 3 edits set level 1 to 1, 2, ... up to kUndoDepth + 3, so after edit i the
    // level holds i.
    const std::size_t edits = editor::kUndoDepth + 3;
    for (std::size_t i = 1; i <= edits; ++i) {
        QVERIFY(session.setExperience(1, static_cast<double>(i)).ok());
    }
    std::size_t undone = 0;
    while (session.canUndo()) {
        QVERIFY(session.undo().ok());
        ++undone;
    }
    // Only kUndoDepth steps can be undone. From kUndoDepth + 3, that many undos leave the level at
    // 3.
    QCOMPARE(undone, editor::kUndoDepth);
    // The oldest edits are the ones forgotten.
    QCOMPARE(session.table()[1].Xp, 3.0);
}

// Gives the test a main that runs with no GUI application; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestEditSession)
#include "tst_editsession.moc"
