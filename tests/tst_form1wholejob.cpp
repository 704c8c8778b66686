// The window beyond the edits of its design: undo and redo over every
// unsaved edit, and no edit lost when the window closes.

#include "expdatfile.h"
#include "form1.h"
#include "loadedwindow.h"
#include "tableexport.h"
#include "testfiles.h"
#include "tooldialogs.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using namespace lxe;
using testwindow::LoadedWindow;

// Each private slot runs as a test; the _data slots give the rows, and initTestCase runs once
// first.
class TestForm1WholeJob : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void undoAndRedo_data();
    void undoAndRedo();
    void undoKeysAndItems_data();
    void undoKeysAndItems();
    void closingAsksFirst_data();
    void closingAsksFirst();
    void importCsv_data();
    void importCsv();
    void historyRestoresAndCompares_data();
    void historyRestoresAndCompares();
    void shapeTheCurve_data();
    void shapeTheCurve();
    void chartFollowsTheTyping();
    void exportCsv_data();
    void exportCsv();
};

namespace {

// What the window shows: the list and the three boxes.
struct Shown {
    // The list's lines, then the texts of Text1, Text2 and Text3; the defaulted == compares all
    // four.
    QStringList lines;
    QString levelMax;
    QString index;
    QString experience;
    bool operator==(const Shown&) const = default;
};

Shown shownBy(const app::Form1& form) {
    Shown shown{{}, form.Text1->text(), form.Text2->text(), form.Text3->text()};
    for (int i = 0; i < form.List1->count(); ++i) {
        shown.lines << form.List1->item(i)->text();
    }
    return shown;
}

// Runs one edit by name on a loaded window: "store N" (level 5's
// experience), "spin I", "reload", "save", "type Level Max N".
void edit(app::Form1& form, const QString& step) {
    if (step.startsWith("store ")) {
        // Row 4 is level 5; the store goes through Text3_KeyPress with 13, the Enter key code.
        form.List1->setCurrentRow(4);
        form.Text3->setText(step.mid(6));
        form.Text3_KeyPress(13);
    } else if (step.startsWith("spin ")) {
        form.Command2_Click(static_cast<std::int16_t>(step.mid(5).toInt()));
    } else if (step == "reload") {
        form.Command3_Click();
    } else if (step == "save") {
        form.Command4_Click();
    } else if (step.startsWith("type Level Max ")) {
        form.Text1->setText(step.mid(15));
    } else if (step.startsWith("type index ")) {
        form.Text2->setText(step.mid(11));
    } else {
        // QFAIL records the failure and returns from edit only; the calling test goes on but is
        // marked failed.
        QFAIL(qPrintable("no such step: " + step));
    }
}

// Answers the window's dialogs as an operator would, noting what they showed:
// a file dialog chooses `file` (none: Cancel), a preview presses its button
// or Cancel.
struct DialogAnswers {
    // file empty makes the file dialog cancel; confirm decides whether a preview is accepted; the
    // other fields record what the dialogs showed, in the order they came.
    QString file;
    bool confirm = true;
    QStringList titles;
    bool fileNameHadFocus = false;
    QStringList buttons;
    QString heading;
    QStringList changes;

    // The runner stands in for running the dialog and returns its result; it captures this, so the
    // DialogAnswers must outlive every dialog the form opens with it.
    app::Form1::DialogRunner runner() {
        return [this](QDialog& dialog) -> int {
            titles << dialog.windowTitle();
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                fileNameHadFocus =
                    files->focusWidget() == files->findChild<QLineEdit*>("fileNameEdit");
                if (file.isEmpty()) {
                    return QDialog::Rejected;
                }
                // selectFile then Accepted leaves the chosen path in the dialog for the form to
                // read.
                files->selectFile(file);
                return QDialog::Accepted;
            }
            if (auto* preview = qobject_cast<app::ChangesDialog*>(&dialog)) {
                heading = preview->heading->text();
                for (int i = 0; i < preview->changesList->count(); ++i) {
                    changes << preview->changesList->item(i)->text();
                }
                for (const QPushButton* button : {preview->doButton, preview->closeButton}) {
                    if (button != nullptr) {
                        buttons << button->text();
                    }
                }
                // Accepted only if confirm is set and the do button exists and is enabled; a
                // preview that offers nothing is rejected even with confirm.
                return confirm && preview->doButton != nullptr && preview->doButton->isEnabled()
                           ? QDialog::Accepted
                           : QDialog::Rejected;
            }
            return QDialog::Rejected;
        };
    }
};

} // namespace

