// Form1's construction: the window and every control of its layout, and its
// menus, which are made when first used.

#include "form1.h"
#include "formlayout.h"
#include "languagetexts.h"
#include "tooltexts.h"
#include "windowpicture.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace lxe::app {

namespace {

using formlayout::ControlDesign;

QFont designFont(const formlayout::Font& design) {
    // The design's face is no Linux font: kCaptionFace stands in for it.
    QFont font(QString::fromLatin1(kCaptionFace));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(design.pointSize);
    font.setBold(design.bold);
    return font;
}

char localeDecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80) {
        return static_cast<char>(point.at(0).unicode());
    }
    return '.';
}

QRect rectOf(const formlayout::Box& box) {
    return {box.left, box.top, box.width, box.height};
}

Qt::Alignment alignmentOf(formlayout::Alignment alignment) {
    return alignment == formlayout::Alignment::Centre ? Qt::AlignCenter
                                                      : Qt::AlignLeft | Qt::AlignVCenter;
}

// The widget named, placed and numbered as its design says; a control that
// is not a label takes a font of its own only where the design gives one.
template <typename Widget> Widget* place(Widget* widget, const ControlDesign& design) {
    widget->setObjectName(fromUtf8(design.name));
    widget->setGeometry(rectOf(design.box));
    widget->setProperty("TabIndex", design.tabIndex);
    if (design.index >= 0) {
        widget->setProperty("Index", design.index);
    }
    if (design.font != formlayout::kDefaultFont) {
        widget->setFont(designFont(design.font));
    }
    if (design.warns) {
        widget->setToolTip(fromUtf8(formlayout::kFrenchWords.multiplierWarning));
    }
    return widget;
}

// Labels acting as a menu bar, and the panel's labels: transparent, with
// their design's text, font and alignment, in the highlighted-text colour.
QLabel* placeLabel(QLabel* label, const ControlDesign& design) {
    place(label, design);
    label->setText(fromUtf8(design.designText));
    label->setAlignment(alignmentOf(design.alignment));
    label->setFont(designFont(design.font));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    label->setPalette(palette);
    label->setAutoFillBackground(false);
    return label;
}

QPushButton* placeButton(QWidget* panel, const ControlDesign& design) {
    return place(new QPushButton(fromUtf8(design.designText), panel), design);
}

QLineEdit* placeBox(QWidget* panel, const ControlDesign& design) {
    auto* box = place(new QLineEdit(fromUtf8(design.designText), panel), design);
    box->setAlignment(alignmentOf(design.alignment));
    return box;
}

// The widget placed for a control of the design, found by its name and index.
QWidget* placed(const QWidget& form, const ControlDesign& design) {
    for (QWidget* widget : form.findChildren<QWidget*>(fromUtf8(design.name))) {
        const QVariant index = widget->property("Index");
        if (index.isValid() ? index.toInt() == design.index : design.index < 0) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

Form1::Form1(QString programFolder, QWidget* parent, PanelTiming panelTiming)
    : PicturePanel(parent)
    , programFolder_(std::move(programFolder))
    , session_(localeDecimalSeparator()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(fromUtf8(formlayout::kDesignCaption));
    setFixedSize(formlayout::kClientWidth, formlayout::kClientHeight);
    setPicture(windowPicture());
    setFont(designFont(formlayout::kDefaultFont));
    createControls();
    // The panel is hidden until the first Reload: with AfterFirstFrame its
    // controls, their style, and the faces and text layout of its boxes and
    // buttons are made once the first frame is drawn (paintEvent), not
    // before it.
    if (panelTiming == PanelTiming::AtOnce) {
        createPanel();
    }
}

void Form1::paintEvent(QPaintEvent* event) {
    PicturePanel::paintEvent(event);
    if (Picture1 == nullptr && !panelQueued_) {
        panelQueued_ = true;
        QTimer::singleShot(0, this, [this] { ensurePanel(); });
    }
}

void Form1::ensurePanel() {
    if (Picture1 == nullptr) {
        createPanel();
    }
}

void Form1::createControls() {
    constexpr std::array<const ControlDesign*, 2> menuLabels{&formlayout::control("Label5", 0),
                                                             &formlayout::control("Label5", 1)};
    for (int i = 0; i < 2; ++i) {
        auto* label = new ClickableLabel(this);
        placeLabel(label, *menuLabels[static_cast<std::size_t>(i)]);
        connect(label, &ClickableLabel::clicked, this,
                [this, i] { Label5_Click(static_cast<std::int16_t>(i)); });
        connect(label, &ClickableLabel::activated, this,
                [this, i] { Label5_Activate(static_cast<std::int16_t>(i)); });
        Label5[i] = label;
    }
    // Keys into the labels' menus, as a desktop's menu bar has them.
    EditKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    EditAltKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_E), this);
    ToolsKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_O), this);
    ToolsAltKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_T), this);
    for (QShortcut* key : {EditKey, EditAltKey}) {
        connect(key, &QShortcut::activated, this, [this] { Label5_Activate(0); });
    }
    for (QShortcut* key : {ToolsKey, ToolsAltKey}) {
        connect(key, &QShortcut::activated, this, [this] { Label5_Activate(1); });
    }
    UndoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    RedoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), this);
    RedoShiftKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
    connect(UndoKey, &QShortcut::activated, this, [this] { Undo_Click(); });
    for (QShortcut* key : {RedoKey, RedoShiftKey}) {
        connect(key, &QShortcut::activated, this, [this] { Redo_Click(); });
    }
    applyAccessibleTexts(formlayout::kFrenchWords);
}

