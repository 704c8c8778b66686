/*
 * Runs the main window: it loads a level table from the server's experience file into session_,
 * shows it in List1, and edits it through the number boxes, step buttons, Enter in Text3, undo,
 * redo and Save. Each change goes through session_, and the window is rebuilt from what comes
 * back; the current row is kept with keepCurrentRow. Refusals pass through refuse, then report, to
 * a reporter hook or a centred warning box, queued until the window shows. During a Save,
 * runSaving installs the window as an application-wide event filter, so eventFilter drops input
 * and turns Escape into giving up a lock wait shown on SaveLine. Closing with unsaved edits asks
 * whether to save first.
 */
#include "form1.h"

#include "configlocation.h"
#include "configreader.h"
#include "expdatfile.h"
#include "formlayout.h"
#include "leveleditor.h"
#include "messages.h"
#include "numbertext.h"
#include "serverfolder.h"
#include "tooltexts.h"
#include "version.h"
#include "windowpicture.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <algorithm>

namespace lxe::app {

namespace {

// Text3_KeyPress acts only on this code; eventFilter passes it for both Return and Enter.
constexpr int kEnterKey = 13;

std::string toStd(const QString& text) {
    return text.toStdString();
}

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// Sets only the refusal, the attempted text and whether the multiplier box was refused; refuse
// adds the separator and the working folder.
RefusalContext refusalWith(Refusal refusal, std::string attempted, bool multiplier = false) {
    RefusalContext context;
    context.refusal = refusal;
    context.attempted = std::move(attempted);
    context.multiplier = multiplier;
    return context;
}

// Centres the box on the window's frame and then clamps it onto the screen's available area. For
// example, a 300-pixel box over a window whose centre is at x=100 would start at x=-50 and is
// moved to x=0. The std::max keeps clamp's low bound no greater than its high bound when the box
// is wider than the screen.
void centreOver(QWidget* box, const QWidget* window) {
    const QRect area = window->frameGeometry();
    const QSize size = box->frameGeometry().size();
    QPoint topLeft = area.center() - QPoint(size.width() / 2, size.height() / 2);
    if (const QScreen* shownOn = window->screen()) {
        // Wholly on the screen, even when the window is partly off it.
        const QRect screenArea = shownOn->availableGeometry();
        topLeft.setX(
            std::clamp(topLeft.x(), screenArea.left(),
                       std::max(screenArea.left(), screenArea.right() + 1 - size.width())));
        topLeft.setY(
            std::clamp(topLeft.y(), screenArea.top(),
                       std::max(screenArea.top(), screenArea.bottom() + 1 - size.height())));
    }
    box->move(topLeft);
}

// A warning box that opens centred over the window once it knows its size,
// which QMessageBox works out as it is shown.
class CentredMessageBox : public QMessageBox {
public:
    CentredMessageBox(QMessageBox::Icon icon, const QString& title, const QString& message,
                      QMessageBox::StandardButtons buttons, QWidget* window)
        : QMessageBox(icon, title, message, buttons, window) {
        // Plain text, so characters in paths and values are never read as markup.
        setTextFormat(Qt::PlainText);
    }

protected:
    // Centred only after QMessageBox::showEvent, once the box has worked out its own size.
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        centreOver(this, parentWidget());
    }
};

} // namespace

// While one is set, report passes every message to it and no box opens.
void Form1::setReporter(Reporter reporter) {
    reporter_ = std::move(reporter);
}

void Form1::setCloseAsker(CloseAsker asker) {
    closeAsker_ = std::move(asker);
}

// Tried in order: the reporter hook, then the queue while the window is hidden, then a modal
// warning box.
void Form1::report(const QString& message) {
    if (reporter_) {
        reporter_(message);
        return;
    }
    if (!isVisible()) {
        // Said over the window once it is shown, not at the screen's corner.
        pendingMessages_ << message;
        return;
    }
    CentredMessageBox box(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
    box.exec();
}

// The queued messages open from the event loop after the window has been shown. The list is
// emptied before any box opens, so each queued message is reported once.
void Form1::showEvent(QShowEvent* event) {
    PicturePanel::showEvent(event);
    if (!pendingMessages_.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            const QStringList messages = std::exchange(pendingMessages_, {});
            for (const QString& message : messages) {
                report(message);
            }
        });
    }
}

