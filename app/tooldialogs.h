#pragma once

#include "languagetexts.h"
#include "levelchanges.h"
#include "result.h"
#include "tableedits.h"
#include "versionhistory.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QDialogButtonBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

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
    // The heading shown when nothing differs, in place of "Nothing would change".
    void setSameText(const QString& text);

    QLabel* heading = nullptr;
    QListWidget* changesList = nullptr;
    QPushButton* doButton = nullptr; // null without `doText`
    QPushButton* closeButton = nullptr;
};

// Draws the curve before and after a shaping (levels that carry experience),
// redrawn whenever it is given new tables.
class CurveView : public QWidget {
    Q_OBJECT

public:
    CurveView(Language language, QWidget* parent);
    // `after` none: the curve as it is, alone.
    void setTables(const expdat::LoadedTable& before,
                   const std::optional<expdat::LoadedTable>& after);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Language language_;
    expdat::LoadedTable before_{};
    std::optional<expdat::LoadedTable> after_;
};

// Shaping a stretch of the curve: from and to level, one of the three ways
// (a formula in the level, anchor levels, smoothing) and a chart of the curve
// before and after that follows every change; Apply is offered only for a
// shaping the table takes, and what the table refuses is said in the dialog.
class ShapeDialog : public QDialog {
    Q_OBJECT

public:
    using Previewer = std::function<Result<editor::ShapePreview>(const curve::Shape& shape)>;
    // `current` is the table as Save would write it now; `levelMax` its LevelMax.
    ShapeDialog(Previewer previewer, const expdat::LoadedTable& current, Language language,
                char decimalSeparator, QWidget* parent);

    // The shaping Apply puts, once the table takes it.
    const std::optional<editor::ShapePreview>& preview() const { return preview_; }

    QSpinBox* fromLevel = nullptr;
    QSpinBox* toLevel = nullptr;
    QRadioButton* formulaWay = nullptr;
    QRadioButton* anchorsWay = nullptr;
    QRadioButton* smoothWay = nullptr;
    QLineEdit* formula = nullptr;
    QLineEdit* anchors = nullptr;
    QLabel* status = nullptr;
    CurveView* chart = nullptr;
    QPushButton* applyButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    // Works the shaping out again from the controls and shows what it does.
    void refresh();
    Result<curve::Shape> shape() const;

    Previewer previewer_;
    expdat::LoadedTable current_;
    Language language_;
    char decimalSeparator_;
    std::optional<editor::ShapePreview> preview_;
};

// The kept versions of Exp.dat, as `expdat history` lists them (number
// first, the time it was kept, its size, its Level Max, what the next one
// changed), with Restore and Compare for the selected one, and Close.
class HistoryDialog : public QDialog {
    Q_OBJECT

public:
    HistoryDialog(const QString& fileName, Language language, QWidget* parent);
    // Oldest first, as the history lists them; the newest is selected.
    void setRows(const std::vector<editor::HistoryRow>& rows);
    // The number of the selected version; none without a selection.
    std::optional<std::uint64_t> selectedVersion() const;

    QTableWidget* versions = nullptr;
    QLabel* empty = nullptr; // says that no version is kept
    QPushButton* restoreButton = nullptr;
    QPushButton* compareButton = nullptr;
    QPushButton* closeButton = nullptr;

signals:
    void restoreAsked(std::uint64_t version);
    void compareAsked(std::uint64_t version);

private:
    Language language_;
    std::vector<std::uint64_t> numbers_;
};

// Qt's own file dialog (not the desktop's, so that it reads the same
// everywhere and its keyboard is Qt's) for a CSV file to open or to write,
// in `folder`, its file-name box with the focus.
enum class FileUse { Open, Save };
std::unique_ptr<QFileDialog> csvFileDialog(FileUse use, const QString& title, const QString& folder,
                                           Language language, QWidget* parent);

} // namespace lxe::app
