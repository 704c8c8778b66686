// Form1's tools beyond the window's design: the history, CSV in and out and
// the shaping of the curve, each over the session and the libraries the
// command line uses.

#include "form1.h"
#include "tableedits.h"
#include "tableexport.h"
#include "tooldialogs.h"
#include "tooltexts.h"
#include "versionhistory.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>

namespace lxe::app {

// The runner replaces QDialog::exec for every dialog these tools open; one that tests false makes
// runDialog fall back to exec.
void Form1::setDialogRunner(DialogRunner runner) {
    dialogRunner_ = std::move(runner);
}

// The returned value is read as the dialog's result code and compared with QDialog::Accepted by
// each caller.
int Form1::runDialog(QDialog& dialog) {
    return dialogRunner_ ? dialogRunner_(dialog) : dialog.exec();
}

// The session holds the path as bytes; decodeName turns them into a QString by the file-system
// encoding before the name is taken.
QString Form1::fileName() const {
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(session_.file()))).fileName();
}

// The absolute folder of the table is where both CSV choosers open.
QString Form1::fileFolder() const {
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(session_.file()))).absolutePath();
}

// The session checks the new state first; a refusal is shown and nothing is redrawn, and only an
// accepted state redraws with the lines it returns and the session's current level max and index.
void Form1::putState(const editor::EditState& next) {
    const auto lines = session_.put(next);
    if (!lines) {
        refuse(Refusal::Show, lines.error());
        return;
    }
    showState({lines.value(), session_.levelMaxNumber(), session_.indexNumber()});
}

void Form1::ImportCsv_Click() {
    // Ignored with no table loaded or while a save runs.
    if (!session_.hasTable() || saving_) {
        return;
    }
    const ToolTexts& texts = toolTexts(language());
    const auto chooser =
        csvFileDialog(FileUse::Open, texts.importTitle, fileFolder(), language(), this);
    // A cancelled chooser or one with no selection ends the import quietly.
    if (runDialog(*chooser) != QDialog::Accepted || chooser->selectedFiles().isEmpty()) {
        return;
    }
    const std::string csv = QFile::encodeName(chooser->selectedFiles().first()).toStdString();
    // The preview computes the imported table and its changes; only an Accept in the dialog below
    // puts its next state into the editor.
    const auto preview = editor::previewImport(session_, csv);
    if (!preview) {
        refuse(Refusal::Show, preview.error());
        return;
    }
    ChangesDialog shown(texts.importTitle, texts.importButton, preview.value().changes, language(),
                        session_.decimalSeparator(), this);
    if (runDialog(shown) != QDialog::Accepted) {
        return;
    }
    // Nothing is written: the table is the editor's, as unsaved edits, until Save.
    putState(preview.value().next);
}

void Form1::History_Click() {
    if (!session_.hasTable() || saving_) {
        return;
    }
    const auto rows = editor::historyRows(session_.file(), session_.decimalSeparator());
    if (!rows) {
        refuse(Refusal::Show, rows.error());
        return;
    }
    HistoryDialog dialog(fileName(), language(), this);
    dialog.setRows(rows.value());
    connect(&dialog, &HistoryDialog::compareAsked, this,
            [this](std::uint64_t version) { compareVersion(version); });
    // The dialog is the connection's sender, so the connection ends with it and the captured
    // reference is never used after the dialog is gone.
    connect(&dialog, &HistoryDialog::restoreAsked, this, [this, &dialog](std::uint64_t version) {
        if (!restoreVersion(version)) {
            return;
        }
        // The restore kept the replaced bytes as a new version.
        if (const auto again = editor::historyRows(session_.file(), session_.decimalSeparator())) {
            dialog.setRows(again.value());
        }
    });
    runDialog(dialog);
}