// A menu shown after a keyboard activation gets its first item active. The start is reset at once,
// so only the first menu shown afterwards is affected.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(watched);
            menu != nullptr && menuStart_ == MenuStart::FirstItem) {
            menuStart_ = MenuStart::NoItem;
            if (!menu->actions().isEmpty()) {
                menu->setActiveAction(menu->actions().first());
            }
        }
    }
    if (saving_) {
        // Input that arrives while a Save runs is dropped, never replayed after it;
        // Escape gives up waiting for another save's lock.
        switch (event->type()) {
        case QEvent::KeyPress:
            // Every key press is dropped during a Save. Escape only counts while the lock wait is
            // on, and keepWaitingForLock then returns false.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && waitingForLock_) {
                waitGivenUp_ = true;
            }
            return true;
        case QEvent::Close:
            if (watched == this) {
                event->ignore(); // the window stays until its Save has ended
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
            return true;
        default:
            break;
        }
    }
    // Right and middle clicks inside a menu are swallowed.
    if (qobject_cast<QMenu*>(watched) &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick)) {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
            return true; // another button neither runs an item nor closes the menu
        }
    }
    if ((watched == Text1 || watched == Text2 || watched == Text3) &&
        event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Alt with a letter is a menu key, never typing: one that opens no
        // menu is dropped rather than put into the box. Ctrl+Alt is AltGr
        // on Windows and types.
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        if (modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier) &&
            !key->text().isEmpty()) {
            return true;
        }
    }
    // Enter is mapped to kEnterKey, and any other key passes its first UTF-16 unit, which
    // Text3_KeyPress ignores. The event is not consumed here.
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

// Configuration is read after the window is placed. Any messages it raises are queued by report
// until the window is shown, and then open over it.
void Form1::Form_Load() {
    setWindowTitle(versionedCaption(fromUtf8(formlayout::kStartupCaptionPrefix), kVersion));
    // In the middle of the screen, where its messages open over it, rather
    // than wherever the window system would put it after they have opened.
    if (!testAttribute(Qt::WA_Moved)) {
        if (const QScreen* shownOn = screen()) {
            move(shownOn->availableGeometry().center() - QPoint(width() / 2, height() / 2));
        }
    }
    readConfiguration();
}

// Looks for the file from the program folder, XDG_CONFIG_HOME and HOME. An unreadable file is
// reported and nothing in it is applied. Actions apply in file order, so a later setting of the
// same kind wins; any language other than English gives French.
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

// A mouse click opens the menu at the cursor with no item active.
void Form1::Label5_Click(std::int16_t index) {
    popUpMenu(index, QCursor::pos(), MenuStart::NoItem);
}

// A keyboard or screen-reader activation opens the menu below the label's bottom-left corner, with
// its first item active. Indices other than 0 and 1 do nothing.
void Form1::Label5_Activate(std::int16_t index) {
    if (index == 0 || index == 1) {
        const ClickableLabel* label = Label5[static_cast<std::size_t>(index)];
        popUpMenu(index, label->mapToGlobal(QPoint(0, label->height())), MenuStart::FirstItem);
    }
}

// Nothing opens during a Save. get() makes the menu on first use, and exec blocks until the menu
// closes, after which the start is reset.
void Form1::popUpMenu(std::int16_t index, const QPoint& position, MenuStart start) {
    if (saving_ || (index != 0 && index != 1)) {
        return;
    }
    QMenu* menu = index == 0 ? Edit.get() : Tools.get();
    // Read when the menu shows (eventFilter).
    menuStart_ = start;
    menu->exec(position);
    menuStart_ = MenuStart::NoItem;
}