// A fixed default locale keeps the number texts in the boxes and the list the same on every
// machine.
void TestForm1WholeJob::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// shownAfter indexes the states undoAndRedo records: 0 before any edit, k after the k-th. "a Save
// ends the history" expects 2 after one undo, so that undo changes nothing; "more undos than
// edits" expects 0 after three undos of one edit.
void TestForm1WholeJob::undoAndRedo_data() {
    QTest::addColumn<QString>("edits");
    QTest::addColumn<int>("undos");
    QTest::addColumn<int>("shownAfter"); // which state the window shows: 0 before the edits
    QTest::newRow("a level's experience") << "store 1000" << 1 << 0;
    QTest::newRow("the index") << "spin 2" << 1 << 0;
    QTest::newRow("Level Max down") << "spin 0" << 1 << 0;
    QTest::newRow("two edits, one undone") << "store 1000, spin 2" << 1 << 1;
    QTest::newRow("two edits, both undone") << "store 1000, spin 2" << 2 << 0;
    // The undo brings back state 1, the stored 1000 the Reload had dropped.
    QTest::newRow("a Reload's dropped edits come back") << "store 1000, reload" << 1 << 1;
    QTest::newRow("a Save ends the history") << "store 1000, save" << 1 << 2;
    QTest::newRow("more undos than edits") << "spin 1" << 3 << 0;
}

// Each undo shows the window as it was before the edit, and as many redos
// show it as it was after: the list and the three boxes.
void TestForm1WholeJob::undoAndRedo() {
    QFETCH(QString, edits);
    QFETCH(int, undos);
    QFETCH(int, shownAfter);
    LoadedWindow window;
    QVERIFY(window.ready);
    app::Form1& form = window.form;
    // Selected before the first state is recorded, so Text3 shows level 5 in every recorded state.
    form.List1->setCurrentRow(4);
    QList<Shown> states{shownBy(form)};
    for (const QString& step : edits.split(", ")) {
        edit(form, step);
        states << shownBy(form);
    }
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.reported()));
    // Enter leaves no row selected: the operator selects level 5 again.
    form.List1->setCurrentRow(4);
    for (int i = 0; i < undos; ++i) {
        form.Undo_Click();
    }
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.reported()));
    const Shown undone = shownBy(form);
    // The list and the two number boxes must match the recorded state; the experience box is
    // checked against the table instead, below.
    QCOMPARE(undone.lines, states[shownAfter].lines);
    QCOMPARE(undone.levelMax, states[shownAfter].levelMax);
    QCOMPARE(undone.index, states[shownAfter].index);
    // The current row's experience as the table now holds it.
    QCOMPARE(form.List1->currentRow(), 4);
    // Entry 5 of the table is level 5, the row 4 selected above.
    QCOMPARE(undone.experience, QString::number((*form.levelTable())[5].Xp));
    // After a Save there is nothing to redo, so the redo half is skipped.
    if (edits.endsWith("save")) {
        return;
    }
    // As many redos as undos lead back to the last recorded state; only the list and the index are
    // compared.
    for (int i = 0; i < undos; ++i) {
        form.Redo_Click();
    }
    QCOMPARE(shownBy(form).lines, states.last().lines);
    QCOMPARE(shownBy(form).index, states.last().index);
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.reported()));
}

void TestForm1WholeJob::undoKeysAndItems_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("undo");
    QTest::addColumn<QString>("redo");
    QTest::newRow("English") << QByteArray("langue = en\r\n") << "Undo"
                             << "Redo";
    QTest::newRow("French") << QByteArray("langue = fr\r\n") << "Annuler"
                            << "Rétablir";
}