void Form1::createPanel() {
    const ControlDesign& panel = formlayout::control("Picture1");
    Picture1 = place(new PicturePanel(this), panel);
    // The window's picture from where the panel sits, so that the shown panel has no seam.
    Picture1->setPicture(windowPicture(panel.box.top));
    Picture1->hide();

    List1 = place(new LevelList(Picture1), formlayout::control("List1"));
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setSortingEnabled(false);
    // Every line is one line of text in one font: measuring one item for all
    // makes a 250-line rebuild about ten times faster.
    List1->setUniformItemSizes(true);
    connect(List1, &QListWidget::itemSelectionChanged, this, [this] {
        if (selectedListItem() >= 0) {
            List1_Click();
        }
    });

    Label2 = placeLabel(new QLabel(Picture1), formlayout::control("Label2"));
    Label3 = placeLabel(new QLabel(Picture1), formlayout::control("Label3"));
    Label4 = placeLabel(new QLabel(Picture1), formlayout::control("Label4"));
    Label1 = placeLabel(new QLabel(Picture1), formlayout::control("Label1"));

    constexpr std::array<const ControlDesign*, 4> spins{
        &formlayout::control("Command2", 0), &formlayout::control("Command2", 1),
        &formlayout::control("Command2", 2), &formlayout::control("Command2", 3)};
    for (int i = 0; i < 4; ++i) {
        QPushButton* button = placeButton(Picture1, *spins[static_cast<std::size_t>(i)]);
        connect(button, &QPushButton::clicked, this,
                [this, i] { Command2_Click(static_cast<std::int16_t>(i)); });
        Command2[static_cast<std::size_t>(i)] = button;
    }

    Text1 = placeBox(Picture1, formlayout::control("Text1"));
    Text2 = placeBox(Picture1, formlayout::control("Text2"));
    Text3 = placeBox(Picture1, formlayout::control("Text3"));
    // Keys into the boxes pass the window first: see eventFilter.
    for (QLineEdit* box : {Text1, Text2, Text3}) {
        box->installEventFilter(this);
    }
    for (QLineEdit* box : {Text1, Text2}) {
        connect(box, &QLineEdit::textChanged, this, [this] { describeSpinValues(); });
    }
    // Each caption names its box for a screen reader.
    Label2->setBuddy(Text1);
    Label3->setBuddy(Text2);
    Label4->setBuddy(Text3);

    Command3 = placeButton(Picture1, formlayout::control("Command3"));
    Command4 = placeButton(Picture1, formlayout::control("Command4"));
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });

    // A focus ring that shows on the buttons and boxes; a style set on a
    // widget is not passed to its children, so each takes it.
    auto* ringStyle = new FocusRingStyle;
    ringStyle->setParent(Picture1);
    for (QWidget* control :
         std::initializer_list<QWidget*>{Text1, Text2, Text3, Command2[0], Command2[1], Command2[2],
                                         Command2[3], Command3, Command4}) {
        control->setStyle(ringStyle);
    }

    // The keyboard moves through the controls that take focus in tab-index order.
    for (std::size_t i = 1; i < formlayout::kFocusOrder.size(); ++i) {
        setTabOrder(placed(*this, *formlayout::kFocusOrder[i - 1]),
                    placed(*this, *formlayout::kFocusOrder[i]));
    }
    // The texts of the last language switch, else the design's (French).
    const LanguageWords& texts =
        languageTexts_ != nullptr ? *languageTexts_ : formlayout::kFrenchWords;
    if (languageTexts_ != nullptr) {
        applyPanelTexts(texts);
    }
    applyAccessibleTexts(texts);
}

void Form1::applyAccessibleTexts(const LanguageWords& texts) {
    Label5[0]->setAccessibleDescription(fromUtf8(texts.editLabelDescription));
    Label5[1]->setAccessibleDescription(fromUtf8(texts.toolsLabelDescription));
    if (Picture1 == nullptr) {
        return;
    }
    Picture1->setAccessibleName(fromUtf8(texts.panelName));
    List1->setAccessibleName(fromUtf8(texts.listName));
    List1->setAccessibleDescription(fromUtf8(texts.listDescription));
    Text1->setAccessibleDescription(fromUtf8(texts.levelMaxDescription));
    Text2->setAccessibleDescription(fromUtf8(texts.multiplierDescription));
    Text3->setAccessibleDescription(fromUtf8(texts.experienceDescription));
    const std::array spinNames{texts.levelMaxLower, texts.levelMaxRaise, texts.multiplierRaise,
                               texts.multiplierLower};
    for (std::size_t i = 0; i < spinNames.size(); ++i) {
        Command2[i]->setAccessibleName(fromUtf8(spinNames[i]));
    }
    Command3->setAccessibleDescription(fromUtf8(texts.reloadDescription));
    Command4->setAccessibleDescription(fromUtf8(texts.saveDescription));
    describeSpinValues();
}