// The menu item does the same as the load button: it reloads the file.
void Form1::Edit_LvlXP_Click() {
    Command3_Click();
}

// The title and the Tools label always change. The panel and menus change only if they already
// exist, since applying menu texts through Tools would otherwise make the menus. languageTexts_ is
// set first because language(), used below, reads it.
void Form1::applyLanguage(const LanguageWords& texts) {
    setWindowTitle(versionedCaption(fromUtf8(texts.windowCaptionPrefix), kVersion));
    Label5[1]->setText(fromUtf8(texts.label5Tools));
    // Menus and a panel not made yet take these texts when they are.
    languageTexts_ = &texts;
    applyAccessibleTexts(texts);
    if (Picture1 != nullptr) {
        applyPanelTexts(texts);
    }
    if (Tools.made()) {
        applyMenuLanguage(texts);
    }
}

// Command2[2], Command2[3] and Text2 share the multiplier warning as their tool tip. A visible
// save line is said again in the new language, as the lock-wait alert or as the save news. Rows
// are renamed and the button descriptions rebuilt.
void Form1::applyPanelTexts(const LanguageWords& texts) {
    Label1->setText(fromUtf8(texts.label1));
    Label4->setText(fromUtf8(texts.label4));
    Label2->setText(fromUtf8(texts.label2));
    Label3->setText(fromUtf8(texts.label3));
    Command3->setText(fromUtf8(texts.command3));
    Command4->setText(fromUtf8(texts.command4));
    Command2[2]->setToolTip(fromUtf8(texts.multiplierWarning));
    Command2[3]->setToolTip(Command2[2]->toolTip());
    Text2->setToolTip(Command2[2]->toolTip());
    if (SaveLine != nullptr && SaveLine->isVisible()) {
        if (waitingForLock_) {
            SaveLine->announce(lockWaitText(language()), QAccessible::AlertMessage);
        } else {
            showSaveNews();
        }
    }
    nameListRows();
    describeSpinValues();
}

// The tool items take their texts from toolTexts for the language just stored; the rest come from
// the given words.
void Form1::applyMenuLanguage(const LanguageWords& texts) {
    Tools->setTitle(fromUtf8(texts.toolsMenu));
    Edit_LvlXP->setText(fromUtf8(texts.editLvlXp));
    UndoItem->setText(fromUtf8(texts.undo));
    RedoItem->setText(fromUtf8(texts.redo));
    const ToolTexts& words = toolTexts(language());
    HistoryItem->setText(words.historyItem);
    ImportCsvItem->setText(words.importItem);
    ExportCsvItem->setText(words.exportItem);
    ShapeItem->setText(words.shapeItem);
}

// Decided by pointer identity: only the kEnglishWords table counts as English, and null or any
// other table counts as French.
Language Form1::language() const {
    return languageTexts_ == &formlayout::kEnglishWords ? Language::English : Language::French;
}

// The working folder is in the file system's own encoding, as QFile::encodeName gives it.
void Form1::refuse(const RefusalContext& context, const Error& error) {
    RefusalContext full = context;
    full.decimalSeparator = session_.decimalSeparator();
    full.workingFolder = QFile::encodeName(QDir::currentPath()).toStdString();
    report(app::refusalMessage(full, error, language()));
}

void Form1::refuse(Refusal refusal, const Error& error) {
    RefusalContext context;
    context.refusal = refusal;
    refuse(context, error);
}

void Form1::LngFr_Click() {
    applyLanguage(formlayout::kFrenchWords);
}

void Form1::LngEnu_Click() {
    applyLanguage(formlayout::kEnglishWords);
}

std::optional<LevelTable> Form1::levelTable() const {
    if (!session_.hasTable()) {
        return std::nullopt;
    }
    return session_.table();
}

editor::BoxTexts Form1::boxTexts() const {
    return {toStd(Text1->text()), toStd(Text2->text())};
}