void TestForm1WholeJob::undoKeysAndItems() {
    QFETCH(QByteArray, language);
    QFETCH(QString, undo);
    QFETCH(QString, redo);
    LoadedWindow window(language);
    QVERIFY(window.ready);
    app::Form1& form = window.form;
    // The design's items first and as they were, then Undo and Redo.
    QStringList items;
    // Separators are skipped so only item captions are compared, in menu order.
    for (const QAction* item : form.Edit->actions()) {
        if (!item->isSeparator()) {
            items << item->text();
        }
    }
    QCOMPARE(items, (QStringList{"Langue", "Bye...", undo, redo}));
    QCOMPARE(form.UndoItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(form.RedoItem->shortcuts(),
             (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));

    // Made active first, since Qt delivers a window's shortcuts only while that window is active.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QStringList before = shownBy(form).lines;
    form.Command2_Click(2);
    const QStringList after = shownBy(form).lines;
    QVERIFY(after != before);
    form.List1->setFocus();
    QTest::keyClick(form.List1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(shownBy(form).lines, before);
    QTest::keyClick(form.List1, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(shownBy(form).lines, after);
    // Ctrl+Z goes back to before, then Ctrl+Shift+Z redoes it, so the list shows the after state
    // again.
    QTest::keyClick(form.List1, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(form.List1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(shownBy(form).lines, after);
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.reported()));
}

// answer empty means no question may be asked; closed is what close() returns; written is whether
// the file ends up differing from the original.
void TestForm1WholeJob::closingAsksFirst_data() {
    QTest::addColumn<QString>("edits");
    QTest::addColumn<QString>("answer"); // empty: no question
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("written");
    QTest::newRow("nothing edited") << ""
                                    << "" << true << false;
    QTest::newRow("an edit undone") << "store 1000, undo"
                                    << "" << true << false;
    QTest::newRow("an edit saved") << "store 1000, save"
                                   << "" << true << true;
    QTest::newRow("Cancel") << "store 1000"
                            << "Cancel" << false << false;
    QTest::newRow("Discard") << "store 1000"
                             << "Discard" << true << false;
    QTest::newRow("Save") << "store 1000"
                          << "Save" << true << true;
    QTest::newRow("a typed Level Max, then Save") << "type Level Max 120"
                                                  << "Save" << true << true;
    // "abc" in the index box makes the Save on closing refuse, so the window stays open.
    QTest::newRow("a Save that is refused keeps the window") << "store 1000, type index abc"
                                                             << "Save" << false << false;
}

void TestForm1WholeJob::closingAsksFirst() {
    QFETCH(QString, edits);
    QFETCH(QString, answer);
    QFETCH(bool, closed);
    QFETCH(bool, written);
    LoadedWindow window("langue = en\r\n");
    QVERIFY(window.ready);
    app::Form1& form = window.form;
    const QByteArray original = testfiles::readAll(window.file);
    // SkipEmptyParts makes the empty edits string run no step.
    for (const QString& step : edits.split(", ", Qt::SkipEmptyParts)) {
        if (step == "undo") {
            form.Undo_Click();
        } else {
            edit(form, step);
        }
    }
    // Read after the edits, so a refused Save on close can be shown to write nothing.
    const QByteArray beforeClose = testfiles::readAll(window.file);
    QStringList asked;
    form.setCloseAsker([&](const QString& question) {
        asked << question;
        // Any answer but Save or Discard maps to Cancel; for rows with no answer the asker must
        // not be called at all.
        return answer == "Save"      ? app::Form1::CloseAnswer::Save
               : answer == "Discard" ? app::Form1::CloseAnswer::Discard
                                     : app::Form1::CloseAnswer::Cancel;
    });
    QCOMPARE(form.close(), closed);
    QCOMPARE(asked.size(), answer.isEmpty() ? 0 : 1);
    if (!asked.isEmpty()) {
        QCOMPARE(asked.first(), QString("Exp.dat has unsaved changes. Save them before closing?"));
    }
    QCOMPARE(testfiles::readAll(window.file) != original, written);
    if (answer == "Save" && !closed) {
        // The refusal said why, and nothing was written.
        QCOMPARE(window.messages.size(), 1);
        QCOMPARE(testfiles::readAll(window.file), beforeClose);
    }
}

// csv empty cancels the file dialog; levelMaxAfter 150 means nothing was imported; said is looked
// for in the preview's heading or in the refusal.
void TestForm1WholeJob::importCsv_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QByteArray>("csv"); // empty: the file dialog is cancelled
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("levelMaxAfter"); // 150: nothing imported
    QTest::addColumn<QString>("said");      // part of the preview's heading, or of the refusal
    const QByteArray en = "langue = en\r\n";
    const QByteArray fr = "langue = fr\r\n";
    // Three rows; the third row's last field is "final", not a number.
    const QByteArray three = "level,LevelCode,experience\n1,1,100\n2,2,250\n3,3,final\n";
    QTest::newRow("imported") << en << three << true << 3
                              << "Level Max 150 -> 3, 149 levels changed";
    QTest::newRow("imported, French")
        << fr << three << true << 3 << "Niveau Max. 150 -> 3, 149 niveaux modifiés";
    QTest::newRow("preview cancelled") << en << three << false << 150 << "Level Max 150 -> 3";
    QTest::newRow("file dialog cancelled") << en << QByteArray() << true << 150 << "";
    QTest::newRow("a cut CSV is refused by its line")
        << en << QByteArray("level,LevelCode,experience\n1,1,100\n2,2,250\n") << true << 150
        << "line 3";
    QTest::newRow("a bad row is refused by its line, in French")
        << fr << QByteArray("level,LevelCode,experience\n1,1,cent\n2,2,final\n") << true << 150
        << "ligne 2";
}

// An import shows what would change, then puts the table into the editor as
// unsaved edits: nothing is written until Save, and Undo brings back the table.
void TestForm1WholeJob::importCsv() {
    // The file is never written by the import; a confirmed preview changes only the editor, and
    // the later Save writes it.
    QFETCH(QByteArray, language);
    QFETCH(QByteArray, csv);
    QFETCH(bool, confirm);
    QFETCH(int, levelMaxAfter);
    QFETCH(QString, said);
    LoadedWindow window(language);
    QVERIFY(window.ready);
    app::Form1& form = window.form;
    const bool french = language == "langue = fr\r\n";
    const QByteArray original = testfiles::readAll(window.file);
    const QString csvFile = window.dir.filePath("table.csv");
    if (!csv.isEmpty()) {
        testfiles::writeAll(csvFile, csv);
    }
    DialogAnswers answers;
    answers.file = csv.isEmpty() ? QString() : csvFile;
    answers.confirm = confirm;
    form.setDialogRunner(answers.runner());
    form.ImportCsv_Click();

    // The file dialog must open with its file name box holding the focus.
    QVERIFY(answers.fileNameHadFocus);
    const QString title = french ? "Importer un CSV" : "Import CSV";
    QCOMPARE(answers.titles.value(0), title);
    QCOMPARE(form.Text1->text(), QString::number(levelMaxAfter));
    QCOMPARE(testfiles::readAll(window.file), original);
    // No said: the file dialog was cancelled and was the only dialog shown.
    if (said.isEmpty()) {
        QCOMPARE(answers.titles.size(), 1);
        return;
    }
    // Refusal rows are the confirmed imports that left Level Max at 150; the cancelled preview
    // keeps 150 too but has confirm false, so it goes on to the preview checks.
    if (levelMaxAfter == 150 && confirm) {
        // Refused, naming the file and the line, in the captions' language.
        QCOMPARE(window.messages.size(), 1);
        QVERIFY2(window.messages.first().contains(said), qPrintable(window.messages.first()));
        QVERIFY2(window.messages.first().contains(csvFile), qPrintable(window.messages.first()));
        return;
    }
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.reported()));
    // The file dialog and the preview share one title.
    QCOMPARE(answers.titles, (QStringList{title, title}));
    QCOMPARE(answers.buttons,
             french ? (QStringList{"Importer", "Annuler"}) : (QStringList{"Import", "Cancel"}));
    QVERIFY2(answers.heading.startsWith(said), qPrintable(answers.heading));
    QCOMPARE(answers.changes.value(0), french ? QString("niveau 2 : expérience 200 -> 250")
                                              : QString("level 2: experience 200 -> 250"));
    if (!confirm) {
        return;
    }
    // After confirming, the list shows the three imported levels, level 2 at 250.
    QCOMPARE(form.List1->count(), 3);
    QCOMPARE(form.List1->item(1)->text(), QString("level 2\t ( 250 )"));
    QVERIFY(form.hasUnsavedEdits());
    // Undo brings the 150 levels back; Redo and Save then write the imported table, which must
    // decode to Level Max 3 with entry 2 at 250.
    form.Undo_Click();
    QCOMPARE(form.List1->count(), 150);
    form.Redo_Click();
    form.Command4_Click();
    const QByteArray saved = testfiles::readAll(window.file);
    const auto table = expdat::decodeFile(expdat::Bytes(saved.begin(), saved.end()), '.');
    QVERIFY(table.ok());
    QCOMPARE(table.value().levelMax, 3);
    QCOMPARE(table.value().table[2].Xp, 250.0);
}

