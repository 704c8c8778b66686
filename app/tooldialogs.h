#pragma once

#include "languagetexts.h"
#include "levelchanges.h"

#include <QDialog>
#include <memory>

class QDialogButtonBox;
class QFileDialog;
class QLabel;
class QListWidget;
class QPushButton;

// The dialogs of the window's tools: Qt's own dialogs and controls, in the
// captions' language, each sized for 1024×768.
namespace lxe::app {

// What many-level edits would change (an import), or what differs between
// two tables (a comparison): a heading, one line per changed level, and the
// dialog's buttons: `doText` and Cancel, or Close alone when `doText` is empty.
class ChangesDialog : public QDialog {
    Q_OBJECT

public:
    ChangesDialog(const QString& title, const QString& doText, const TableChanges& changes,
                  Language language, char decimalSeparator, QWidget* parent);

    QLabel* heading = nullptr;
    QListWidget* changesList = nullptr;
    QPushButton* doButton = nullptr; // null without `doText`
    QPushButton* closeButton = nullptr;
};

// Qt's own file dialog (not the desktop's, so that it reads the same
// everywhere and its keyboard is Qt's) for a CSV file to open or to write,
// in `folder`, its file-name box with the focus.
enum class FileUse { Open, Save };
std::unique_ptr<QFileDialog> csvFileDialog(FileUse use, const QString& title, const QString& folder,
                                           Language language, QWidget* parent);

} // namespace lxe::app