QString Form1::numberText(double number) const {
    return fromStd(formatNumber(number, session_.decimalSeparator()));
}

// With no language yet set, the French words are used. For example, with Text1 showing 250,
// buttons 0 and 1 get levelMaxNow with 250 filled in. A description that has not changed raises no
// event, so repeated calls do not make a reader repeat itself.
void Form1::describeSpinValues() {
    if (Picture1 == nullptr) {
        return;
    }
    const LanguageWords& texts =
        languageTexts_ != nullptr ? *languageTexts_ : formlayout::kFrenchWords;
    const QString levelMax = fromUtf8(texts.levelMaxNow).arg(Text1->text());
    const QString multiplier = fromUtf8(texts.multiplierNow).arg(Text2->text()) + QLatin1Char(' ') +
                               fromUtf8(texts.multiplierWarning);
    for (std::size_t i = 0; i < Command2.size(); ++i) {
        // Buttons 0 and 1 step Level Max, 2 and 3 the index.
        const QString& description = i < 2 ? levelMax : multiplier;
        if (Command2[i]->accessibleDescription() != description) {
            Command2[i]->setAccessibleDescription(description);
            // A screen reader on the button hears the box's new number.
            sendAccessibleEvent(Command2[i], QAccessible::DescriptionChanged);
        }
    }
}

// Formats the session's own number, not what the box held, in the session's decimal separator.
void Form1::showBoxNumber(editor::SpinBox box) {
    if (box == editor::SpinBox::LevelMax) {
        Text1->setText(numberText(session_.levelMaxNumber()));
    } else {
        Text2->setText(numberText(session_.indexNumber()));
    }
}

// The current row is taken before the list is rebuilt, because clearing the list loses it.
void Form1::showSession(const editor::ListLines& lines, AfterShow after) {
    const int current = List1->currentRow();
    Picture1->setVisible(true);
    // Where the panel is designed to sit: under the menu-bar labels.
    constexpr formlayout::Box panel = formlayout::control("Picture1").box;
    Picture1->move(panel.left, panel.top);
    Picture1->raise();
    showBoxNumber(editor::SpinBox::LevelMax);
    showBoxNumber(editor::SpinBox::Multiplier);
    showListLines(lines);
    // The first load makes level 1 current, so the first Down goes to level 2.
    keepCurrentRow(std::max(current, 0), after);
    // No number box keeps the keyboard focus, so a stray key cannot change one unseen.
    List1->setFocus(Qt::OtherFocusReason);
}

// The row is clamped to the last one: row 7 of a five-row list becomes 4, and because it moved,
// List1_Click reads row 4 into Text3. Signals are blocked while the row is set, so the change is
// not taken as the operator's.
void Form1::keepCurrentRow(int row, AfterShow after) {
    if (row < 0 || List1->count() == 0) {
        return;
    }
    const int kept = std::min(row, List1->count() - 1);
    {
        const QSignalBlocker blocker(List1);
        List1->setCurrentRow(kept);
    }
    List1->scrollToItem(List1->item(kept));
    if (after == AfterShow::ReadRow || kept != row) {
        List1_Click();
    }
}

// On success any save news is cleared, the panel is shown and the current row's experience is read
// into Text3.
void Form1::Command3_Click() {
    // A server path written on Windows ("D:\GameServer") goes where Wine or WSL keeps the drive.
    const auto file = config::serverExpDatPath(ServerPath, config::environmentDriveRoots());
    if (!file) {
        refuse(Refusal::Load, file.error());
        return;
    }
    const auto lines = session_.reload(file.value());
    if (!lines) {
        // A file that cannot be loaded changes nothing: table, boxes, list and panel stay.
        refuse(Refusal::Load, lines.error());
        return;
    }
    clearSaveNews();
    showSession(lines.value(), AfterShow::ReadRow);
}

