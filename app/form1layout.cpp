// Form1's construction: the window and every control of its layout, and its
// menus, which are made when first used.

#include "form1.h"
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

// Design sizes are whole pixels (15 twips each).
constexpr int kClientWidth = 470;
constexpr int kClientHeight = 352;

QFont designFont(double pointSize, bool bold) {
    QFont font(QString::fromLatin1(kCaptionFace));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

char localeDecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80) {
        return static_cast<char>(point.at(0).unicode());
    }
    return '.';
}

template <typename Widget>
Widget* place(Widget* widget, const char* name, QRect geometry, int tabIndex) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    widget->setProperty("TabIndex", tabIndex);
    return widget;
}

// Labels acting as a menu bar, and the panel's labels: transparent, centred,
// in the highlighted-text colour.
void styleLabel(QLabel* label, const QFont& font) {
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    label->setPalette(palette);
    label->setAutoFillBackground(false);
}

} // namespace

Form1::Form1(QString programFolder, QWidget* parent, PanelTiming panelTiming)
    : PicturePanel(parent)
    , programFolder_(std::move(programFolder))
    , session_(localeDecimalSeparator()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Norvane - Server Editor"));
    setFixedSize(kClientWidth, kClientHeight);
    setPicture(windowPicture());
    setFont(designFont(8.25, false));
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
    const QFont bold = designFont(8.25, true);

    for (int i = 0; i < 2; ++i) {
        auto* label = new ClickableLabel(this);
        place(label, "Label5", QRect(i == 0 ? 0 : 71, 2, 70, 13), 15 + i);
        label->setProperty("Index", i);
        styleLabel(label, bold);
        connect(label, &ClickableLabel::clicked, this,
                [this, i] { Label5_Click(static_cast<std::int16_t>(i)); });
        connect(label, &ClickableLabel::activated, this,
                [this, i] { Label5_Activate(static_cast<std::int16_t>(i)); });
        Label5[i] = label;
    }
    Label5[0]->setText(QStringLiteral("Edition"));
    Label5[1]->setText(QStringLiteral("Outils"));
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
    applyAccessibleTexts(frenchTexts());
}

void Form1::createPanel() {
    const QFont bold = designFont(8.25, true);
    Picture1 = place(new PicturePanel(this), "Picture1", QRect(kPanelPosition, QSize(470, 335)), 0);
    // The window's picture from where the panel sits, so that the shown panel has no seam.
    Picture1->setPicture(windowPicture(kPanelPosition.y()));
    Picture1->hide();

    List1 = place(new LevelList(Picture1), "List1", QRect(71, 8, 217, 264), 6);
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

    Label2 = place(new QLabel(QStringLiteral("Niveau Max."), Picture1), "Label2",
                   QRect(297, 10, 106, 13), 5);
    Label3 = place(new QLabel(QStringLiteral("Indice Multiplicateur"), Picture1), "Label3",
                   QRect(298, 62, 103, 13), 7);
    Label4 = place(new QLabel(QStringLiteral("Niveau d'XP"), Picture1), "Label4",
                   QRect(75, 279, 71, 13), 12);
    Label1 = place(new QLabel(QStringLiteral("Level et XP Editeur"), Picture1), "Label1",
                   QRect(5, 306, 460, 24), 1);
    for (QLabel* label : {Label2, Label3, Label4}) {
        styleLabel(label, font());
    }
    styleLabel(Label1, designFont(13.5, true));

    struct SpinPlace {
        const char* caption;
        QRect geometry;
        int tabIndex;
    };
    constexpr std::array<SpinPlace, 4> spins{{
        {"<", {297, 27, 33, 20}, 3},
        {">", {370, 27, 33, 20}, 4},
        {">", {370, 80, 33, 20}, 10},
        {"<", {297, 80, 33, 20}, 9},
    }};
    for (int i = 0; i < 4; ++i) {
        auto* button = place(new QPushButton(QString::fromLatin1(spins[i].caption), Picture1),
                             "Command2", spins[i].geometry, spins[i].tabIndex);
        button->setProperty("Index", i);
        button->setFont(bold);
        connect(button, &QPushButton::clicked, this,
                [this, i] { Command2_Click(static_cast<std::int16_t>(i)); });
        Command2[i] = button;
    }

    Text1 =
        place(new QLineEdit(QStringLiteral("50"), Picture1), "Text1", QRect(330, 27, 40, 20), 2);
    Text2 = place(new QLineEdit(QStringLiteral("1"), Picture1), "Text2", QRect(330, 80, 40, 20), 8);
    Text3 = place(new QLineEdit(Picture1), "Text3", QRect(151, 276, 137, 19), 11);
    Text1->setAlignment(Qt::AlignCenter);
    Text2->setAlignment(Qt::AlignCenter);
    Text3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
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

    const QString warning = frenchTexts().multiplierWarning;
    Command2[2]->setToolTip(warning);
    Command2[3]->setToolTip(warning);
    Text2->setToolTip(warning);

    Command3 = place(new QPushButton(QStringLiteral("Recharger"), Picture1), "Command3",
                     QRect(305, 123, 91, 19), 13);
    Command4 = place(new QPushButton(QStringLiteral("Sauvegarder"), Picture1), "Command4",
                     QRect(305, 153, 91, 19), 14);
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
    const std::array<QWidget*, 10> focusOrder{Text1,    Command2[0], Command2[1], List1,
                                              Text2,    Command2[3], Command2[2], Text3,
                                              Command3, Command4};
    for (std::size_t i = 1; i < focusOrder.size(); ++i) {
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
    }
    // The texts of the last language switch, else the design's (French).
    const LanguageTexts& texts = languageTexts_ != nullptr ? *languageTexts_ : frenchTexts();
    if (languageTexts_ != nullptr) {
        applyPanelTexts(texts);
    }
    applyAccessibleTexts(texts);
}