void Form1::createMenus() {
    if (Edit.made()) {
        return;
    }
    // Every menu item works on the panel.
    ensurePanel();
    auto* edit = new QMenu(fromUtf8(formlayout::menuCaption("Edit")), this);
    edit->setObjectName(QStringLiteral("Edit"));
    QMenu* lng = edit->addMenu(fromUtf8(formlayout::menuCaption("Lng")));
    lng->setObjectName(QStringLiteral("Lng"));
    QAction* lngFr = lng->addAction(fromUtf8(formlayout::menuCaption("LngFr")));
    lngFr->setObjectName(QStringLiteral("LngFr"));
    QAction* lngEnu = lng->addAction(fromUtf8(formlayout::menuCaption("LngEnu")));
    lngEnu->setObjectName(QStringLiteral("LngEnu"));
    // "Bye..." has no action bound to it: choosing it only closes the menu.
    QAction* quit = edit->addAction(fromUtf8(formlayout::menuCaption("Quit")));
    quit->setObjectName(QStringLiteral("Quit"));
    // The window's design's items first, as they were; then undo and redo,
    // whose keys the window's shortcuts carry (shown here, run there).
    edit->addSeparator();
    QAction* undo = edit->addAction(fromUtf8(formlayout::kFrenchWords.undo));
    undo->setObjectName(QStringLiteral("UndoItem"));
    undo->setShortcut(UndoKey->key());
    QAction* redo = edit->addAction(fromUtf8(formlayout::kFrenchWords.redo));
    redo->setObjectName(QStringLiteral("RedoItem"));
    redo->setShortcuts({RedoKey->key(), RedoShiftKey->key()});
    for (QAction* item : {undo, redo}) {
        item->setShortcutContext(Qt::WidgetShortcut);
    }
    connect(edit, &QMenu::aboutToShow, this, [this, undo, redo] {
        undo->setEnabled(session_.canUndo());
        redo->setEnabled(session_.canRedo());
    });

    auto* tools = new QMenu(fromUtf8(formlayout::menuCaption("Tools")), this);
    tools->setObjectName(QStringLiteral("Tools"));
    QAction* editLvlXp = tools->addAction(fromUtf8(formlayout::menuCaption("Edit_LvlXP")));
    editLvlXp->setObjectName(QStringLiteral("Edit_LvlXP"));
    // The design's item first, as it was; then the tools, which need a table.
    tools->addSeparator();
    const ToolTexts& words = toolTexts(Language::French);
    QAction* history = tools->addAction(words.historyItem);
    history->setObjectName(QStringLiteral("HistoryItem"));
    QAction* importCsv = tools->addAction(words.importItem);
    importCsv->setObjectName(QStringLiteral("ImportCsvItem"));
    QAction* exportCsv = tools->addAction(words.exportItem);
    exportCsv->setObjectName(QStringLiteral("ExportCsvItem"));
    QAction* shape = tools->addAction(words.shapeItem);
    shape->setObjectName(QStringLiteral("ShapeItem"));
    connect(tools, &QMenu::aboutToShow, this, [this, history, importCsv, exportCsv, shape] {
        for (QAction* item : {history, importCsv, exportCsv, shape}) {
            item->setEnabled(session_.hasTable());
        }
    });
    connect(history, &QAction::triggered, this, [this] { History_Click(); });
    connect(importCsv, &QAction::triggered, this, [this] { ImportCsv_Click(); });
    connect(exportCsv, &QAction::triggered, this, [this] { ExportCsv_Click(); });
    connect(shape, &QAction::triggered, this, [this] { ShapeCurve_Click(); });

    // Only the left button runs a menu item.
    for (QMenu* menu : {edit, lng, tools}) {
        menu->installEventFilter(this);
    }

    connect(lngFr, &QAction::triggered, this, [this] { LngFr_Click(); });
    connect(lngEnu, &QAction::triggered, this, [this] { LngEnu_Click(); });
    connect(editLvlXp, &QAction::triggered, this, [this] { Edit_LvlXP_Click(); });
    connect(undo, &QAction::triggered, this, [this] { Undo_Click(); });
    connect(redo, &QAction::triggered, this, [this] { Redo_Click(); });

    Edit.set(edit);
    Lng.set(lng);
    LngFr.set(lngFr);
    LngEnu.set(lngEnu);
    Quit.set(quit);
    Tools.set(tools);
    Edit_LvlXP.set(editLvlXp);
    UndoItem.set(undo);
    RedoItem.set(redo);
    HistoryItem.set(history);
    ImportCsvItem.set(importCsv);
    ExportCsvItem.set(exportCsv);
    ShapeItem.set(shape);
    if (languageTexts_ != nullptr) {
        applyMenuLanguage(*languageTexts_);
    }
}

} // namespace lxe::app
