#include "form1.h"

#include "configlocation.h"
#include "configreader.h"
#include "expdatfile.h"
#include "leveleditor.h"
#include "messages.h"
#include "serverfolder.h"
#include "version.h"
#include "windowpicture.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

namespace lxe::app {

namespace {

// Design sizes are whole pixels (15 twips each).
constexpr int kClientWidth = 470;
constexpr int kClientHeight = 352;
constexpr QPoint kPanelPosition{0, 17};
constexpr int kEnterKey = 13;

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

std::string toStd(const QString& text) {
    return text.toStdString();
}

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

template <typename Widget>
Widget* place(Widget* widget, const char* name, QRect geometry, int tabIndex) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    widget->setProperty("TabIndex", tabIndex);
    return widget;
}

} // namespace

Form1::Form1(QString programFolder, QWidget* parent)
    : PicturePanel(parent)
    , programFolder_(std::move(programFolder))
    , session_(localeDecimalSeparator()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Norvane - Server Editor"));
    setFixedSize(kClientWidth, kClientHeight);
    setPicture(windowPicture());
    setFont(designFont(8.25, false));
    createControls();
}

void Form1::setReporter(Reporter reporter) {
    reporter_ = std::move(reporter);
}

void Form1::report(const QString& message) {
    if (reporter_) {
        reporter_(message);
    } else {
        QMessageBox::warning(this, windowTitle(), message);
    }
}

void Form1::createControls() {
    // Labels acting as a menu bar, and the panel's labels: transparent,
    // centred, in the highlighted-text colour.
    const auto styleLabel = [this](QLabel* label, const QFont& font) {
        label->setAlignment(Qt::AlignCenter);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
        label->setPalette(palette);
        label->setAutoFillBackground(false);
    };
    const QFont bold = designFont(8.25, true);

    for (int i = 0; i < 2; ++i) {
        auto* label = new ClickableLabel(this);
        place(label, "Label5", QRect(i == 0 ? 0 : 71, 2, 70, 13), 15 + i);
        label->setProperty("Index", i);
        styleLabel(label, bold);
        connect(label, &ClickableLabel::clicked, this,
                [this, i] { Label5_Click(static_cast<std::int16_t>(i)); });
        Label5[i] = label;
    }
    Label5[0]->setText(QStringLiteral("Edition"));
    Label5[1]->setText(QStringLiteral("Outils"));

    Picture1 = place(new PicturePanel(this), "Picture1", QRect(kPanelPosition, QSize(470, 335)), 0);
    // The window's picture from where the panel sits, so that the shown panel has no seam.
    Picture1->setPicture(windowPicture(kPanelPosition.y()));
    Picture1->hide();

    List1 = place(new QListWidget(Picture1), "List1", QRect(71, 8, 217, 264), 6);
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
    Text3->installEventFilter(this);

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

    // The keyboard moves through the controls that take focus in tab-index order.
    const std::array<QWidget*, 10> focusOrder{Text1,    Command2[0], Command2[1], List1,
                                              Text2,    Command2[3], Command2[2], Text3,
                                              Command3, Command4};
    for (std::size_t i = 1; i < focusOrder.size(); ++i) {
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
    }
}

void Form1::createMenus() {
    if (Edit.made()) {
        return;
    }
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

    auto* tools = new QMenu(QStringLiteral("Outils"), this);
    tools->setObjectName(QStringLiteral("Tools"));
    QAction* editLvlXp = tools->addAction(QStringLiteral("Level et XP"));
    editLvlXp->setObjectName(QStringLiteral("Edit_LvlXP"));

    // Only the left button runs a menu item.
    for (QMenu* menu : {edit, lng, tools}) {
        menu->installEventFilter(this);
    }

    connect(lngFr, &QAction::triggered, this, [this] { LngFr_Click(); });
    connect(lngEnu, &QAction::triggered, this, [this] { LngEnu_Click(); });
    connect(editLvlXp, &QAction::triggered, this, [this] { Edit_LvlXP_Click(); });

    Edit.set(edit);
    Lng.set(lng);
    LngFr.set(lngFr);
    LngEnu.set(lngEnu);
    Quit.set(quit);
    Tools.set(tools);
    Edit_LvlXP.set(editLvlXp);
    if (languageTexts_ != nullptr) {
        applyMenuLanguage(*languageTexts_);
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (saving_) {
        // Input that arrives while a Save runs is dropped, never replayed after it.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
            return true;
        default:
            break;
        }
    }
    if (qobject_cast<QMenu*>(watched) &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick)) {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
            return true; // another button neither runs an item nor closes the menu
        }
    }
    if (watched == Text3 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Text3_KeyPress(kEnterKey);
        } else if (!key->text().isEmpty()) {
            Text3_KeyPress(static_cast<std::int16_t>(key->text().at(0).unicode()));
        }
    }
    // The key still reaches the box as it would without the handler.
    return PicturePanel::eventFilter(watched, event);
}

