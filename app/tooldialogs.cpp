#include "tooldialogs.h"

#include "tooltexts.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace lxe::app {

ChangesDialog::ChangesDialog(const QString& title, const QString& doText,
                             const TableChanges& changes, Language language, char decimalSeparator,
                             QWidget* parent)
    : QDialog(parent) {
    const ToolTexts& texts = toolTexts(language);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    heading = new QLabel(changesHeading(changes, language), this);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    changesList = new QListWidget(this);
    changesList->setAccessibleName(heading->text());
    for (const LevelChange& change : changes.levels) {
        changesList->addItem(changeLine(change, language, decimalSeparator));
    }
    changesList->setVisible(!changes.levels.empty());
    layout->addWidget(changesList);
    auto* buttons = new QDialogButtonBox(this);
    if (!doText.isEmpty()) {
        doButton = buttons->addButton(doText, QDialogButtonBox::AcceptRole);
        closeButton = buttons->addButton(texts.cancel, QDialogButtonBox::RejectRole);
        doButton->setDefault(true);
        // Nothing to do when nothing would change.
        doButton->setEnabled(!changes.none());
    } else {
        closeButton = buttons->addButton(texts.close, QDialogButtonBox::RejectRole);
        closeButton->setDefault(true);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 400);
    if (!changes.levels.empty()) {
        changesList->setCurrentRow(0);
        changesList->setFocus();
    }
}

std::unique_ptr<QFileDialog> csvFileDialog(FileUse use, const QString& title, const QString& folder,
                                           Language language, QWidget* parent) {
    auto dialog =
        std::make_unique<QFileDialog>(parent, title, folder, toolTexts(language).csvFilter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (use == FileUse::Open) {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setDefaultSuffix(QStringLiteral("csv"));
        // A table is never written over: the export refuses one, and a
        // file it would replace is asked about first.
    }
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->setFocus();
    }
    return dialog;
}

} // namespace lxe::app
