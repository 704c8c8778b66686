/*
 * Builds the dialogs behind the table tools and hands their results back through the exec result
 * and a few getters or signals. ChangesDialog lists the level changes of an import, a shape or a
 * comparison, with an action button only when the caller names one. ShapeDialog turns its controls
 * into a curve shape on every edit, asks the previewer it was given for the changed table and
 * draws the before and after curves in a CurveView; the last good preview is what the caller
 * applies. HistoryDialog lists versions and emits restoreAsked or compareAsked for the selected
 * row, leaving the work to its owner. csvFileDialog makes the chooser both CSV tools open.
 */
#include "tooldialogs.h"

#include "experiencechart.h"
#include "messages.h"
#include "tooltexts.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lxe::app {

// An empty doText gives a single default Close button; any other text gives that action, default
// but disabled when nothing changes, beside Cancel.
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
    // The list takes the heading's text as its accessible name, so a screen reader announces the
    // summary with the rows.
    changesList->setAccessibleName(heading->text());
    for (const LevelChange& change : changes.levels) {
        changesList->addItem(changeLine(change, language, decimalSeparator));
    }
    // With no level changes only the heading shows, for example the summary that nothing would
    // change.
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
    // The first change is selected and focused so the arrow keys move through the list at once.
    if (!changes.levels.empty()) {
        changesList->setCurrentRow(0);
        changesList->setFocus();
    }
}

CurveView::CurveView(Language language, QWidget* parent)
    : QWidget(parent)
    , language_(language) {
    setAccessibleName(toolTexts(language).chartName);
    setMinimumSize(360, 220);
}

// The tables are copied into the view; an empty after leaves only the before curve, and update
// schedules the repaint that draws them.
void CurveView::setTables(const expdat::LoadedTable& before,
                          const std::optional<expdat::LoadedTable>& after) {
    before_ = before;
    after_ = after;
    update();
}

// The Curve is rebuilt on each paint from the stored tables, the before series always and the
// after series only when set; in French the chart words below replace the ChartWords defaults, in
// any other language those defaults stay.
void CurveView::paintEvent(QPaintEvent*) {
    const ToolTexts& texts = toolTexts(language_);
    chart::Curve curve;
    curve.title = texts.chartName.toStdString();
    curve.series.push_back(chart::tableSeries(texts.beforeSeries.toStdString(), before_));
    if (after_) {
        curve.series.push_back(chart::tableSeries(texts.afterSeries.toStdString(), *after_));
    }
    curve.legend = true;
    if (language_ == Language::French) {
        chart::ChartWords& words = curve.words;
        words.level = QStringLiteral("Niveau");
        words.experience = QStringLiteral("Expérience");
        words.experienceLog = QStringLiteral("Expérience (échelle log)");
        words.finalLevel = QStringLiteral("final");
        words.levelMax = QStringLiteral("Niveau Max. %1");
        words.levels = QStringLiteral("niveaux %1 à %2");
        words.logScale = QStringLiteral("échelle logarithmique");
        words.linearScale = QStringLiteral("échelle linéaire");
        words.hidden = QStringLiteral("%1 niveau(x) à 0 ou moins non montré(s)");
        words.noLevel = QStringLiteral("Aucun niveau ne porte d’expérience");
        words.noExperience = QStringLiteral("Aucune expérience au-dessus de 0 à montrer");
    }
    QPainter painter(this);
    chart::drawCurve(painter, size(), curve);
}