// words by position: 0 the history title, 1 to 3 the Restore, Compare and Close captions, 4 the
// empty-history text, 5 the compare title, 6 the line shown after a restore.
void TestForm1WholeJob::historyRestoresAndCompares_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QStringList>(
        "words"); // title, buttons, empty history, compare title, restored
    QTest::newRow("English") << QByteArray("langue = en\r\n")
                             << QStringList{"History of Exp.dat",
                                            "Restore",
                                            "Compare",
                                            "Close",
                                            "The history of Exp.dat keeps no version.",
                                            "version 1 compared with Exp.dat",
                                            "Version 1 restored."};
    QTest::newRow("French") << QByteArray("langue = fr\r\n")
                            << QStringList{"Historique d'Exp.dat",
                                           "Restaurer",
                                           "Comparer",
                                           "Fermer",
                                           "Aucune version n’est gardée pour Exp.dat.",
                                           "version 1 comparée à Exp.dat",
                                           "Version 1 restaurée."};
}

// The history lists the kept versions as expdat history does; Compare shows
// what differs from the file, and Restore puts a version back through the
// locked save (the replaced bytes kept as Exp.dat.sav and as a new version)
// and reloads the list.
void TestForm1WholeJob::historyRestoresAndCompares() {
    // Three steps: an empty history, two Saves that each keep a version, then a history dialog
    // whose Compare and Restore are clicked from within the runner.
    QFETCH(QByteArray, language);
    QFETCH(QStringList, words);
    LoadedWindow window(language);
    QVERIFY(window.ready);
    app::Form1& form = window.form;
    const QByteArray original = testfiles::readAll(window.file);

    // No version yet: the dialog says so and offers nothing to restore.
    QString emptySaid;
    bool restoreOffered = true;
    form.setDialogRunner([&](QDialog& dialog) {
        auto* history = qobject_cast<app::HistoryDialog*>(&dialog);
        if (history != nullptr) {
            // Visibility relative to the dialog, since the runner never shows it.
            emptySaid = history->empty->isVisibleTo(history) ? history->empty->text() : "";
            restoreOffered = history->restoreButton->isEnabled();
        }
        return int(QDialog::Rejected);
    });
    form.History_Click();
    QCOMPARE(emptySaid, words[4]);
    QVERIFY(!restoreOffered);

    edit(form, "store 1000");
    edit(form, "save"); // keeps version 1: the original bytes
    // firstSave holds the stored 1000; the second Save keeps these bytes as version 2.
    const QByteArray firstSave = testfiles::readAll(window.file);
    edit(form, "spin 2");
    edit(form, "save"); // keeps version 2
    const QByteArray secondSave = testfiles::readAll(window.file);
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.reported()));

    QStringList seen;
    QStringList columnOne;
    QStringList comparedChanges;
    int rowsAfterRestore = 0;
    bool newestSelected = false;
    // Clicking Compare inside this runner opens the ChangesDialog through the same runner, so seen
    // gets the history title, three captions, then the compare title at index 4.
    form.setDialogRunner([&](QDialog& dialog) {
        seen << dialog.windowTitle();
        if (auto* compared = qobject_cast<app::ChangesDialog*>(&dialog)) {
            for (int i = 0; i < compared->changesList->count(); ++i) {
                comparedChanges << compared->changesList->item(i)->text();
            }
            return int(QDialog::Rejected);
        }
        auto* history = qobject_cast<app::HistoryDialog*>(&dialog);
        if (history == nullptr) {
            return int(QDialog::Rejected);
        }
        seen << history->restoreButton->text() << history->compareButton->text()
             << history->closeButton->text();
        for (int row = 0; row < history->versions->rowCount(); ++row) {
            columnOne << history->versions->item(row, 0)->text();
        }
        // The dialog must open with the newest version, 2, selected.
        newestSelected = history->selectedVersion() == std::optional<std::uint64_t>(2);
        // Row 0 holds version 1, as columnOne reads "1","2"; Compare and Restore then act on it.
        history->versions->selectRow(0);
        history->compareButton->click();
        history->restoreButton->click();
        // Three rows after the restore: version 3 holds the bytes the restore replaced.
        rowsAfterRestore = history->versions->rowCount();
        return int(QDialog::Rejected);
    });
    form.History_Click();
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.reported()));
    QCOMPARE(seen.mid(0, 4), words.mid(0, 4));
    QCOMPARE(seen.value(4), words[5]);
    QCOMPARE(columnOne, (QStringList{"1", "2"}));
    QVERIFY(newestSelected);
    // Version 1 (the original) against the file (index 2 saved): level 5 and the rest.
    QVERIFY(!comparedChanges.isEmpty());
    // Restored byte for byte; the replaced bytes kept as Exp.dat.sav and as version 3.
    QCOMPARE(testfiles::readAll(window.file), original);
    QCOMPARE(testfiles::readAll(window.file + ".sav"), secondSave);
    QCOMPARE(rowsAfterRestore, 3);
    QVERIFY(firstSave != original);
    // The reloaded list shows level 5 at 500 again, as in the original.
    QCOMPARE(form.List1->item(4)->text(), QString("level 5\t ( 500 )"));
    QCOMPARE(form.SaveLine->text(), words[6]);
}