// The filter is installed before the save starts, so input handled by processEvents inside
// afterBackup and keepWaiting is dropped. A last processEvents runs while still filtering, so
// clicks queued during the save are dropped rather than replayed. The filter is removed and
// saving_ cleared only after that. The cursor restored here was set in keepWaitingForLock.
void Form1::runSaving(const std::function<void(const editor::SaveOptions&)>& save) {
    clearSaveNews();
    saving_ = true;
    waitGivenUp_ = false;
    qApp->installEventFilter(this);
    editor::SaveOptions options;
    options.historyKeep = historyKeep_;
    // The window repaints once the backup is made; clicks and keys that arrive meanwhile
    // reach the filter above and are dropped.
    options.afterBackup = [] { QCoreApplication::processEvents(); };
    options.keepWaiting = [this] { return keepWaitingForLock(); };
    save(options);
    if (waitingForLock_) {
        waitingForLock_ = false;
        showWaitLine(false);
        QApplication::restoreOverrideCursor();
    }
    QCoreApplication::processEvents();
    qApp->removeEventFilter(this);
    saving_ = false;
}

// The refusal records whether Escape ended the lock wait.
void Form1::refuseSave(const Error& error) {
    RefusalContext context;
    context.refusal = Refusal::Save;
    context.waitGivenUp = waitGivenUp_;
    refuse(context, error);
}

// Nothing happens without a table or while a Save runs. The box texts are read before saving, so
// the save uses what was shown at the click. Both branches of the lambda set saved, so it holds a
// value when runSaving returns.
void Form1::Command4_Click() {
    if (!session_.hasTable() || saving_) {
        return;
    }
    const editor::BoxTexts boxes = boxTexts();
    SaveNews news;
    std::optional<Result<editor::SaveReport>> saved;
    runSaving([&](const editor::SaveOptions& options) {
        if (auto taken = session_.takeBoxes(boxes); !taken) {
            saved = taken.error();
            return;
        }
        // The numbers saved; the reload that ends the save sets the index back to 1.
        news.levelMax = toStd(numberText(session_.levelMaxNumber()));
        news.multiplier = toStd(numberText(session_.indexNumber()));
        saved = session_.save(options);
    });
    if (!*saved) {
        refuseSave(saved->error());
        return;
    }
    const editor::SaveReport& report = saved->value();
    if (report.notReadBack) {
        // Written, but not read back: the window keeps what it showed and says so.
        refuse(Refusal::Save, *report.notReadBack);
        return;
    }
    // The boxes show the saved table after the reload, and the current row's experience is left as
    // shown.
    showSession(report.lines, AfterShow::KeepBox);
    news.written = report.changed;
    news.file = report.file;
    news.backup = report.backup;
    saveNews_ = std::move(news);
    showSaveNews();
}

// Made on first use inside Picture1 at a fixed spot, and hidden until something is announced on
// it.
StatusLine* Form1::saveLine() {
    if (SaveLine == nullptr) {
        SaveLine = new StatusLine(Picture1);
        SaveLine->setObjectName(QStringLiteral("SaveLine"));
        SaveLine->setGeometry(297, 185, 168, 80);
        SaveLine->hide();
    }
    return SaveLine;
}

// With no news there is nothing to say. The full paths become the line's description and tool tip.
void Form1::showSaveNews() {
    if (!saveNews_) {
        return;
    }
    saveLine()->announce(app::saveNewsText(*saveNews_, language()), QAccessible::StatusBar,
                         app::saveNewsPaths(*saveNews_, language()));
}

// While a lock wait is shown the line stays, so the alert is not hidden by this call.
void Form1::clearSaveNews() {
    saveNews_.reset();
    if (SaveLine != nullptr && !waitingForLock_) {
        SaveLine->hide();
        SaveLine->setToolTip({});
    }
}

// The save calls this repeatedly while another save holds the lock. Only the first call sets the
// wait cursor and shows the alert; each call pumps events. It returns false once Escape has set
// waitGivenUp_.
bool Form1::keepWaitingForLock() {
    if (!waitingForLock_) {
        waitingForLock_ = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        showWaitLine(true);
    }
    // Paints, timers and the window system's events go on; input reaches the
    // filter above, which drops it and notes Escape.
    QCoreApplication::processEvents();
    return !waitGivenUp_;
}