// The previewer is the only link to the session; current is the table drawn alone whenever a shape
// cannot be previewed.
ShapeDialog::ShapeDialog(Previewer previewer, const expdat::LoadedTable& current, Language language,
                         char decimalSeparator, QWidget* parent)
    : QDialog(parent)
    , previewer_(std::move(previewer))
    , current_(current)
    , language_(language)
    , decimalSeparator_(decimalSeparator) {
    const ToolTexts& texts = toolTexts(language);
    setWindowTitle(texts.shapeTitle);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The levels that carry experience: 1 to LevelMax - 1.
    const int last = std::max(1, current.levelMax - 1);
    fromLevel = new QSpinBox(this);
    toLevel = new QSpinBox(this);
    for (QSpinBox* box : {fromLevel, toLevel}) {
        // Both boxes share the span, e.g. a LevelMax of 100 gives 1 to 99, and a LevelMax of 1 or
        // less still gives the range 1 to 1 through std::max.
        box->setRange(1, last);
    }
    fromLevel->setValue(1);
    toLevel->setValue(last);
    form->addRow(texts.fromLevel, fromLevel);
    form->addRow(texts.toLevel, toLevel);
    layout->addLayout(form);

    formulaWay = new QRadioButton(texts.formulaWay, this);
    anchorsWay = new QRadioButton(texts.anchorsWay, this);
    smoothWay = new QRadioButton(texts.smoothWay, this);
    auto* ways = new QButtonGroup(this);
    auto* wayRow = new QHBoxLayout;
    for (QRadioButton* way : {formulaWay, anchorsWay, smoothWay}) {
        ways->addButton(way);
        wayRow->addWidget(way);
    }
    formulaWay->setChecked(true);
    layout->addLayout(wayRow);

    auto* inputs = new QFormLayout;
    formula = new QLineEdit(QStringLiteral("old"), this);
    anchors = new QLineEdit(this);
    inputs->addRow(texts.formula, formula);
    inputs->addRow(texts.anchors, anchors);
    layout->addLayout(inputs);

    status = new QLabel(this);
    status->setWordWrap(true);
    layout->addWidget(status);
    chart = new CurveView(language, this);
    layout->addWidget(chart, 1);

    auto* buttons = new QDialogButtonBox(this);
    applyButton = buttons->addButton(texts.apply, QDialogButtonBox::AcceptRole);
    cancelButton = buttons->addButton(texts.cancel, QDialogButtonBox::RejectRole);
    applyButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Every change redraws the chart, as the operator types.
    for (QSpinBox* box : {fromLevel, toLevel}) {
        // Each control change calls refresh, so the status, chart and Apply button always follow
        // what the controls hold now.
        connect(box, &QSpinBox::valueChanged, this, [this] { refresh(); });
    }
    for (QLineEdit* box : {formula, anchors}) {
        connect(box, &QLineEdit::textChanged, this, [this] { refresh(); });
    }
    // buttonToggled fires for the button switched off and the one switched on; only the checked
    // call refreshes, so a change of way previews once.
    connect(ways, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool checked) {
        if (checked) {
            refresh();
        }
    });
    resize(560, 560);
    formula->setFocus();
    // The first refresh fills the status, chart and Apply state before the dialog is shown.
    refresh();
}

// The checked way decides the shape; the group lets only one be checked. Anchors text is parsed
// here and a parse error comes back as this Result's error, while the formula text goes on
// unparsed, for the previewer to judge.
Result<curve::Shape> ShapeDialog::shape() const {
    const curve::LevelSpan span{fromLevel->value(), toLevel->value()};
    if (smoothWay->isChecked()) {
        return curve::Shape{curve::SmoothShape{span}};
    }
    if (anchorsWay->isChecked()) {
        auto parsed = curve::parseAnchors(anchors->text().toStdString());
        if (!parsed) {
            return parsed.error();
        }
        return curve::Shape{curve::AnchorShape{std::move(parsed).value(), true, span}};
    }
    return curve::Shape{curve::FormulaShape{formula->text().toStdString(), span}};
}

// Only the edit box of the checked way is enabled; the other keeps its text for a later switch
// back.
void ShapeDialog::refresh() {
    formula->setEnabled(formulaWay->isChecked());
    anchors->setEnabled(anchorsWay->isChecked());
    // Cleared first so a failed preview never leaves an older one for the caller to apply after
    // Accept.
    preview_.reset();
    const auto shaped = shape();
    // An error from shape is wrapped as a preview error so both failures take the single branch
    // below, which shows the message, draws current alone and disables Apply.
    const auto previewed =
        shaped ? previewer_(shaped.value()) : Result<editor::ShapePreview>(shaped.error());
    if (!previewed) {
        status->setText(messageFor(previewed.error(), language_));
        chart->setTables(current_, std::nullopt);
        applyButton->setEnabled(false);
        return;
    }
    const editor::TablePreview& table = previewed.value().table;
    status->setText(changesHeading(table.changes, language_));
    chart->setTables(table.before, table.after);
    // A preview that changes no level cannot be applied, though it stays stored as preview_.
    applyButton->setEnabled(!table.changes.none());
    preview_ = previewed.value();
}

// Acts only when the list holds no level change, replacing the count heading with the caller's
// text, e.g. the compare's text for equal tables.
void ChangesDialog::setSameText(const QString& text) {
    if (changesList->count() == 0) {
        heading->setText(text);
    }
}