// level15 is level 15's value expected after Apply; said is looked for in the dialog's status
// line.
void TestForm1WholeJob::shapeTheCurve_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("apply");
    QTest::addColumn<QString>("level15"); // level 15's line after Apply; empty: unchanged
    QTest::addColumn<QString>("said");    // part of what the dialog says
    const QByteArray en = "langue = en\r\n";
    const QByteArray fr = "langue = fr\r\n";
    // Levels 10 to 20 inclusive are 20 - 10 + 1 = 11, the count the status line gives.
    QTest::newRow("formula") << en << "formula"
                             << "old * 2" << true << "3000"
                             << "11 levels changed";
    QTest::newRow("formula, French") << fr << "formula"
                                     << "old * 2" << true << "3000"
                                     << "11 niveaux modifiés";
    QTest::newRow("anchors") << en << "anchors"
                             << "10=1000,20=4000" << true << "2000"
                             << "levels changed";
    QTest::newRow("a formula the table refuses") << en << "formula"
                                                 << "L -" << false << ""
                                                 << "formula";
    // "old" alone leaves each level as it was, so nothing would change and Apply is not offered.
    QTest::newRow("a formula that changes nothing") << en << "formula"
                                                    << "old" << false << ""
                                                    << "Nothing would change.";
    // Apply is offered here, but the runner rejects the dialog.
    QTest::newRow("cancelled") << en << "formula"
                               << "old * 2" << false << ""
                               << "11 levels changed";
}