void Form1::showWaitLine(bool shown) {
    if (shown) {
        saveLine()->announce(lockWaitText(language()), QAccessible::AlertMessage);
    } else if (SaveLine != nullptr) {
        SaveLine->hide();
    }
}

// After filling, the rows get their screen-reader names and the last row's width is fitted.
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
    nameListRows();
    fitLongestLine();
}

// Signals are blocked because setData on each item would otherwise raise the list's item-changed
// signal once per row.
void Form1::nameListRows() {
    if (List1 == nullptr) {
        return;
    }
    const QSignalBlocker blocker(List1);
    const Language shownIn = language();
    for (int i = 0; i < List1->count(); ++i) {
        QListWidgetItem* item = List1->item(i);
        item->setData(Qt::AccessibleTextRole, levelLineName(toStd(item->text()), shownIn));
    }
}

// For example, with a longest line of 30 characters and a last line of 12, lines of 26 or more
// characters are measured with eliding off. The widest of these, together with the last line,
// becomes the last row's size hint. A last line that is already the longest needs nothing.
void Form1::fitLongestLine() {
    // The list measures its last line for every line (uniform sizes); a longer
    // one, such as an experience in exponent form, would be cut with "…". The
    // last line then takes the width of the widest, and the list scrolls
    // sideways when it needs to.
    const int count = List1->count();
    if (count == 0) {
        return;
    }
    QListWidgetItem* last = List1->item(count - 1);
    qsizetype longest = 0;
    for (int i = 0; i < count; ++i) {
        longest = std::max(longest, List1->item(i)->text().size());
    }
    if (longest <= last->text().size()) {
        return;
    }
    QStyleOptionViewItem option;
    option.initFrom(List1);
    option.widget = List1;
    option.font = List1->font();
    option.textElideMode = Qt::ElideNone;
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    QSize widest = List1->itemDelegate()->sizeHint(option, List1->model()->index(count - 1, 0));
    for (int i = 0; i < count - 1; ++i) {
        // Lines a few characters shorter than the longest may still be wider.
        if (List1->item(i)->text().size() + 4 >= longest) {
            widest = widest.expandedTo(
                List1->itemDelegate()->sizeHint(option, List1->model()->index(i, 0)));
        }
    }
    last->setSizeHint(widest);
}

// Returns false with no table, or when the session refuses the box texts. On success the list is
// rebuilt but the current row is not restored here.
bool Form1::DisplayLevel() {
    if (!session_.hasTable()) {
        return false;
    }
    const auto lines = session_.lines(boxTexts());
    if (!lines) {
        refuse(Refusal::Show, lines.error());
        return false;
    }
    clearSaveNews();
    showListLines(lines.value());
    return true;
}

// A refused step reports the number it tried, if any, and whether the multiplier box was the one
// refused. An empty value means nothing changed, and the window stays as it is.
void Form1::Command2_Click(std::int16_t index) {
    const auto outcome = session_.spinStep(index, boxTexts());
    const auto& stepped = outcome.lines;
    if (!stepped) {
        const QString attempted = outcome.attempted ? numberText(*outcome.attempted) : QString();
        refuse(refusalWith(Refusal::Spin, toStd(attempted),
                           outcome.box == editor::SpinBox::Multiplier),
               stepped.error());
        return;
    }
    if (!stepped.value()) {
        return;
    }
    const int current = List1->currentRow();
    clearSaveNews();
    showBoxNumber(outcome.box);
    showListLines(*stepped.value());
    keepCurrentRow(current, AfterShow::KeepBox);
}

// Gives the first selected row, or -1 when nothing is selected.
int Form1::selectedListItem() const {
    const QList<QListWidgetItem*> selected = List1->selectedItems();
    return selected.isEmpty() ? -1 : List1->row(selected.first());
}