void Form1::Form_Load() {
    setWindowTitle(versionedCaption(QString::fromLatin1(kStartupCaptionPrefix), kVersion));
    readConfiguration();
}

void Form1::readConfiguration() {
    const config::Configuration found = config::loadConfiguration(
        toStd(programFolder_), qEnvironmentVariable("XDG_CONFIG_HOME").toStdString(),
        qEnvironmentVariable("HOME").toStdString());
    if (found.readError) {
        report(configUnreadableMessage(found, language()));
        return;
    }
    for (const config::Action& action : found.result.actions) {
        if (const auto* keep = std::get_if<config::SetHistoryKeep>(&action)) {
            historyKeep_ = keep->versions;
        } else if (const auto* setPath = std::get_if<config::SetServerPath>(&action)) {
            ServerPath = setPath->path;
        } else if (std::get<config::ApplyLanguage>(action).language == config::Language::English) {
            LngEnu_Click();
        } else {
            LngFr_Click();
        }
    }
    // Said once the whole file is read, in the language it left the window in.
    if (!found.result.warnings.empty()) {
        report(configWarningsMessage(found.path, found.result.warnings, language()));
    }
}

void Form1::Label5_Click(std::int16_t index) {
    if (index == 0) {
        Edit->exec(QCursor::pos());
    } else if (index == 1) {
        Tools->exec(QCursor::pos());
    }
}

void Form1::Edit_LvlXP_Click() {
    Command3_Click();
}

void Form1::applyLanguage(const LanguageTexts& texts) {
    setWindowTitle(versionedCaption(texts.windowCaptionPrefix, kVersion));
    Label1->setText(texts.label1);
    Label4->setText(texts.label4);
    Label2->setText(texts.label2);
    Label3->setText(texts.label3);
    Command3->setText(texts.command3);
    Command4->setText(texts.command4);
    Label5[1]->setText(texts.label5Tools);
    Command2[2]->setToolTip(texts.multiplierWarning);
    Command2[3]->setToolTip(Command2[2]->toolTip());
    Text2->setToolTip(Command2[2]->toolTip());
    // Menus not made yet take these texts when they are.
    languageTexts_ = &texts;
    if (Tools.made()) {
        applyMenuLanguage(texts);
    }
}

void Form1::applyMenuLanguage(const LanguageTexts& texts) {
    Tools->setTitle(texts.toolsMenu);
    Edit_LvlXP->setText(texts.editLvlXp);
}

Language Form1::language() const {
    return Command4->text() == englishTexts().command4 ? Language::English : Language::French;
}

void Form1::refuse(const RefusalContext& context, const Error& error) {
    report(refusalMessage(context, error, language()));
}

void Form1::refuse(Refusal refusal, const Error& error) {
    report(refusalMessage(refusal, error, language()));
}

void Form1::LngFr_Click() {
    applyLanguage(frenchTexts());
}

void Form1::LngEnu_Click() {
    applyLanguage(englishTexts());
}

std::optional<LevelTable> Form1::levelTable() const {
    if (!session_.hasTable()) {
        return std::nullopt;
    }
    return session_.table();
}

void Form1::copyBoxesToSession() {
    session_.levelMaxText = toStd(Text1->text());
    session_.multiplierText = toStd(Text2->text());
    session_.experienceText = toStd(Text3->text());
}

