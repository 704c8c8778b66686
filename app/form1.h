#pragma once

#include "controls.h"
#include "editsession.h"
#include "languagetexts.h"
#include "leveltable.h"
#include "messages.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QDialog;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QShortcut;

namespace lxe::app {

// The face of every caption. The design's face (formlayout's kDesignFace, MS
// Sans Serif) is no Linux font; Liberation Sans (Debian's fonts-liberation,
// installed with the program) has the widths of Arial, and every caption of
// both languages fits its box in it.
inline constexpr const char* kCaptionFace = "Liberation Sans";

// The editor's one window. Controls keep the names of the window's design
// (Text1, List1, Command2(0..3), ...); each handler is a method named after
// its control and event, and handlers call each other as plain methods.
class Form1 : public PicturePanel {
    Q_OBJECT

public:
    // Tells the operator something went wrong; the default shows a message box.
    using Reporter = std::function<void(const QString& message)>;
    // What the operator answers when closing would drop unsaved edits.
    enum class CloseAnswer { Save, Discard, Cancel };
    // Asks it; the default shows a message box with the three answers.
    using CloseAsker = std::function<CloseAnswer(const QString& question)>;
    // Runs a dialog of the tools and gives its result (QDialog::Accepted or
    // Rejected); the default is the dialog's exec().
    using DialogRunner = std::function<int(QDialog& dialog)>;

    // When the level editor panel (hidden until the first Reload) and its
    // controls are made: with the window, or once the window's first frame
    // is drawn, so that a person sees the window sooner. The program starts
    // with AfterFirstFrame; anything that needs the panel earlier (a menu, a
    // language switch's captions, ensurePanel) makes it at once.
    enum class PanelTiming { AtOnce, AfterFirstFrame };

    // programFolder is where config.cfg is looked for.
    explicit Form1(QString programFolder, QWidget* parent = nullptr,
                   PanelTiming panelTiming = PanelTiming::AtOnce);

    // Makes the level editor panel and its controls if they are not made yet.
    void ensurePanel();

    void setReporter(Reporter reporter);
    void setCloseAsker(CloseAsker asker);
    void setDialogRunner(DialogRunner runner);

    // Handlers.
    void Form_Load();
    // A click on a menu-bar label: its menu pops up at the pointer.
    void Label5_Click(std::int16_t index);
    // The same from the keyboard (F10, Alt+letter) or a screen reader: the
    // menu opens under its label, as there is no pointer position to use.
    void Label5_Activate(std::int16_t index);
    void Edit_LvlXP_Click();
    void LngFr_Click();
    void LngEnu_Click();
    void Command2_Click(std::int16_t index);
    void Command3_Click(); // Reload
    void Command4_Click(); // Save
    void List1_Click();
    void Text3_KeyPress(std::int16_t keyAscii);
    // Edition's Undo and Redo: one unsaved edit back or forth (a level's
    // experience, Level Max, the index, an import, a shaping, or the edits a
    // Reload dropped).
    void Undo_Click();
    void Redo_Click();
    // Tools' items beyond the design's: the history, with restore and
    // compare; a CSV file imported as unsaved edits, or exported; a stretch
    // of the curve shaped as unsaved edits.
    void History_Click();
    void ImportCsv_Click();
    void ExportCsv_Click();
    void ShapeCurve_Click();
    // Whether closing now would drop edits: the session's, or a number typed
    // into a box and not yet used.
    bool hasUnsavedEdits() const;

    // Rebuilds List1 from the table and the texts of Text1 and Text2. Refuses
    // (and says why) what cannot be shown, leaving the list as it was.
    bool DisplayLevel();

    const std::string& serverPath() const { return ServerPath; }
    // Absent until the first Reload.
    std::optional<LevelTable> levelTable() const;
    char decimalSeparator() const { return session_.decimalSeparator(); }
    // The language the captions are in now: English once LngEnu_Click has set
    // them, French at start-up and after LngFr_Click. Messages follow it.
    Language language() const;