// Text3 is emptied when the session gives no experience for the selection, for example with no row
// selected.
void Form1::List1_Click() {
    if (!session_.hasTable()) {
        return;
    }
    const auto experience = session_.select(selectedListItem());
    Text3->setText(experience ? numberText(*experience) : QString());
}

// Only Enter stores. The typed text goes to the selected row, and a refusal quotes it.
void Form1::Text3_KeyPress(std::int16_t keyAscii) {
    if (keyAscii != kEnterKey || !session_.hasTable()) {
        return;
    }
    const std::string typed = toStd(Text3->text());
    const auto lines = session_.store(selectedListItem(), typed, boxTexts());
    if (!lines) {
        refuse(refusalWith(Refusal::Store, typed), lines.error());
        return;
    }
    clearSaveNews();
    showListLines(lines.value());
}

void Form1::Undo_Click() {
    undoOrRedo(true);
}

void Form1::Redo_Click() {
    undoOrRedo(false);
}

// Quietly does nothing during a Save, without a table, or when there is nothing to undo or redo.
void Form1::undoOrRedo(bool undo) {
    if (!session_.hasTable() || saving_ || (undo ? !session_.canUndo() : !session_.canRedo())) {
        return;
    }
    const auto shown = undo ? session_.undo() : session_.redo();
    if (!shown) {
        refuse(Refusal::Show, shown.error());
        return;
    }
    showState(shown.value());
}

// The boxes take the restored numbers and the list the restored lines.
void Form1::showState(const editor::ShownState& state) {
    const int current = List1->currentRow();
    clearSaveNews();
    Text1->setText(numberText(state.levelMax));
    Text2->setText(numberText(state.index));
    showListLines(state.lines);
    // The row's experience may be what came back.
    keepCurrentRow(current, AfterShow::ReadRow);
}

// Numbers typed but not yet applied also count. For example, with level max 250 and ',' as
// separator, "250,0" in Text1 parses to 250 and is not an edit, while unparsable text gives
// nullopt and counts as one.
bool Form1::hasUnsavedEdits() const {
    if (!session_.hasTable()) {
        return false;
    }
    if (session_.hasUnsavedEdits()) {
        return true;
    }
    const auto typed = [this](const QLineEdit* box) {
        return parseNumber(toStd(box->text()), session_.decimalSeparator());
    };
    return typed(Text1) != std::optional<double>(session_.levelMaxNumber()) ||
           typed(Text2) != std::optional<double>(session_.indexNumber());
}

// The closeAsker_ hook replaces the box when set. Enter picks Save and Escape picks Cancel. Any
// outcome other than Save or Discard counts as Cancel.
Form1::CloseAnswer Form1::askBeforeClosing() {
    const LanguageWords& texts = formlayout::languageWords(language());
    const QString question =
        fromUtf8(texts.closeQuestion).arg(QFileInfo(shownText(session_.file())).fileName());
    if (closeAsker_) {
        return closeAsker_(question);
    }
    CentredMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::NoButton,
                          this);
    QPushButton* save = box.addButton(fromUtf8(texts.closeSave), QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(fromUtf8(texts.closeDiscard), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(fromUtf8(texts.closeCancel), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) {
        return CloseAnswer::Save;
    }
    return box.clickedButton() == discard ? CloseAnswer::Discard : CloseAnswer::Cancel;
}

// A window without a table, or with no edits, closes at once.
void Form1::closeEvent(QCloseEvent* event) {
    if (!hasUnsavedEdits()) {
        event->accept();
        return;
    }
    switch (askBeforeClosing()) {
    case CloseAnswer::Save:
        Command4_Click();
        // A Save that was refused has said why; the window stays with its edits.
        if (hasUnsavedEdits()) {
            event->ignore();
            return;
        }
        event->accept();
        return;
    case CloseAnswer::Discard:
        event->accept();
        return;
    case CloseAnswer::Cancel:
        event->ignore();
        return;
    }
}

} // namespace lxe::app