// Shaping levels 10 to 20: the dialog works the shaping out as the operator
// types and offers Apply only for one the table takes; Apply puts it into the
// editor as one unsaved edit.
void TestForm1WholeJob::shapeTheCurve() {
    QFETCH(QByteArray, language);
    QFETCH(QString, way);
    QFETCH(QString, input);
    QFETCH(bool, apply);
    QFETCH(QString, level15);
    QFETCH(QString, said);
    LoadedWindow window(language);
    QVERIFY(window.ready);
    app::Form1& form = window.form;
    const bool french = language == "langue = fr\r\n";
    const QByteArray original = testfiles::readAll(window.file);
    // Row 14 is level 15, in the middle of the stretch shaped.
    const QString before = form.List1->item(14)->text();
    QStringList words;
    QString status;
    bool applyOffered = false;
    form.setDialogRunner([&](QDialog& dialog) {
        auto* shaping = qobject_cast<app::ShapeDialog*>(&dialog);
        if (shaping == nullptr) {
            return int(QDialog::Rejected);
        }
        words << shaping->windowTitle();
        // Every label and button text is gathered, with the title and the chart's accessible name,
        // for the caption checks below.
        for (const QLabel* label : shaping->findChildren<QLabel*>()) {
            words << label->text();
        }
        for (const QAbstractButton* button : shaping->findChildren<QAbstractButton*>()) {
            words << button->text();
        }
        words << shaping->chart->accessibleName();
        shaping->fromLevel->setValue(10);
        shaping->toLevel->setValue(20);
        (way == "anchors" ? shaping->anchorsWay : shaping->formulaWay)->setChecked(true);
        QLineEdit* box = way == "anchors" ? shaping->anchors : shaping->formula;
        // Cleared first, so only the typed input is in the box.
        box->clear();
        // Typed key by key: the dialog follows every key.
        QTest::keyClicks(box, input);
        status = shaping->status->text();
        applyOffered = shaping->applyButton->isEnabled();
        // Accepted only when the row wants Apply and the dialog offered it.
        return int(apply && applyOffered ? QDialog::Accepted : QDialog::Rejected);
    });
    form.ShapeCurve_Click();
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.reported()));
    for (const QString& word :
         french ? QStringList{"Modeler la courbe", "Du niveau", "Au niveau", "Formule", "Appliquer",
                              "Annuler", "Courbe avant et après"}
                : QStringList{"Shape the curve", "From level", "To level", "Formula", "Apply",
                              "Cancel", "Curve before and after"}) {
        QVERIFY2(words.contains(word), qPrintable(word + " in " + words.join('|')));
    }
    QVERIFY2(status.contains(said), qPrintable(status));
    // Apply must be offered for the applying rows and for the cancelled one, whose status ends in
    // "changed"; not for the refused formula or the one that changes nothing.
    QCOMPARE(applyOffered, apply || said.endsWith("changed") || said.endsWith("modifiés"));
    QCOMPARE(testfiles::readAll(window.file), original); // nothing written
    if (level15.isEmpty()) {
        QCOMPARE(form.List1->item(14)->text(), before);
        QVERIFY(!form.hasUnsavedEdits());
        return;
    }
    QCOMPARE(form.List1->item(14)->text(), "level 15\t ( " + level15 + " )");
    // Item 20 is level 21, outside 10 to 20, so it keeps its 2100.
    QCOMPARE(form.List1->item(20)->text(), QString("level 21\t ( 2100 )")); // beyond the stretch
    QVERIFY(form.hasUnsavedEdits());
    form.Undo_Click();
    QCOMPARE(form.List1->item(14)->text(), before);
}