    // Controls directly on the window.
    std::array<ClickableLabel*, 2> Label5{};
    PicturePanel* Picture1 = nullptr;
    // Controls on the level editor panel Picture1 (null until the panel is
    // made; see PanelTiming).
    LevelList* List1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    std::array<QPushButton*, 4> Command2{};
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    // Menus, shown only as popups. They are made together when one of them is
    // first used (a popup, or any use of these members), never at start-up.
    MadeOnFirstUse<QMenu> Edit{[this] { createMenus(); }};
    MadeOnFirstUse<QMenu> Lng{[this] { createMenus(); }};
    MadeOnFirstUse<QAction> LngFr{[this] { createMenus(); }};
    MadeOnFirstUse<QAction> LngEnu{[this] { createMenus(); }};
    MadeOnFirstUse<QAction> Quit{[this] { createMenus(); }};
    MadeOnFirstUse<QAction> UndoItem{[this] { createMenus(); }};
    MadeOnFirstUse<QAction> RedoItem{[this] { createMenus(); }};
    MadeOnFirstUse<QMenu> Tools{[this] { createMenus(); }};
    MadeOnFirstUse<QAction> Edit_LvlXP{[this] { createMenus(); }};
    MadeOnFirstUse<QAction> HistoryItem{[this] { createMenus(); }};
    MadeOnFirstUse<QAction> ImportCsvItem{[this] { createMenus(); }};
    MadeOnFirstUse<QAction> ExportCsvItem{[this] { createMenus(); }};
    MadeOnFirstUse<QAction> ShapeItem{[this] { createMenus(); }};
    // Keys into the menu-bar labels: F10 and Alt+E open Edition; Alt+O and
    // Alt+T open Outils/Tools in either language, so that an operator who
    // switched languages never types the other one's letter into a box.
    QShortcut* EditKey = nullptr;
    QShortcut* EditAltKey = nullptr;
    QShortcut* ToolsKey = nullptr;
    QShortcut* ToolsAltKey = nullptr;
    // Ctrl+Z undoes; Ctrl+Y and Ctrl+Shift+Z redo (in a box, its own typing first).
    QShortcut* UndoKey = nullptr;
    QShortcut* RedoKey = nullptr;
    QShortcut* RedoShiftKey = nullptr;
    // The line under Save: the wait for another save's lock, then what the
    // Save did. Made when a Save first needs it.
    StatusLine* SaveLine = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void createControls();
    void createPanel();
    void applyPanelTexts(const LanguageWords& texts);
    void createMenus();
    void applyLanguage(const LanguageWords& texts);
    void applyMenuLanguage(const LanguageWords& texts);
    void applyAccessibleTexts(const LanguageWords& texts);
    // A menu opened from the keyboard starts with its first item current, so
    // that Enter runs it; one opened by a click starts with none.
    enum class MenuStart { NoItem, FirstItem };
    void popUpMenu(std::int16_t index, const QPoint& position, MenuStart start);
    // Runs while a Save waits for the lock: the window keeps painting and
    // shows that it waits; false once Escape gave up.
    bool keepWaitingForLock();
    void showWaitLine(bool shown);
    // What the last Save did, said on the Save line; cleared by the next edit.
    void showSaveNews();
    void clearSaveNews();
    StatusLine* saveLine();
    // Each spin button's description carries its box's number, and the
    // change is announced, so that a screen reader on the button hears it.
    void describeSpinValues();
    void readConfiguration();
    void report(const QString& message);
    void refuse(const RefusalContext& context, const Error& error);
    void refuse(Refusal refusal, const Error& error);
    // The texts of Text1 and Text2, for the session to read.
    editor::BoxTexts boxTexts() const;
    // A number as the boxes show it, in the session's number rules.
    QString numberText(double number) const;
    // Text1 or Text2 set to the session's number for it.
    void showBoxNumber(editor::SpinBox box);
    // After a spin step, a Save or a Reload the row that was current stays
    // current and selected (the first row on the first load); a row the list
    // no longer has gives way to the nearest. The XP Level box shows the
    // current row's experience after a Reload or a move to another row, and
    // keeps its text otherwise.
    enum class AfterShow { ReadRow, KeepBox };
    void showSession(const editor::ListLines& lines, AfterShow after);
    // The list and both boxes as an undo, a redo or a tool left them.
    void showState(const editor::ShownState& state);
    void undoOrRedo(bool undo);
    CloseAnswer askBeforeClosing();
    int runDialog(QDialog& dialog);
    // Runs `save` with a Save's options as a Save runs: input dropped
    // meanwhile, a wait for another save's lock shown, Escape giving up.
    void runSaving(const std::function<void(const editor::SaveOptions&)>& save);
    // Says why a save wrote nothing (or that the operator gave up waiting).
    void refuseSave(const Error& error);
    // The history's Restore and Compare for a kept version.
    bool restoreVersion(std::uint64_t version);
    void compareVersion(std::uint64_t version);
    // Puts a state worked out by a tool (an import, a shaping) into the
    // session as one unsaved edit and shows it.
    void putState(const editor::EditState& next);
    // The folder the tools' file dialogs open in: Exp.dat's.
    QString fileFolder() const;
    // Exp.dat's name, as the tools' titles say it.
    QString fileName() const;
    void showListLines(const editor::ListLines& lines);
    void keepCurrentRow(int row, AfterShow after);
    void nameListRows();
    void fitLongestLine();
    int selectedListItem() const;

    QString programFolder_;
    Reporter reporter_;
    CloseAsker closeAsker_;
    DialogRunner dialogRunner_;

    std::string ServerPath;
    // The level table and what it was loaded from; no table until the first Reload.
    editor::EditSession session_;
    // Versions of Exp.dat its history keeps (the history key of config.cfg).
    std::size_t historyKeep_ = expdat::kDefaultHistoryKeep;
    // Set while a Save runs: clicks and keys that arrive then are dropped,
    // except Escape, which gives up waiting for another save's lock.
    bool saving_ = false;
    bool waitingForLock_ = false;
    bool waitGivenUp_ = false;
    // Messages reported before the window is shown, shown over it once it is.
    QStringList pendingMessages_;
    // The texts of the last language switch, for menus made after it; none
    // before the first switch (the captions of the window's design).
    const LanguageWords* languageTexts_ = nullptr;
    // Set once the first frame has asked for the panel to be made.
    bool panelQueued_ = false;
    // What the Save line says after a Save; none before one or after an edit.
    std::optional<SaveNews> saveNews_;
    // How the menu being popped up starts; read when it shows.
    MenuStart menuStart_ = MenuStart::NoItem;
};

} // namespace lxe::app
