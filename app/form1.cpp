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

constexpr int kEnterKey = 13;

std::string toStd(const QString& text) {
    return text.toStdString();
}

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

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