// The chart redraws as the operator types: a formula that changes the curve
// draws another picture, and the picture names its two curves in the
// captions' language.
void TestForm1WholeJob::chartFollowsTheTyping() {
    // The chart is grabbed three times: as opened, after "old * 3" replaces the formula, and after
    // "old" replaces it again; the last must be pixel for pixel the first.
    LoadedWindow window("langue = fr\r\n");
    QVERIFY(window.ready);
    app::Form1& form = window.form;
    QImage before;
    QImage after;
    QImage back;
    form.setDialogRunner([&](QDialog& dialog) {
        auto* shaping = qobject_cast<app::ShapeDialog*>(&dialog);
        if (shaping == nullptr) {
            return int(QDialog::Rejected);
        }
        // The dialog gets a fixed size before the first grab, so all three grabs are taken at one
        // size.
        shaping->resize(600, 600);
        before = shaping->chart->grab().toImage();
        // selectAll makes the typed keys replace the whole formula.
        shaping->formula->selectAll();
        QTest::keyClicks(shaping->formula, "old * 3");
        after = shaping->chart->grab().toImage();
        shaping->formula->selectAll();
        QTest::keyClicks(shaping->formula, "old");
        back = shaping->chart->grab().toImage();
        return int(QDialog::Rejected);
    });
    form.ShapeCurve_Click();
    QVERIFY(!before.isNull());
    QVERIFY(before != after);
    QCOMPARE(back, before);
}