void Form1::applyAccessibleTexts(const LanguageTexts& texts) {
    Label5[0]->setAccessibleDescription(texts.editLabelDescription);
    Label5[1]->setAccessibleDescription(texts.toolsLabelDescription);
    if (Picture1 == nullptr) {
        return;
    }
    Picture1->setAccessibleName(texts.panelName);
    List1->setAccessibleName(texts.listName);
    List1->setAccessibleDescription(texts.listDescription);
    Text1->setAccessibleDescription(texts.levelMaxDescription);
    Text2->setAccessibleDescription(texts.multiplierDescription);
    Text3->setAccessibleDescription(texts.experienceDescription);
    const std::array<const QString*, 4> spinNames{&texts.levelMaxLower, &texts.levelMaxRaise,
                                                  &texts.multiplierRaise, &texts.multiplierLower};
    for (std::size_t i = 0; i < spinNames.size(); ++i) {
        Command2[i]->setAccessibleName(*spinNames[i]);
    }
    Command3->setAccessibleDescription(texts.reloadDescription);
    Command4->setAccessibleDescription(texts.saveDescription);
    describeSpinValues();
}

void Form1::createMenus() {
    if (Edit.made()) {
        return;
    }
    // Every menu item works on the panel.
    ensurePanel();
    auto* edit = new QMenu(QStringLiteral("Edition"), this);
    edit->setObjectName(QStringLiteral("Edit"));
    QMenu* lng = edit->addMenu(QStringLiteral("Langue"));
    lng->setObjectName(QStringLiteral("Lng"));
    QAction* lngFr = lng->addAction(QStringLiteral("Français"));
    lngFr->setObjectName(QStringLiteral("LngFr"));
    QAction* lngEnu = lng->addAction(QStringLiteral("English"));
    lngEnu->setObjectName(QStringLiteral("LngEnu"));
    // "Bye..." has no action bound to it: choosing it only closes the menu.
    QAction* quit = edit->addAction(QStringLiteral("Bye..."));
    quit->setObjectName(QStringLiteral("Quit"));
    // The window's design's items first, as they were; then undo and redo,
    // whose keys the window's shortcuts carry (shown here, run there).
    edit->addSeparator();
    QAction* undo = edit->addAction(frenchTexts().undo);
    undo->setObjectName(QStringLiteral("UndoItem"));
    undo->setShortcut(UndoKey->key());
    QAction* redo = edit->addAction(frenchTexts().redo);
    redo->setObjectName(QStringLiteral("RedoItem"));
    redo->setShortcuts({RedoKey->key(), RedoShiftKey->key()});
    for (QAction* item : {undo, redo}) {
        item->setShortcutContext(Qt::WidgetShortcut);
    }
    connect(edit, &QMenu::aboutToShow, this, [this, undo, redo] {
        undo->setEnabled(session_.canUndo());
        redo->setEnabled(session_.canRedo());
    });

    auto* tools = new QMenu(QStringLiteral("Outils"), this);
    tools->setObjectName(QStringLiteral("Tools"));
    QAction* editLvlXp = tools->addAction(QStringLiteral("Level et XP"));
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