void Form1::showSession(const editor::ListLines& lines) {
    Picture1->setVisible(true);
    Picture1->move(kPanelPosition);
    Picture1->raise();
    Text1->setText(fromStd(session_.levelMaxText));
    Text2->setText(fromStd(session_.multiplierText));
    showListLines(lines);
    // No number box keeps the keyboard focus, so a stray key cannot change one unseen.
    List1->setFocus(Qt::OtherFocusReason);
}

void Form1::Command3_Click() {
    // A server path written on Windows ("D:\GameServer") goes where Wine or WSL keeps the drive.
    config::DriveRoots roots;
    roots.winePrefix = qgetenv("WINEPREFIX").toStdString();
    roots.home = qgetenv("HOME").toStdString();
    const auto folder = config::hostServerPath(ServerPath, roots);
    if (!folder) {
        refuse(Refusal::Load, folder.error());
        return;
    }
    const auto lines = session_.reload(expdat::expDatPath(folder.value()));
    if (!lines) {
        // A file that cannot be loaded changes nothing: table, boxes, list and panel stay.
        refuse(Refusal::Load, lines.error());
        return;
    }
    showSession(lines.value());
}

void Form1::Command4_Click() {
    if (!session_.hasTable() || saving_) {
        return;
    }
    copyBoxesToSession();
    saving_ = true;
    qApp->installEventFilter(this);
    editor::SaveOptions options;
    options.historyKeep = historyKeep_;
    // The window repaints once the backup is made; clicks and keys that arrive meanwhile
    // reach the filter above and are dropped.
    options.afterBackup = [] { QCoreApplication::processEvents(); };
    const auto saved = session_.save(options);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(this);
    saving_ = false;
    if (!saved) {
        refuse(Refusal::Save, saved.error());
        return;
    }
    showSession(saved.value().lines);
}

void Form1::showListLines(const editor::ListLines& lines) {
    // Rebuilding is no selection by the operator: List1_Click must not run.
    const QSignalBlocker blocker(List1);
    List1->clear();
    QStringList items;
    items.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines) {
        items << fromStd(line);
    }
    List1->addItems(items);
}

bool Form1::DisplayLevel() {
    if (!session_.hasTable()) {
        return false;
    }
    copyBoxesToSession();
    const auto lines = session_.lines();
    if (!lines) {
        refuse(Refusal::Show, lines.error());
        return false;
    }
    showListLines(lines.value());
    return true;
}

void Form1::Command2_Click(std::int16_t index) {
    copyBoxesToSession();
    const auto stepped = session_.spin(index);
    if (!stepped) {
        // The value the click would have given, when its list could not be built.
        const bool multiplier = editor::spinBoxOf(index) == editor::SpinBox::Multiplier;
        const auto step =
            editor::spinStep(index, multiplier ? session_.multiplierText : session_.levelMaxText,
                             session_.decimalSeparator());
        const std::string attempted =
            step && step.value().newText ? *step.value().newText : std::string();
        refuse({Refusal::Spin, attempted, multiplier}, stepped.error());
        return;
    }
    if (!stepped.value()) {
        return;
    }
    Text1->setText(fromStd(session_.levelMaxText));
    Text2->setText(fromStd(session_.multiplierText));
    showListLines(*stepped.value());
}

int Form1::selectedListItem() const {
    const QList<QListWidgetItem*> selected = List1->selectedItems();
    return selected.isEmpty() ? -1 : List1->row(selected.first());
}

void Form1::List1_Click() {
    if (!session_.hasTable()) {
        return;
    }
    Text3->setText(fromStd(session_.select(selectedListItem())));
}

void Form1::Text3_KeyPress(std::int16_t keyAscii) {
    if (keyAscii != kEnterKey || !session_.hasTable()) {
        return;
    }
    copyBoxesToSession();
    const auto lines = session_.store(selectedListItem());
    if (!lines) {
        refuse({Refusal::Store, session_.experienceText}, lines.error());
        return;
    }
    showListLines(lines.value());
}

} // namespace lxe::app