// target is a name in the folder of Exp.dat; Other.dat is a copy of Exp.dat the test writes there;
// refusal is looked for in the single message.
void TestForm1WholeJob::exportCsv_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("target");  // in the server's Script folder; empty: cancelled
    QTest::addColumn<bool>("edited");     // level 5 stored as 1000 first, not saved
    QTest::addColumn<QString>("refusal"); // part of the refusal; empty: written
    const QByteArray en = "langue = en\r\n";
    const QByteArray fr = "langue = fr\r\n";
    QTest::newRow("a new file") << en << "Exp.csv" << false << "";
    QTest::newRow("a new file, French") << fr << "Exp.csv" << false << "";
    QTest::newRow("the editor's unsaved table") << en << "edited.csv" << true << "";
    QTest::newRow("cancelled") << en << "" << false << "";
    QTest::newRow("never over the table itself") << en << "Exp.dat" << false << "Exp.dat";
    QTest::newRow("never over another table") << en << "Other.dat" << false << "Other.dat";
}

// Export writes what expdat export writes of the same table, and never over a
// table; nothing else changes.
void TestForm1WholeJob::exportCsv() {
    QFETCH(QByteArray, language);
    QFETCH(QString, target);
    QFETCH(bool, edited);
    QFETCH(QString, refusal);
    LoadedWindow window(language);
    QVERIFY(window.ready);
    app::Form1& form = window.form;
    // Exp.dat and the copied Other.dat are read before and after the export: no row may change
    // either.
    const QString folder = QFileInfo(window.file).absolutePath();
    const QByteArray original = testfiles::readAll(window.file);
    testfiles::writeAll(folder + "/Other.dat", original);
    if (edited) {
        edit(form, "store 1000");
    }
    QString title;
    QString proposed;
    bool nameFocused = false;
    form.setDialogRunner([&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (files == nullptr) {
            return int(QDialog::Rejected);
        }
        title = files->windowTitle();
        auto* name = files->findChild<QLineEdit*>("fileNameEdit");
        nameFocused = files->focusWidget() == name;
        proposed = name != nullptr ? name->text() : QString();
        if (target.isEmpty()) {
            return int(QDialog::Rejected);
        }
        files->selectFile(folder + "/" + target);
        return int(QDialog::Accepted);
    });
    const QByteArray otherBefore = testfiles::readAll(folder + "/Other.dat");
    form.ExportCsv_Click();

    QCOMPARE(title,
             language == "langue = en\r\n" ? QString("Export CSV") : QString("Exporter en CSV"));
    QVERIFY(nameFocused);
    // The file dialog proposes Exp.csv as the name.
    QCOMPARE(proposed, QString("Exp.csv"));
    QCOMPARE(testfiles::readAll(window.file), original);
    QCOMPARE(testfiles::readAll(folder + "/Other.dat"), otherBefore);
    if (!refusal.isEmpty()) {
        QCOMPARE(window.messages.size(), 1);
        QVERIFY2(window.messages.first().contains(refusal), qPrintable(window.messages.first()));
        return;
    }
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.reported()));
    // Cancelled: no file is written, not even the proposed Exp.csv.
    if (target.isEmpty()) {
        QVERIFY(!QFile::exists(folder + "/Exp.csv"));
        return;
    }
    const QByteArray written = testfiles::readAll(folder + "/" + target);
    if (edited) {
        // The unsaved store of 1000 for level 5 appears as its row, so the export writes the
        // editor's table, not the file on disk.
        QVERIFY2(written.contains("\n5,5,1000"), written.left(200).constData());
        return;
    }
    // What expdat export writes of Exp.dat.
    const QString reference = window.dir.filePath("reference.csv");
    // editor::exportFile writes the reference from Exp.dat on disk; the window's export must match
    // it byte for byte.
    QVERIFY(editor::exportFile(window.file.toStdString(), reference.toStdString(), '.').ok());
    QCOMPARE(written, testfiles::readAll(reference));
    // The status line names the written file.
    QVERIFY(form.SaveLine->text().contains(target));
}

QTEST_MAIN(TestForm1WholeJob)
#include "tst_form1wholejob.moc"