// The empty label and the table are swapped by setRows; Restore and Compare only emit signals, so
// the dialog stays open while its owner works.
HistoryDialog::HistoryDialog(const QString& fileName, Language language, QWidget* parent)
    : QDialog(parent)
    , language_(language) {
    const ToolTexts& texts = toolTexts(language);
    setWindowTitle(texts.historyTitle.arg(fileName));
    auto* layout = new QVBoxLayout(this);
    empty = new QLabel(texts.noVersions.arg(fileName), this);
    empty->hide();
    layout->addWidget(empty);
    versions = new QTableWidget(0, 5, this);
    versions->setHorizontalHeaderLabels({texts.versionColumn, texts.timeColumn, texts.sizeColumn,
                                         texts.levelMaxColumn, texts.changesColumn});
    versions->setAccessibleName(windowTitle());
    versions->setSelectionBehavior(QAbstractItemView::SelectRows);
    versions->setSelectionMode(QAbstractItemView::SingleSelection);
    versions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    versions->verticalHeader()->hide();
    versions->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(versions);
    auto* buttons = new QDialogButtonBox(this);
    restoreButton = buttons->addButton(texts.restore, QDialogButtonBox::ActionRole);
    compareButton = buttons->addButton(texts.compare, QDialogButtonBox::ActionRole);
    closeButton = buttons->addButton(texts.close, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // With no selected version nothing is emitted.
    connect(restoreButton, &QPushButton::clicked, this, [this] {
        if (const auto version = selectedVersion()) {
            emit restoreAsked(*version);
        }
    });
    connect(compareButton, &QPushButton::clicked, this, [this] {
        if (const auto version = selectedVersion()) {
            emit compareAsked(*version);
        }
    });
    layout->addWidget(buttons);
    resize(720, 420);
}

// The table and numbers_ are rebuilt together, so table row i shows rows[i] and numbers_[i] holds
// its serial, which selectedVersion depends on.
void HistoryDialog::setRows(const std::vector<editor::HistoryRow>& rows) {
    versions->setRowCount(static_cast<int>(rows.size()));
    numbers_.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const editor::HistoryRow& row = rows[i];
        numbers_.push_back(row.version.serial);
        // kept is read as seconds since the epoch and shown in UTC in ISO 8601 form.
        const QString kept =
            QDateTime::fromSecsSinceEpoch(row.version.kept, Qt::UTC).toString(Qt::ISODate);
        const QStringList cells{QString::number(row.version.serial), kept,
                                QString::number(row.version.size),
                                row.levelMax ? QString::number(*row.levelMax) : QStringLiteral("-"),
                                changeCountText(row.nextChange, language_)};
        for (int column = 0; column < cells.size(); ++column) {
            versions->setItem(static_cast<int>(i), column, new QTableWidgetItem(cells[column]));
        }
    }
    versions->resizeColumnsToContents();
    const bool any = !rows.empty();
    empty->setVisible(!any);
    versions->setVisible(any);
    restoreButton->setEnabled(any);
    compareButton->setEnabled(any);
    if (any) {
        // The last row given is selected so Restore and Compare work without a click; with no rows
        // focus goes to Close instead.
        versions->selectRow(static_cast<int>(rows.size()) - 1);
        versions->setFocus();
    } else {
        closeButton->setFocus();
    }
}

// Both checks are needed: currentRow can point at a row that is not selected, and numbers_ bounds
// the index into the serials.
std::optional<std::uint64_t> HistoryDialog::selectedVersion() const {
    const int row = versions->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= numbers_.size() ||
        versions->selectionModel()->selectedRows().isEmpty()) {
        return std::nullopt;
    }
    return numbers_[static_cast<std::size_t>(row)];
}

std::unique_ptr<QFileDialog> csvFileDialog(FileUse use, const QString& title, const QString& folder,
                                           Language language, QWidget* parent) {
    auto dialog =
        std::make_unique<QFileDialog>(parent, title, folder, toolTexts(language).csvFilter);
    // Qt's own dialog is forced, so the child line edit named fileNameEdit looked up below exists.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (use == FileUse::Open) {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // A name typed without a suffix gets one, e.g. levels becomes levels.csv.
        dialog->setDefaultSuffix(QStringLiteral("csv"));
        // A table is never written over: the export refuses one, and a
        // file it would replace is asked about first.
    }
    // When the name box is found it takes the focus so a name can be typed at once; otherwise the
    // dialog keeps its own focus.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->setFocus();
    }
    return dialog;
}

} // namespace lxe::app