bool Form1::restoreVersion(std::uint64_t version) {
    const std::string file = session_.file();
    std::optional<Result<editor::Restored>> restored;
    // restored is filled inside runSaving's callback, which passes the save options the restore
    // writes with.
    runSaving([&](const editor::SaveOptions& options) {
        restored = editor::restoreVersion(file, editor::VersionNumber{false, version}, options,
                                          session_.decimalSeparator());
    });
    // A failed restore is reported as a save error and returns false, so the history rows are not
    // re-read.
    if (!*restored) {
        refuseSave(restored->error());
        return false;
    }
    // The list shows what the file holds now; the edits this drops are one undo away.
    Command3_Click();
    const editor::SaveReport& saved = restored->value().saved;
    const ToolTexts& texts = toolTexts(language());
    // The status line names the restored version, with the saved file and backup paths from the
    // save report.
    saveLine()->announce(texts.restored.arg(version), QAccessible::StatusBar,
                         app::saveNewsPaths({true, saved.file, saved.backup, {}, {}}, language()));
    return true;
}

void Form1::compareVersion(std::uint64_t version) {
    const auto compared = editor::compareWithFile(
        session_.file(), editor::VersionNumber{false, version}, session_.decimalSeparator());
    if (!compared) {
        refuse(Refusal::Show, compared.error());
        return;
    }
    const ToolTexts& texts = toolTexts(language());
    // An empty doText makes a close-only dialog, and setSameText swaps its heading when no level
    // differs.
    ChangesDialog shown(texts.compareTitle.arg(texts.versionName.arg(version), fileName()), {},
                        compared.value().changes, language(), session_.decimalSeparator(), this);
    shown.setSameText(texts.sameTables);
    runDialog(shown);
}

void Form1::ExportCsv_Click() {
    if (!session_.hasTable() || saving_) {
        return;
    }
    const ToolTexts& texts = toolTexts(language());
    const auto chooser =
        csvFileDialog(FileUse::Save, texts.exportTitle, fileFolder(), language(), this);
    // Only the last suffix is replaced, e.g. Exp.dat is offered as Exp.csv and a.b.dat as a.b.csv.
    chooser->selectFile(QFileInfo(fileName()).completeBaseName() + QStringLiteral(".csv"));
    if (runDialog(*chooser) != QDialog::Accepted || chooser->selectedFiles().isEmpty()) {
        return;
    }
    const QString chosen = chooser->selectedFiles().first();
    // The table as the editor holds it, in the form Save writes it: with no
    // unsaved edit, what `expdat export` writes of Exp.dat. Never over the
    // table itself, nor over any file that holds one.
    const auto written = editor::exportTable(
        session_.file(), QFile::encodeName(chosen).toStdString(), session_.decimalSeparator(),
        [this] { return editor::savedForm(session_.state(), session_.decimalSeparator()); });
    if (!written) {
        refuse(Refusal::Show, written.error());
        return;
    }
    saveLine()->announce(texts.exported.arg(QFileInfo(chosen).fileName()), QAccessible::StatusBar,
                         chosen);
}

void Form1::ShapeCurve_Click() {
    if (!session_.hasTable() || saving_) {
        return;
    }
    // The current state as Save would write it is the before curve in the dialog; a state that
    // cannot be written stops the tool.
    const auto current = editor::savedForm(session_.state(), session_.decimalSeparator());
    if (!current) {
        refuse(Refusal::Show, current.error());
        return;
    }
    // Each preview goes through the session as it stands now, so the dialog never needs the
    // session itself.
    ShapeDialog dialog(
        [this](const curve::Shape& shape) { return editor::previewShape(session_, shape); },
        current.value(), language(), session_.decimalSeparator(), this);
    // An Accept with no stored preview changes nothing; otherwise the shaped table goes in as
    // unsaved edits, as an import does.
    if (runDialog(dialog) != QDialog::Accepted || !dialog.preview()) {
        return;
    }
    putState(dialog.preview()->table.next);
}

} // namespace lxe::app
