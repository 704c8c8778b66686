// Form1's tools beyond the window's design: the history, CSV in and out and
// the shaping of the curve, each over the session and the libraries the
// command line uses.

#include "form1.h"
#include "tableedits.h"
#include "tooldialogs.h"
#include "tooltexts.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>

namespace lxe::app {

void Form1::setDialogRunner(DialogRunner runner) {
    dialogRunner_ = std::move(runner);
}

int Form1::runDialog(QDialog& dialog) {
    return dialogRunner_ ? dialogRunner_(dialog) : dialog.exec();
}

QString Form1::fileFolder() const {
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(session_.file()))).absolutePath();
}

void Form1::putState(const editor::EditState& next) {
    const auto lines = session_.put(next);
    if (!lines) {
        refuse(Refusal::Show, lines.error());
        return;
    }
    const int current = List1->currentRow();
    clearSaveNews();
    showBoxNumber(editor::SpinBox::LevelMax);
    showBoxNumber(editor::SpinBox::Multiplier);
    showListLines(lines.value());
    keepCurrentRow(current, AfterShow::ReadRow);
}

void Form1::ImportCsv_Click() {
    if (!session_.hasTable() || saving_) {
        return;
    }
    const ToolTexts& texts = toolTexts(language());
    const auto chooser =
        csvFileDialog(FileUse::Open, texts.importTitle, fileFolder(), language(), this);
    if (runDialog(*chooser) != QDialog::Accepted || chooser->selectedFiles().isEmpty()) {
        return;
    }
    const std::string csv = QFile::encodeName(chooser->selectedFiles().first()).toStdString();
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

void Form1::History_Click() {}

void Form1::ExportCsv_Click() {}

void Form1::ShapeCurve_Click() {}

} // namespace lxe::app
