/*
 * Drives the level-and-XP editor window Form1 through Qt Test and checks its captions, layout,
 * menus, list lines, saved bytes and reported messages. Each case works in a fresh temporary
 * directory that holds a program folder with config.cfg and a server folder with Script/Exp.dat.
 * makeForm() writes the config, builds the form on the program folder, routes the form's reports
 * into messages_ and then runs Form_Load. Popups and modal message boxes are closed by
 * timer-driven helpers, so blocking exec() calls return and the test can inspect what opened. The
 * default locale is US English for every case, and cases that need another locale restore it right
 * after building the form.
 */
#include "form1.h"
#include "testbytes.h"
#include "testfiles.h"
#include "version.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace lxe;
using lxe::app::Form1;

using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

namespace {

// Tool tip text expected on Text2, Command2(2) and Command2(3) in the design state and after
// switching to French. It is compared character for character, so the wording must match the form
// exactly.
const QString kFrenchWarning =
    "Utilisez toujours le fichier original (Exp.dat) avant de modifier le "
    "taux d'xp et faite une sauvegarde...";
// The same tool tip as it must read after switching to English.
const QString kEnglishWarning = "Always use the original file (Exp.dat) before modifying the rate "
                                "of xp and made a safeguard...";

// Snapshot of every line's text in list order, used to prove that an action left the list
// untouched. An empty list gives an empty QStringList.
QStringList listLines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) {
        lines << list->item(i)->text();
    }
    return lines;
}

// Finds a control by its design name; "Command2(3)" names a member of a control array.
QWidget* control(Form1& form, const QString& name) {
    // For "Command2(3)", paren is 8, the base is "Command2", mid(9) is "3)" and chopped(1) leaves
    // "3", so the index is 3. A name without '(' matches the form itself, or else the first
    // descendant with that objectName.
    const qsizetype paren = name.indexOf('(');
    if (paren < 0) {
        return form.objectName() == name ? &form : form.findChild<QWidget*>(name);
    }
    const QString base = name.left(paren);
    const int index = name.mid(paren + 1).chopped(1).toInt();
    // Members of an array share one objectName and differ by their dynamic "Index" property. A
    // widget without that property reads as 0, so it matches index 0.
    for (QWidget* widget : form.findChildren<QWidget*>(base)) {
        if (widget->property("Index").toInt() == index) {
            return widget;
        }
    }
    // Either no member has that index or no widget has that base name; the caller's QVERIFY2 then
    // reports the name.
    return nullptr;
}

// Reads the caption of the three widget kinds that the layout rows name. Any other widget, such as
// the picture container, gives an empty string, which the rows write as `none`.
QString textOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        return button->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text();
    }
    return {};
}

// The version-dependent captions: the prefix, then the project version
// "major.minor.revision" from the build shown as "major.minor rRevision".
QString caption(const char* prefix) {
    // For a project version "2.10.300" this gives prefix + "2.10 r300". It needs at least three
    // dot-separated parts, because version[2] is read without a check.
    const QStringList version = QStringLiteral(LXE_PROJECT_VERSION).split('.');
    return QString::fromLatin1(prefix) + version[0] + '.' + version[1] + " r" + version[2];
}

// While it lives, closes every popup that opens, first letting `choose` act on a
// popup menu, and remembers what popped up. The popup is closed before the test
// looks at anything, so a wrong menu fails the test instead of leaving exec()
// waiting for ever.
class PopupCloser {
public:
    // A zero-interval timer fires on every pass of any event loop, including the nested loop
    // inside QMenu::exec(). A popup opened by a blocking call is therefore found and closed from
    // inside that call. The closer must be alive before that call and stay alive through it.
    explicit PopupCloser(std::function<void(QMenu*)> choose = {})
        : choose_(std::move(choose)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { closeActivePopup(); });
        timer_.start(0);
    }

    // Lets a popup shown without a blocking exec() be seen and closed too.
    void settle() {
        // processEvents lets a non-blocking popup() actually appear, and one direct call then
        // closes it, so count() is final after settle().
        QCoreApplication::processEvents();
        closeActivePopup();
    }

    int count() const { return count_; }
    QMenu* menu() const { return menu_; } // the first popup, if it was a menu
    QPoint position() const { return position_; }
    // Copied when the menu is first seen, so the list stays readable after the menu closes.
    QList<QAction*> actions() const { return actions_; }

private:
    // Does nothing while no popup is active, so idle timer ticks cost nothing and do not change
    // the count.
    void closeActivePopup() {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) {
            return;
        }
        // Only the first popup is recorded. Later popups only raise count_, so a test that expects
        // count() to be 1 catches a second popup.
        if (++count_ == 1) {
            menu_ = qobject_cast<QMenu*>(popup);
            position_ = popup->pos();
            if (menu_) {
                actions_ = menu_->actions();
            }
        }
        // choose_ runs before close(), so an action it triggers or a key it sends reaches the menu
        // while it is still open. It runs for every menu that pops up, not only the first.
        if (auto* menu = qobject_cast<QMenu*>(popup); menu && choose_) {
            choose_(menu);
        }
        // Closing ends the nested exec() loop if one is running; without it the test would block.
        popup->close();
    }

    std::function<void(QMenu*)> choose_;
    QTimer timer_;
    int count_ = 0;
    QMenu* menu_ = nullptr;
    QPoint position_;
    QList<QAction*> actions_;
};

} // namespace

// Each private slot is one Qt Test case, and a *_data slot supplies rows to the slot with the same
// name minus the suffix. init() and cleanup() run around every case, so each case gets its own
// temporary directory and an empty message list.
class TestForm1 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void controlsStayInsideAndApart();
    void tabOrderFollowsTabIndex();
    void versionAtNaturalWidth();
    void startupCaptions_data();
    void startupCaptions();
    void missingConfigStartsAndSaysSo();
    void configItemWithoutEqualsIsReported();
    void configFromXdgWhenProgramFolderHasNone();
    void languageSwitch_data();
    void languageSwitch();
    void menuBarLabelsPopUpMenus();
    void menuItemsAnswerOnlyTheLeftButton_data();
    void menuItemsAnswerOnlyTheLeftButton();
    void menusMadeOnFirstUseTakeTheLanguage();
    void toolsItemLoadsTheTable();
    void reloadRefusesBadFiles_data();
    void reloadRefusesBadFiles();
    void spinButtons_data();
    void spinButtons();
    void spinRefusesWhatCannotBeShown();
    void selectLineAndPressEnter();
    void enterRefusesNonNumbers();
    void localeDecimalSeparator();
    void fileFromAnotherLocaleLoads_data();
    void fileFromAnotherLocaleLoads();
    void saveWritesTheFileBackupAndReloads();
    void saveRefusesBadBoxes_data();
    void saveRefusesBadBoxes();
    void failedSaveKeepsEverything();
    void largeValuesShowWholeInTheList();
    void messageBoxKeepsAReadableWidth();
    void messagesOpenOverTheWindow_data();
    void messagesOpenOverTheWindow();

private:
    // A program folder with config.cfg, and a server folder with Script/Exp.dat.
    std::unique_ptr<Form1> makeForm(const QByteArray& config);
    void writeServerFile(const QByteArray& bytes);
    // The server file the form reads. backup() is the same name with ".sav" appended, which is
    // where the save tests expect the previous file.
    QString expDat() const { return dir_->filePath("server/Script/Exp.dat"); }
    QString backup() const { return dir_->filePath("server/Script/Exp.dat.sav"); }
    // A config item pointing the form at the temporary server folder, ended with CRLF like the
    // other config texts. Tests append further items, such as a language, after it.
    QByteArray serverConfig() const {
        return "server path = " + dir_->filePath("server").toUtf8() + "\r\n";
    }

    // Recreated in init() and deleted in cleanup(), so no file written by one case is seen by the
    // next.
    std::unique_ptr<QTemporaryDir> dir_;
    // Filled by the reporter that makeForm installs. Tests count its entries to see how many
    // problems the form reported, and search them for names and fragments.
    QStringList messages_;
};

void TestForm1::initTestCase() {
    // Fixes the number format to US English, so decimal points in expected texts such as "7.5"
    // hold on any machine. Tests that need another locale set it only while the form is built.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestForm1::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // "server/Script" is where writeServerFile and expDat() place Exp.dat.
    QVERIFY(QDir(dir_->path()).mkpath("program"));
    QVERIFY(QDir(dir_->path()).mkpath("server/Script"));
    messages_.clear();
}

void TestForm1::cleanup() {
    // Destroying the QTemporaryDir removes its folder together with everything the case wrote
    // there.
    dir_.reset();
}

std::unique_ptr<Form1> TestForm1::makeForm(const QByteArray& config) {
    // The reporter must be set before Form_Load runs, so that messages raised while reading
    // config.cfg reach messages_. Without a reporter the form uses a message box, as
    // messageBoxKeepsAReadableWidth relies on.
    writeAll(dir_->filePath("program/config.cfg"), config);
    auto form = std::make_unique<Form1>(dir_->filePath("program"));
    form->setReporter([this](const QString& message) { messages_ << message; });
    form->Form_Load();
    return form;
}

void TestForm1::writeServerFile(const QByteArray& bytes) {
    writeAll(expDat(), bytes);
}

// Each row describes one control of the design: its parent container, its geometry in pixels, its
// caption, tool tip, TabIndex property and font. Geometries of Picture1's children are relative to
// Picture1, which sits at y 17, below the two menu labels.
void TestForm1::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<int>("tabIndex");
    QTest::addColumn<double>("pointSize");
    QTest::addColumn<bool>("bold");

    const QString none;
    QTest::newRow("Label5(0)") << "Label5(0)"
                               << "Form1" << QRect(0, 2, 70, 13) << "Edition" << none << 15 << 8.25
                               << true;
    QTest::newRow("Label5(1)") << "Label5(1)"
                               << "Form1" << QRect(71, 2, 70, 13) << "Outils" << none << 16 << 8.25
                               << true;
    QTest::newRow("Picture1") << "Picture1"
                              << "Form1" << QRect(0, 17, 470, 335) << none << none << 0 << 8.25
                              << false;
    QTest::newRow("List1") << "List1"
                           << "Picture1" << QRect(71, 8, 217, 264) << none << none << 6 << 8.25
                           << false;
    QTest::newRow("Label2") << "Label2"
                            << "Picture1" << QRect(297, 10, 106, 13) << "Niveau Max." << none << 5
                            << 8.25 << false;
    QTest::newRow("Command2(0)") << "Command2(0)"
                                 << "Picture1" << QRect(297, 27, 33, 20) << "<" << none << 3 << 8.25
                                 << true;
    QTest::newRow("Text1") << "Text1"
                           << "Picture1" << QRect(330, 27, 40, 20) << "50" << none << 2 << 8.25
                           << false;
    QTest::newRow("Command2(1)") << "Command2(1)"
                                 << "Picture1" << QRect(370, 27, 33, 20) << ">" << none << 4 << 8.25
                                 << true;
    QTest::newRow("Label3") << "Label3"
                            << "Picture1" << QRect(298, 62, 103, 13) << "Indice Multiplicateur"
                            << none << 7 << 8.25 << false;
    QTest::newRow("Command2(3)") << "Command2(3)"
                                 << "Picture1" << QRect(297, 80, 33, 20) << "<" << kFrenchWarning
                                 << 9 << 8.25 << true;
    QTest::newRow("Text2") << "Text2"
                           << "Picture1" << QRect(330, 80, 40, 20) << "1" << kFrenchWarning << 8
                           << 8.25 << false;
    QTest::newRow("Command2(2)") << "Command2(2)"
                                 << "Picture1" << QRect(370, 80, 33, 20) << ">" << kFrenchWarning
                                 << 10 << 8.25 << true;
    QTest::newRow("Command3") << "Command3"
                              << "Picture1" << QRect(305, 123, 91, 19) << "Recharger" << none << 13
                              << 8.25 << false;
    QTest::newRow("Command4") << "Command4"
                              << "Picture1" << QRect(305, 153, 91, 19) << "Sauvegarder" << none
                              << 14 << 8.25 << false;
    QTest::newRow("Text3") << "Text3"
                           << "Picture1" << QRect(151, 276, 137, 19) << none << none << 11 << 8.25
                           << false;
    QTest::newRow("Label4") << "Label4"
                            << "Picture1" << QRect(75, 279, 71, 13) << "Niveau d'XP" << none << 12
                            << 8.25 << false;
    QTest::newRow("Label1") << "Label1"
                            << "Picture1" << QRect(5, 306, 460, 24) << "Level et XP Editeur" << none
                            << 1 << 13.5 << true;
}

void TestForm1::layout() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(int, tabIndex);
    QFETCH(double, pointSize);
    QFETCH(bool, bold);

    // The design as it is before Form_Load.
    Form1 form(dir_->filePath("program"));
    // control() resolves array names through the "Index" property. A null result fails with the
    // row's name in the message.
    QWidget* widget = control(form, name);
    QVERIFY2(widget, qPrintable(name));
    // The parent is compared by objectName, so Picture1's children report "Picture1" and the two
    // menu labels report "Form1".
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(textOf(widget), text);
    QCOMPARE(widget->toolTip(), toolTip);
    QCOMPARE(widget->property("TabIndex").toInt(), tabIndex);
    QCOMPARE(widget->font().pointSizeF(), pointSize);
    QCOMPARE(widget->font().bold(), bold);
    // Labels are centred, do not paint their own background, and draw their text in the palette's
    // HighlightedText colour.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QVERIFY(!label->autoFillBackground());
        QCOMPARE(label->palette().color(QPalette::WindowText),
                 label->palette().color(QPalette::HighlightedText));
    }
    // Checked on every row: the form is 470x352, Picture1 is hidden before any load, the form's
    // picture covers the whole form, and Picture1's picture matches its own 470x335.
    QCOMPARE(form.size(), QSize(470, 352));
    QVERIFY(form.Picture1->isHidden());
    QCOMPARE(form.picture().size(), QSize(470, 352));
    QCOMPARE(form.Picture1->picture().size(), QSize(470, 335));
}

// Only widgets that carry a TabIndex property count as design controls, which leaves out windows
// and helper children. Requiring at least three per container guards against a filter that matches
// nothing and so passes without checking.
void TestForm1::controlsStayInsideAndApart() {
    Form1 form(dir_->filePath("program"));
    for (QWidget* container :
         {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.Picture1)}) {
        QList<QWidget*> children;
        for (QObject* child : container->children()) {
            if (auto* widget = qobject_cast<QWidget*>(child);
                widget && !widget->isWindow() && widget->property("TabIndex").isValid()) {
                children << widget;
            }
        }
        QVERIFY(children.size() >= 3);
        // Each pair is checked once, with j starting after i. Every control must lie fully inside
        // its container's rect, and no two rectangles may overlap.
        for (int i = 0; i < children.size(); ++i) {
            QVERIFY2(container->rect().contains(children[i]->geometry()),
                     qPrintable(children[i]->objectName()));
            for (int j = i + 1; j < children.size(); ++j) {
                QVERIFY2(!children[i]->geometry().intersects(children[j]->geometry()),
                         qPrintable(children[i]->objectName() + " overlaps " +
                                    children[j]->objectName()));
            }
        }
    }
}

void TestForm1::tabOrderFollowsTabIndex() {
    Form1 form(dir_->filePath("program"));
    // Ascending TabIndex from the layout rows: Text1 2, Command2[0] 3, Command2[1] 4, List1 6,
    // Text2 8, Command2[3] 9, Command2[2] 10, Text3 11, Command3 13, Command4 14. Labels and
    // Picture1 are not in the list, so the walk skips them.
    const QList<QWidget*> expected{form.Text1,    form.Command2[0], form.Command2[1], form.List1,
                                   form.Text2,    form.Command2[3], form.Command2[2], form.Text3,
                                   form.Command3, form.Command4};
    QList<QWidget*> chain;
    QWidget* widget = form.Text1;
    // Walks nextInFocusChain from Text1 until it returns to Text1. The size bound stops the loop
    // if the chain never returns or revisits a listed widget; chain then outgrows expected and the
    // compare fails.
    do {
        if (expected.contains(widget)) {
            chain << widget;
        }
        widget = widget->nextInFocusChain();
    } while (widget != form.Text1 && chain.size() <= expected.size());
    QCOMPARE(chain, expected);
}

void TestForm1::versionAtNaturalWidth() {
    // A minor version of 10 and a revision of 300 keep all their digits with no padding, so {2,
    // 10, 300} shows as "2.10 r300".
    QCOMPARE(app::versionedCaption("Norvane - Server Editor v", app::VersionNumbers{2, 10, 300}),
             QString("Norvane - Server Editor v2.10 r300"));
}

// The rows differ only in config.cfg. Without a language item the design captions stay. "Langue =
// EN" shows that the key and the value match whatever their case. Any language item also changes
// the window caption's prefix. The server path gets one backslash appended, and with no path item
// it stays empty.
void TestForm1::startupCaptions_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("windowCaption");
    QTest::addColumn<QString>("label1");
    QTest::addColumn<QString>("toolsItem");
    QTest::addColumn<QString>("serverPath");

    QTest::newRow("no language item")
        << QByteArray("server path = /srv/game\r\n") << caption("Norvane - Server Editor v")
        << "Level et XP Editeur"
        << "Level et XP"
        << "/srv/game\\";
    QTest::newRow("empty file") << QByteArray() << caption("Norvane - Server Editor v")
                                << "Level et XP Editeur"
                                << "Level et XP"
                                << "";
    QTest::newRow("langue fr") << QByteArray("langue = fr\r\n")
                               << caption("Kestrune - Serveur Editeur v") << "Niveau et XP Editeur"
                               << "Niveau et XP"
                               << "";
    QTest::newRow("langue en") << QByteArray("Langue = EN\r\n")
                               << caption("Kestrune - Server Editor v") << "Level and XP Editor"
                               << "Level and XP"
                               << "";
}

void TestForm1::startupCaptions() {
    QFETCH(QByteArray, config);
    QFETCH(QString, windowCaption);
    QFETCH(QString, label1);
    QFETCH(QString, toolsItem);
    QFETCH(QString, serverPath);
    // Whatever the config, a fresh form after Form_Load must have reported nothing and must keep
    // Picture1 hidden.
    auto form = makeForm(config);
    QCOMPARE(form->windowTitle(), windowCaption);
    QCOMPARE(form->Label1->text(), label1);
    QCOMPARE(form->Edit_LvlXP->text(), toolsItem);
    QCOMPARE(QString::fromStdString(form->serverPath()), serverPath);
    QVERIFY(form->Picture1->isHidden());
    QVERIFY(messages_.isEmpty());
}

void TestForm1::missingConfigStartsAndSaysSo() {
    // The folder does not exist, so config.cfg cannot be read. The form still loads with the
    // design captions and an empty server path, and its single message names the full path it
    // tried.
    Form1 form(dir_->filePath("no-such-folder"));
    form.setReporter([this](const QString& message) { messages_ << message; });
    form.Form_Load();
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].contains(dir_->filePath("no-such-folder/config.cfg")),
             qPrintable(messages_[0]));
    QCOMPARE(form.windowTitle(), caption("Norvane - Server Editor v"));
    QCOMPARE(form.Label1->text(), QString("Level et XP Editeur"));
    QVERIFY(form.serverPath().empty());
}

void TestForm1::configFromXdgWhenProgramFolderHasNone() {
    // The fallback config is under $XDG_CONFIG_HOME/level-xp-editor. It chooses English and the
    // path /x, and both take effect because the program folder has no config.cfg.
    QVERIFY(QDir(dir_->path()).mkpath("xdg/level-xp-editor"));
    writeAll(dir_->filePath("xdg/level-xp-editor/config.cfg"),
             "langue = en\r\nserver path = /x\r\n");
    qputenv("XDG_CONFIG_HOME", dir_->filePath("xdg").toUtf8());
    Form1 fallback(dir_->filePath("program"));
    fallback.setReporter([this](const QString& message) { messages_ << message; });
    fallback.Form_Load();
    QCOMPARE(fallback.Label1->text(), QString("Level and XP Editor"));
    QCOMPARE(QString::fromStdString(fallback.serverPath()), QString("/x\\"));

    // The program's own folder comes first.
    auto form = makeForm("server path = /own\r\n");
    // This form was built while XDG_CONFIG_HOME still pointed at the xdg folder. Its design
    // captions and "/own" path show that the xdg file was ignored. Changing the variable
    // afterwards only keeps that file away from later cases.
    qputenv("XDG_CONFIG_HOME", QByteArray("/nonexistent-config-home"));
    QCOMPARE(QString::fromStdString(form->serverPath()), QString("/own\\"));
    QCOMPARE(form->Label1->text(), QString("Level et XP Editeur"));
    QVERIFY(messages_.isEmpty());
}

void TestForm1::configItemWithoutEqualsIsReported() {
    // The line with no '=' is reported once, quoting the line, while the items before and after it
    // still take effect.
    auto form = makeForm("langue = en\r\nnonsense here\r\nserver path = /srv\r\n");
    QCOMPARE(form->Label1->text(), QString("Level and XP Editor"));
    QCOMPARE(QString::fromStdString(form->serverPath()), QString("/srv\\"));
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].contains("nonsense here"), qPrintable(messages_[0]));
}

// The thirteen expected texts line up with `actual` in languageSwitch: the window caption, Label1,
// Label4, Label2, Label3, Command3, Command4, the Tools title and its label, the Tools item, then
// the three multiplier tool tips.
void TestForm1::languageSwitch_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<bool>("loadedFirst");
    QTest::addColumn<QStringList>("texts");

    const QStringList french{caption("Kestrune - Serveur Editeur v"),
                             "Niveau et XP Editeur",
                             "Niveau d'XP",
                             "Niveau Max.",
                             "Indice Multiplicateur",
                             "Recharger",
                             "Sauvegarder",
                             "Outils",
                             "Outils",
                             "Niveau et XP",
                             kFrenchWarning,
                             kFrenchWarning,
                             kFrenchWarning};
    const QStringList english{caption("Kestrune - Server Editor v"),
                              "Level and XP Editor",
                              "XP Level",
                              "Level Max.",
                              "Multiplying Index",
                              "Reload",
                              "Save file",
                              "Tools",
                              "Tools",
                              "Level and XP",
                              kEnglishWarning,
                              kEnglishWarning,
                              kEnglishWarning};
    QTest::newRow("French, panel hidden") << false << false << french;
    QTest::newRow("English, panel hidden") << true << false << english;
    // Rows with loadedFirst load the table, pick row 2 and switch to English first. The French row
    // therefore switches back, and the English row repeats the same switch.
    QTest::newRow("French after English, panel shown") << false << true << french;
    QTest::newRow("English, panel shown") << true << true << english;
}

void TestForm1::languageSwitch() {
    QFETCH(bool, english);
    QFETCH(bool, loadedFirst);
    QFETCH(QStringList, texts);

    // Five levels are enough for the list to have lines. Those lines must be identical before and
    // after the switch.
    writeServerFile(toQt(testbytes::simpleFile(5)));
    auto form = makeForm(serverConfig());
    if (loadedFirst) {
        form->Edit_LvlXP->trigger();
        form->List1->setCurrentRow(2);
        form->LngEnu->trigger(); // start from the other language
    }
    const QStringList listBefore = listLines(form->List1);
    (english ? form->LngEnu : form->LngFr)->trigger();

    const QStringList actual{
        form->windowTitle(),      form->Label1->text(),         form->Label4->text(),
        form->Label2->text(),     form->Label3->text(),         form->Command3->text(),
        form->Command4->text(),   form->Tools->title(),         form->Label5[1]->text(),
        form->Edit_LvlXP->text(), form->Command2[2]->toolTip(), form->Command2[3]->toolTip(),
        form->Text2->toolTip()};
    QCOMPARE(actual, texts);
    // What no switch changes.
    QCOMPARE(form->Label5[0]->text(), QString("Edition"));
    QCOMPARE(form->Edit->title(), QString("Edition"));
    QCOMPARE(form->Lng->title(), QString("Langue"));
    QCOMPARE(form->LngFr->text(), QString("Français"));
    QCOMPARE(form->LngEnu->text(), QString("English"));
    QCOMPARE(form->Quit->text(), QString("Bye..."));
    QCOMPARE(form->Command2[0]->toolTip(), QString());
    QCOMPARE(form->Command2[1]->toolTip(), QString());
    QCOMPARE(listLines(form->List1), listBefore);
    // A language switch never shows or hides the panel, and it keeps the current row.
    QCOMPARE(!form->Picture1->isHidden(), loadedFirst);
    if (loadedFirst) {
        QCOMPARE(form->List1->currentRow(), 2);
    }
}

void TestForm1::menuBarLabelsPopUpMenus() {
    writeServerFile(toQt(testbytes::simpleFile(5)));
    auto form = makeForm(serverConfig());
    form->show();

    // Edition pops up the Edit menu at the pointer; "Bye..." only closes it.
    const QPoint pointer = form->mapToGlobal(QPoint(40, 9));
    QCursor::setPos(pointer);
    {
        // Quit is triggered only when the menu's second action is Quit, so a wrong menu is closed
        // untouched and the compares below fail instead.
        PopupCloser closer([&](QMenu* menu) {
            if (menu->actions().value(1) == form->Quit) {
                form->Quit->trigger();
            }
        });
        QTest::mouseClick(form->Label5[0], Qt::LeftButton);
        closer.settle();
        QCOMPARE(closer.count(), 1);
        QCOMPARE(closer.menu(), form->Edit);
        // The design's items first: "Langue", then "Bye...".
        QCOMPARE(closer.actions().value(1), form->Quit);
        QCOMPARE(closer.position(), pointer); // at the mouse pointer, not under the label
    }
    // Quit closed only the menu: the window stays visible and the panel stays hidden.
    QVERIFY(form->isVisible());
    QVERIFY(form->Picture1->isHidden());

    // Closing a popup without a choice changes nothing.
    {
        // Escape dismisses the Tools menu without a choice, and the closer then closes whatever
        // remains.
        PopupCloser closer([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
        form->Label5_Click(1);
        closer.settle();
        QCOMPARE(closer.count(), 1);
        QCOMPARE(closer.menu(), form->Tools);
    }
    QVERIFY(form->Picture1->isHidden());

    // Tools -> the load item has run when the popup call returns.
    {
        // The first Tools action is triggered inside the nested exec() loop. The checks run before
        // settle(), so they prove that the load had finished when Label5_Click returned.
        PopupCloser closer([](QMenu* menu) { menu->actions().first()->trigger(); });
        form->Label5_Click(1);
        QCOMPARE(closer.menu(), form->Tools);
        QVERIFY(form->Picture1->isVisible());
        QCOMPARE(form->List1->count(), 5);
        closer.settle();
        QCOMPARE(closer.count(), 1);
    }

    // Any other index does nothing: no popup, no caption or list changed.
    const QString title = form->windowTitle();
    const QStringList labels{form->Label5[0]->text(), form->Label5[1]->text(),
                             form->Label1->text()};
    const QStringList lines = listLines(form->List1);
    // Indices 2 and -1 name no label. A closer with no chooser counts any popup, and one would be
    // reported with its menu title.
    for (const std::int16_t index : {std::int16_t(2), std::int16_t(-1)}) {
        PopupCloser closer;
        form->Label5_Click(index);
        closer.settle();
        QVERIFY2(closer.count() == 0,
                 qPrintable(QString("index %1 popped up %2")
                                .arg(index)
                                .arg(closer.menu() ? closer.menu()->title() : "a popup")));
        QCOMPARE(form->windowTitle(), title);
        QCOMPARE(
            (QStringList{form->Label5[0]->text(), form->Label5[1]->text(), form->Label1->text()}),
            labels);
        QCOMPARE(listLines(form->List1), lines);
        QVERIFY(form->Picture1->isVisible());
    }
}

// For one Tools item and one language item, the left button must run the item. The right and
// middle buttons must neither run it nor close the menu.
void TestForm1::menuItemsAnswerOnlyTheLeftButton_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("runs");
    for (const QString item : {"Edit_LvlXP", "LngEnu"}) {
        QTest::newRow(qPrintable(item + ", left button")) << item << Qt::LeftButton << true;
        QTest::newRow(qPrintable(item + ", right button")) << item << Qt::RightButton << false;
        QTest::newRow(qPrintable(item + ", middle button")) << item << Qt::MiddleButton << false;
    }
}

void TestForm1::menuItemsAnswerOnlyTheLeftButton() {
    QFETCH(QString, item);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, runs);

    writeServerFile(toQt(testbytes::simpleFile(5)));
    auto form = makeForm(serverConfig());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QMenu* menu = item == "LngEnu" ? form->Lng : form->Tools;
    QAction* action = item == "LngEnu" ? form->LngEnu : form->Edit_LvlXP;

    // popup() does not block, so the menu is waited for and then clicked with real mouse events at
    // the item's centre. The move first makes that item the hovered one.
    menu->popup(form->mapToGlobal(QPoint(20, 20)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QPoint onItem = menu->actionGeometry(action).center();
    QTest::mouseMove(menu, onItem);
    QTest::mouseClick(menu, button, Qt::NoModifier, onItem);
    QCoreApplication::processEvents();

    // Whether the item ran is read from its effect: English captions for LngEnu, and the shown
    // panel for the Tools load item.
    const bool ran = item == "LngEnu" ? form->Label1->text() == QString("Level and XP Editor")
                                      : form->Picture1->isVisible();
    QCOMPARE(ran, runs);
    // Another button leaves the menu open for a left click.
    QCOMPARE(menu->isVisible(), !runs);
    menu->close();
    QVERIFY(messages_.isEmpty());
}

void TestForm1::menusMadeOnFirstUseTakeTheLanguage() {
    // Start-up makes no menu; the first use of one makes all of them, in the
    // language config.cfg chose.
    auto form = makeForm(serverConfig() + "langue = en\r\n");
    // Edit.made() is read without building anything, and findChildren finds no QMenu yet. Reading
    // Tools->title() is then the first use, and made() plus the count of three confirm that it
    // built all the menus at once.
    QVERIFY(!form->Edit.made());
    QVERIFY(form->findChildren<QMenu*>().isEmpty());
    QCOMPARE(form->Tools->title(), QString("Tools"));
    QVERIFY(form->Edit.made());
    QCOMPARE(form->findChildren<QMenu*>().size(), 3);
    QCOMPARE(form->Edit_LvlXP->text(), QString("Level and XP"));
    QCOMPARE(form->Edit->title(), QString("Edition"));
    // Lng holds French then English. Edit starts with the Lng submenu's action and then Quit; only
    // those two are compared.
    QCOMPARE(form->Lng->actions(), (QList<QAction*>{form->LngFr, form->LngEnu}));
    QCOMPARE(form->Edit->actions().mid(0, 2),
             (QList<QAction*>{form->Lng->menuAction(), form->Quit.get()}));
    // Switched once made, they follow the switch.
    form->LngFr->trigger();
    QCOMPARE(form->Tools->title(), QString("Outils"));
    QCOMPARE(form->Edit_LvlXP->text(), QString("Niveau et XP"));
    QCOMPARE(form->findChildren<QMenu*>().size(), 3);

    // Without a language in config.cfg, the captions of the window's design.
    auto plain = makeForm(serverConfig());
    QCOMPARE(plain->Tools->title(), QString("Outils"));
    QCOMPARE(plain->Edit_LvlXP->text(), QString("Level et XP"));
    QVERIFY(messages_.isEmpty());
}

void TestForm1::toolsItemLoadsTheTable() {
    writeServerFile(toQt(testbytes::simpleFile(50)));
    auto form = makeForm(serverConfig());
    form->Edit_LvlXP->trigger();
    QVERIFY(messages_.isEmpty());
    QVERIFY(!form->Picture1->isHidden());
    QCOMPARE(form->Picture1->pos(), QPoint(0, 17));
    QCOMPARE(form->Text1->text(), QString("50"));
    QCOMPARE(form->Text2->text(), QString("1"));
    QCOMPARE(form->List1->count(), 50);
    // Each line reads "level N\t ( Xp )". In simpleFile, record N holds 100*N, and the last line
    // shows "Level Final" instead of a number.
    QCOMPARE(form->List1->item(0)->text(), QString("level 1\t ( 100 )"));
    QCOMPARE(form->List1->item(48)->text(), QString("level 49\t ( 4900 )"));
    QCOMPARE(form->List1->item(49)->text(), QString("level 50\t ( Level Final )"));
    // The current row is the selected one, and the XP Level box shows its experience.
    QCOMPARE(form->List1->currentRow(), 0);
    QCOMPARE(form->List1->selectedItems(), QList<QListWidgetItem*>{form->List1->item(0)});
    QCOMPARE(form->Text3->text(), QString("100"));
    // Record 250 lies past Level Max 50 and already holds record 49's experience, 4900.
    QCOMPARE((*form->levelTable())[250].Xp, 4900.0);

    // Raising Level Max shows the reserve records with record 49's experience.
    form->Command2_Click(1);
    form->Command2_Click(1);
    QCOMPARE(form->List1->item(50)->text(), QString("level 51\t ( 4900 )"));

    // Reload drops edits and puts the index back to 1.
    form->Command2_Click(2);
    form->Command3_Click();
    QCOMPARE(form->Text1->text(), QString("50"));
    QCOMPARE(form->Text2->text(), QString("1"));
    QCOMPARE(form->List1->count(), 50);
}

void TestForm1::reloadRefusesBadFiles_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("loadedBefore");
    QTest::addColumn<QString>("messagePart");

    const auto q = [](const expdat::Bytes& b) { return toQt(b); };
    QTest::newRow("missing, first load") << QByteArray("<none>") << false << "Exp.dat";
    QTest::newRow("missing, after a load") << QByteArray("<none>") << true << "Exp.dat";
    QTest::newRow("empty") << QByteArray() << true << "shorter than its 12-byte header";
    QTest::newRow("count 1") << q(testbytes::simpleFile(0)) << true
                             << "record count (first byte) is 1";
    QTest::newRow("short") << q(testbytes::simpleFile(5)).left(700) << true << "records need";
    QTest::newRow("not a number")
        << q(testbytes::rawFile(3, {{0, "0", "0", "0"}, {1, "1", "x", "1"}, {2, "2", "0", "0"}}))
        << false << "is not a number";
    QTest::newRow("LevelCode out of range")
        << q(testbytes::rawFile(3,
                                {{0, "0", "0", "0"}, {1, "99999", "1", "1"}, {2, "2", "0", "0"}}))
        << true << "outside -32768 to 32767";
}

void TestForm1::reloadRefusesBadFiles() {
    QFETCH(QByteArray, file);
    QFETCH(bool, loadedBefore);
    QFETCH(QString, messagePart);

    writeServerFile(toQt(testbytes::simpleFile(7)));
    // The rows quote the English messages: the window speaks its captions' language.
    auto form = makeForm(serverConfig() + "langue = en\r\n");
    // With loadedBefore, the panel is shown with index 2 and row 3 current, so a refusal has
    // visible state to keep. Otherwise nothing was loaded and levelTable() stays empty.
    if (loadedBefore) {
        form->Command3_Click();
        form->Command2_Click(2); // index 2
        form->List1->setCurrentRow(3);
    }
    // levelTable() returns an optional. A refused reload must keep it absent if it was absent, and
    // keep its records if it was present.
    const auto tableBefore = form->levelTable();
    const QStringList linesBefore = listLines(form->List1);
    const QString text1 = form->Text1->text();
    const QString text2 = form->Text2->text();

    if (file == "<none>") {
        QVERIFY(QFile::remove(expDat()));
    } else {
        writeServerFile(file);
    }
    form->Command3_Click();

    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].contains(expDat()) && messages_[0].contains(messagePart),
             qPrintable(messages_[0]));
    QCOMPARE(!form->Picture1->isHidden(), loadedBefore);
    QCOMPARE(form->levelTable().has_value(), tableBefore.has_value());
    if (tableBefore) {
        QCOMPARE((*form->levelTable())[3].Xp, (*tableBefore)[3].Xp);
    }
    QCOMPARE(listLines(form->List1), linesBefore);
    QCOMPARE(form->Text1->text(), text1);
    QCOMPARE(form->Text2->text(), text2);
    if (file == "<none>") {
        QVERIFY(!QFile::exists(expDat())); // a load never creates the file
    }
}

// Buttons 0 and 1 lower and raise Level Max, and buttons 2 and 3 raise and lower the index. Going
// up, Level Max stops at 250 and the index at 30. Steps add or subtract exactly 1 from what the
// box holds, so 7.5 becomes 8.5 and a typed 0 becomes 1.
void TestForm1::spinButtons_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("newText1");
    QTest::addColumn<QString>("newText2");
    QTest::addColumn<int>("lineCount");
    // Lowering Level Max to 1 or to 0.5 leaves one line, so row 3 is gone and row 0 becomes
    // current. Spins that change nothing keep the ten loaded lines.
    QTest::addColumn<int>("rowAfter"); // the current row after the click; it was 3

    QTest::newRow("< from 2 to 1") << 0 << "2"
                                   << "1"
                                   << "1"
                                   << "1" << 1 << 0;
    QTest::newRow("< at 1 changes nothing") << 0 << "1"
                                            << "1"
                                            << "1"
                                            << "1" << 10 << 3;
    QTest::newRow("> from 249 to 250") << 1 << "249"
                                       << "1"
                                       << "250"
                                       << "1" << 250 << 3;
    QTest::newRow("> at 250 changes nothing") << 1 << "250"
                                              << "1"
                                              << "250"
                                              << "1" << 10 << 3;
    QTest::newRow("index > from 29 to 30") << 2 << "10"
                                           << "29"
                                           << "10"
                                           << "30" << 10 << 3;
    QTest::newRow("index > at 30 changes nothing") << 2 << "10"
                                                   << "30"
                                                   << "10"
                                                   << "30" << 10 << 3;
    QTest::newRow("index < at 1 changes nothing") << 3 << "10"
                                                  << "1"
                                                  << "10"
                                                  << "1" << 10 << 3;
    QTest::newRow("typed index 0: > gives 1") << 2 << "10"
                                              << "0"
                                              << "10"
                                              << "1" << 10 << 3;
    QTest::newRow("typed 300: < comes back to 250") << 0 << "300"
                                                    << "1"
                                                    << "250"
                                                    << "1" << 250 << 3;
    QTest::newRow("typed 300: > changes nothing") << 1 << "300"
                                                  << "1"
                                                  << "300"
                                                  << "1" << 10 << 3;
    QTest::newRow("typed fraction keeps it") << 2 << "10"
                                             << "7.5"
                                             << "10"
                                             << "8.5" << 10 << 3;
    // Going down, a value of 1 stays, while a larger value loses exactly 1 even if the result is
    // below 1. So 1.5 gives 0.5, and 1.00001 gives the double result printed in full, not in
    // exponent form.
    QTest::newRow("a small fraction stays in plain decimal form")
        << 3 << "10"
        << "1.00001"
        << "10"
        << "0.0000100000000000655" << 10 << 3;
    QTest::newRow("1.5 down gives 0.5") << 0 << "1.5"
                                        << "1"
                                        << "0.5"
                                        << "1" << 1 << 0;
}

void TestForm1::spinButtons() {
    QFETCH(int, index);
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(QString, newText1);
    QFETCH(QString, newText2);
    QFETCH(int, lineCount);
    QFETCH(int, rowAfter);

    writeServerFile(toQt(testbytes::simpleFile(10)));
    auto form = makeForm(serverConfig());
    form->Command3_Click();
    form->Text1->setText(text1);
    form->Text2->setText(text2);
    form->List1->setCurrentRow(3);
    const QString text3 = form->Text3->text();

    form->Command2[index]->click();

    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(form->Text1->text(), newText1);
    QCOMPARE(form->Text2->text(), newText2);
    QCOMPARE(form->List1->count(), lineCount);
    // The row that was current stays current and selected; when the list no
    // longer has it, the nearest row does, and the XP Level box shows its experience.
    QCOMPARE(form->List1->currentRow(), rowAfter);
    QCOMPARE(form->List1->selectedItems(), QList<QListWidgetItem*>{form->List1->item(rowAfter)});
    // If row 3 is still current, the box keeps its text. A new current row r shows record r+1's
    // raw Xp, 100*(r+1), which is 100 for row 0.
    QCOMPARE(form->Text3->text(), rowAfter == 3 ? text3 : QString::number(100 * (rowAfter + 1)));
}

void TestForm1::spinRefusesWhatCannotBeShown() {
    writeServerFile(toQt(testbytes::simpleFile(10)));
    auto form = makeForm(serverConfig());
    form->Command3_Click();
    const QStringList before = listLines(form->List1);

    // A box holding no number: the click is refused and says why.
    form->Text2->setText("abc");
    // Text2 still holds "abc" when < is clicked next, and that is what makes the list for Level
    // Max 9 impossible to build.
    form->Command2_Click(2);
    QCOMPARE(messages_.size(), 1);
    QCOMPARE(form->Text2->text(), QString("abc"));

    // Level Max may not step to a value whose list the index cannot make.
    form->Command2_Click(0);
    QCOMPARE(messages_.size(), 2);
    QCOMPARE(form->Text1->text(), QString("10"));
    QCOMPARE(listLines(form->List1), before);

    // Unknown indices do nothing.
    form->Command2_Click(7);
    QCOMPARE(messages_.size(), 2);
}

void TestForm1::selectLineAndPressEnter() {
    writeServerFile(toQt(testbytes::simpleFile(10)));
    auto form = makeForm(serverConfig());
    form->Command3_Click();
    // With index 2, each line shows its Xp divided by 2, so record 5's 500 appears as 250.
    form->Command2_Click(2); // index 2

    form->List1->setCurrentRow(4);
    QCOMPARE(form->Text3->text(), QString("500")); // the raw Xp, not the divided line
    QCOMPARE(form->List1->item(4)->text(), QString("level 5\t ( 250 )"));

    form->Text3->setFocus();
    form->Text3->selectAll();
    // keyClicks replaces the selected text in the box.
    QTest::keyClicks(form->Text3, "1000");
    QCOMPARE(form->List1->item(4)->text(),
             QString("level 5\t ( 250 )")); // nothing stored before Enter
    QTest::keyClick(form->Text3, Qt::Key_Return);
    // Return stores 1000 into both Xp and Xp2 of record 5, and the line shows 1000/2 = 500. The
    // selection is cleared while the box keeps its text.
    QCOMPARE(form->List1->item(4)->text(), QString("level 5\t ( 500 )"));
    QCOMPARE((*form->levelTable())[5].Xp, 1000.0);
    QCOMPARE((*form->levelTable())[5].Xp2, 1000.0);
    QVERIFY(form->List1->selectedItems().isEmpty());
    QCOMPARE(form->Text3->text(), QString("1000"));

    // A second Enter without a selection stores into record 0, which no line shows.
    const QStringList lines = listLines(form->List1);
    // Key_Enter, the keypad key, stores just as Key_Return does.
    QTest::keyClick(form->Text3, Qt::Key_Enter);
    QCOMPARE((*form->levelTable())[0].Xp, 1000.0);
    QCOMPARE(listLines(form->List1), lines);

    // The final line's record takes a number too.
    form->List1->setCurrentRow(9);
    QCOMPARE(form->Text3->text(), QString("900"));
    QVERIFY(messages_.isEmpty());
}

void TestForm1::enterRefusesNonNumbers() {
    writeServerFile(toQt(testbytes::simpleFile(10)));
    auto form = makeForm(serverConfig());
    form->Command3_Click();
    form->List1->setCurrentRow(2);
    const QStringList lines = listLines(form->List1);

    for (const QString& text : {QString(""), QString("abc")}) {
        form->Text3->setText(text);
        // 13 is the Enter key code, passed straight to the handler. The empty box and the letters
        // are each refused with a message, and record 3 keeps 300.
        form->Text3_KeyPress(13);
    }
    QCOMPARE(messages_.size(), 2);
    QCOMPARE((*form->levelTable())[3].Xp, 300.0);
    QCOMPARE(listLines(form->List1), lines);

    // A store whose list cannot be shown is refused as a whole.
    form->Text2->setText("0");
    form->Text3->setText("77");
    form->Text3_KeyPress(13);
    QCOMPARE(messages_.size(), 3);
    QCOMPARE((*form->levelTable())[3].Xp, 300.0);
}

void TestForm1::localeDecimalSeparator() {
    // The form takes its decimal separator when it is built. Resetting the default to US English
    // right after does not change it, so ',' stays in effect.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    writeServerFile(toQt(testbytes::simpleFile(4)));
    auto form = makeForm(serverConfig());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(form->decimalSeparator(), ',');
    form->Command3_Click();
    form->List1->setCurrentRow(0);
    form->Text3->setText("99,9");
    form->Text3_KeyPress(13);
    QVERIFY(messages_.isEmpty());
    // "99,9" parses as 99.9, the box shows it back with a comma, and the line drops the fraction,
    // showing 99.
    QCOMPARE((*form->levelTable())[1].Xp, 99.9);
    form->List1->setCurrentRow(0);
    QCOMPARE(form->Text3->text(), QString("99,9"));
    QCOMPARE(form->List1->item(0)->text(), QString("level 1\t ( 99 )"));
}

void TestForm1::fileFromAnotherLocaleLoads_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QByteArray>("experience");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("box");
    // The Xp text is written into the file in either locale's format and must load whatever the
    // window's locale. At 10^15 and above the line keeps exponent form, such as 1.5E+15. Smaller
    // values lose their fraction, so 2500.5 shows as 2500.
    QTest::newRow("saved in French, read in English")
        << QLocale(QLocale::English, QLocale::UnitedStates) << QByteArray("1,5E+15")
        << "level 1\t ( 1.5E+15 )"
        << "1.5E+15";
    QTest::newRow("saved in English, read in French")
        << QLocale(QLocale::French, QLocale::France) << QByteArray("2500.5") << "level 1\t ( 2500 )"
        << "2500,5";
}

void TestForm1::fileFromAnotherLocaleLoads() {
    QFETCH(QLocale, locale);
    QFETCH(QByteArray, experience);
    QFETCH(QString, line);
    QFETCH(QString, box);
    const std::string xp = experience.toStdString();
    writeServerFile(
        toQt(testbytes::rawFile(3, {{0, "0", "0", "0"}, {1, "1", xp, xp}, {2, "2", "0", "0"}})));
    // Only the form's construction sees this row's locale; the default goes back to US English
    // before the load runs.
    QLocale::setDefault(locale);
    auto form = makeForm(serverConfig());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    form->Command3_Click();
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(form->List1->item(0)->text(), line);
    // The box shows it by the window's locale.
    form->List1->setCurrentRow(0);
    QCOMPARE(form->Text3->text(), box);
}

void TestForm1::saveWritesTheFileBackupAndReloads() {
    // Level Max 2, record 1 with LevelCode 1 and Xp 1500, saved with index 2.
    const QByteArray original = toQt(
        testbytes::rawFile(3, {{0, "0", "0", "0"}, {1, "1", "1500", "1500"}, {2, "2", "0", "0"}}));
    writeServerFile(original);
    auto form = makeForm(serverConfig());
    form->Command3_Click();
    form->Command2_Click(2);
    QCOMPARE(form->Text2->text(), QString("2"));
    // Save divides each Xp by the index, 1500/2 = 750. It writes Exp.dat, keeps the previous file
    // as Exp.dat.sav, and reloads, which puts the index back to 1.
    form->Command4_Click();
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));

    const QByteArray expected = toQt(testbytes::twoLevelFile("750"));
    // The size check fixes the byte count of a two-level file, so a layout change shows up before
    // the content compare.
    QCOMPARE(expected.size(), 792);
    QCOMPARE(readAll(expDat()), expected);
    QCOMPARE(readAll(backup()), original);
    QCOMPARE(form->Text2->text(), QString("1"));
    QCOMPARE(form->List1->item(0)->text(), QString("level 1\t ( 750 )"));

    // Saving again with index 2 divides again; the backup is the first save's file.
    form->Command2_Click(2);
    form->Command4_Click();
    // 375 = 750/2. The backup now holds the first save's output, so only the file just replaced is
    // kept.
    QCOMPARE(form->List1->item(0)->text(), QString("level 1\t ( 375 )"));
    QCOMPARE(readAll(backup()), expected);
}

// For a save, Level Max must be a whole number from 1 to 250 and the index must be a number above
// 0. Each row breaks exactly one box.
void TestForm1::saveRefusesBadBoxes_data() {
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::newRow("Level Max no number") << "abc"
                                         << "1";
    QTest::newRow("Level Max 0") << "0"
                                 << "1";
    QTest::newRow("Level Max 251") << "251"
                                   << "1";
    QTest::newRow("Level Max fraction") << "2.5"
                                        << "1";
    QTest::newRow("index 0") << "5"
                             << "0";
    QTest::newRow("index no number") << "5"
                                     << "";
}

void TestForm1::saveRefusesBadBoxes() {
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    const QByteArray original = toQt(testbytes::simpleFile(10));
    writeServerFile(original);
    auto form = makeForm(serverConfig());
    form->Command3_Click();
    form->Text1->setText(text1);
    form->Text2->setText(text2);
    form->Command4_Click();
    QCOMPARE(messages_.size(), 1);
    // A refused save writes nothing: Exp.dat is unchanged, no backup exists, and both boxes keep
    // what was typed.
    QCOMPARE(readAll(expDat()), original);
    QVERIFY(!QFile::exists(backup()));
    QCOMPARE(form->Text1->text(), text1);
    QCOMPARE(form->Text2->text(), text2);
}

void TestForm1::failedSaveKeepsEverything() {
    const QByteArray original = toQt(testbytes::simpleFile(10));
    writeServerFile(original);
    auto form = makeForm(serverConfig());
    form->Command3_Click();
    form->Command2_Click(2);
    QVERIFY(QDir().mkdir(backup())); // a folder stands where the backup must go
    form->Command4_Click();
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].contains(expDat()), qPrintable(messages_[0]));
    // Exp.dat still holds the original bytes, and the table, the index box and the lines stay as
    // they were. Record 3's 300 still shows as 150 at index 2.
    QCOMPARE(readAll(expDat()), original);
    QCOMPARE(form->Text2->text(), QString("2")); // no reload ran
    QCOMPARE((*form->levelTable())[3].Xp, 300.0);
    QCOMPARE(form->List1->item(2)->text(), QString("level 3\t ( 150 )"));
}

void TestForm1::largeValuesShowWholeInTheList() {
    // Values of 10^15 and more, in exponent form, are not cut with "…".
    writeServerFile(
        toQt(testbytes::rawFile(4, {{0, "0", "0", "0"},
                                    {1, "1", "1234567890123456789", "1234567890123456789"},
                                    {2, "2", "1.23456789012345E+300", "1.23456789012345E+300"},
                                    {3, "3", "0", "0"}})));
    auto form = makeForm(serverConfig() + "langue = en\r\n");
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->Command3_Click();
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(form->List1->item(1)->text(), QString("level 2\t ( 1.23456789012345E+300 )"));
    // With uniform item sizes, the list uses one width for all lines. The loop compares that width
    // with the width rows 0 and 1 need alone, so neither long value is cut.
    for (const int row : {0, 1}) {
        const int shown = form->List1->visualItemRect(form->List1->item(row)).width();
        // Each line measured on its own: the width its whole text needs.
        form->List1->setUniformItemSizes(false);
        const int needed = form->List1->visualItemRect(form->List1->item(row)).width();
        form->List1->setUniformItemSizes(true);
        QVERIFY2(shown >= needed,
                 qPrintable(QString("line %1: %2 < %3").arg(row).arg(shown).arg(needed)));
    }
    // An ordinary table keeps the width of its lines: no sideways scrolling.
    writeServerFile(toQt(testbytes::simpleFile(10)));
    form->Command3_Click();
    // Reloading a ten-level table must shrink the lines back. A maximum of 0 means no sideways
    // scroll range is left over from the long values.
    QCOMPARE(form->List1->horizontalScrollBar()->maximum(), 0);
}

namespace {

// Closes the modal message box that opens, after noting its size, its text
// and where it opened.
struct BoxCloser {
    // Polls every 20 ms for a QMessageBox that is the active modal widget. It must exist before
    // the call that opens the box, because exec() blocks until this timer closes it. frameGeometry
    // includes the window frame, so its centre compares directly with the form's frameGeometry.
    BoxCloser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            // count rises once for each box closed. A second box would overwrite geometry and
            // text.
            ++count;
            geometry = box->frameGeometry();
            text = box->text();
            box->close();
        });
        timer.start(20);
    }
    QTimer timer;
    int count = 0;
    QRect geometry;
    QString text;
};

} // namespace

void TestForm1::messageBoxKeepsAReadableWidth() {
    writeServerFile(toQt(testbytes::simpleFile(10)));
    writeAll(dir_->filePath("program/config.cfg"), serverConfig() + "langue = en\r\n");
    // No reporter is set, so the refusal opens a real message box. A 10,000-character entry must
    // be abbreviated: the text gives its length, and the box is at most 600 pixels wide.
    Form1 form(dir_->filePath("program")); // the message box, no reporter
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Command3_Click();
    form.List1->setCurrentRow(2);
    form.Text3->setText(QString(10000, '7'));
    BoxCloser closer;
    // The call returns only after BoxCloser has closed the modal box, so count is already 1.
    form.Text3_KeyPress(13);
    QCOMPARE(closer.count, 1);
    QVERIFY2(closer.text.contains("(10000 characters)"), qPrintable(closer.text));
    QVERIFY2(closer.geometry.width() <= 600, qPrintable(QString::number(closer.geometry.width())));
}

void TestForm1::messagesOpenOverTheWindow_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("start-up, window placed by the program") << "start-up";
    QTest::newRow("start-up, window moved before it shows") << "start-up moved";
    QTest::newRow("a refusal in a loaded window") << "refusal";
}

void TestForm1::messagesOpenOverTheWindow() {
    QFETCH(QString, when);
    const bool startUp = when.startsWith("start-up");
    if (!startUp) {
        writeServerFile(toQt(testbytes::simpleFile(10)));
        writeAll(dir_->filePath("program/config.cfg"), serverConfig());
    }
    // No config.cfg at start-up: the message waits for the window, then shows over it.
    Form1 form(dir_->filePath(startUp ? "no-such-folder" : "program"));
    form.Form_Load();
    BoxCloser closer;
    // 100 ms of events with the window still hidden gives the closer about five polls. The message
    // must not have opened yet.
    QTest::qWait(100);
    QCOMPARE(closer.count, 0);
    if (when == "start-up moved") {
        form.move(200, 150);
    }
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (startUp) {
        // QTRY_COMPARE keeps processing events until the box, which opens once the window is
        // shown, has been caught.
        QTRY_COMPARE(closer.count, 1);
        QVERIFY2(closer.text.contains(dir_->filePath("no-such-folder/config.cfg")),
                 qPrintable(closer.text));
    } else {
        form.Command3_Click();
        form.Text1->setText("abc");
        // Level Max "abc" makes the save refuse, which opens a box while the window is shown.
        form.Command4_Click();
        QCOMPARE(closer.count, 1);
    }
    // Centred over the window, wherever that is; the program puts its window
    // in the middle of the screen unless it was placed.
    const QPoint offCentre = closer.geometry.center() - form.frameGeometry().center();
    // The centres of the two frames are compared, with 2 pixels of Manhattan slack for rounding.
    QVERIFY2(offCentre.manhattanLength() <= 2,
             qPrintable(QString("box at %1,%2 %3x%4, window at %5,%6")
                            .arg(closer.geometry.x())
                            .arg(closer.geometry.y())
                            .arg(closer.geometry.width())
                            .arg(closer.geometry.height())
                            .arg(form.x())
                            .arg(form.y())));
    // Only the unmoved start-up row checks that the program centred the window on the available
    // screen area. The moved row checks that the move was kept.
    if (when == "start-up") {
        const QPoint screenCentre = form.screen()->availableGeometry().center();
        QVERIFY((form.frameGeometry().center() - screenCentre).manhattanLength() <= 2);
    } else if (when == "start-up moved") {
        QCOMPARE(form.pos(), QPoint(200, 150));
    }
}

// Creates the QApplication that widgets need and runs every test slot. The moc include supplies
// the Q_OBJECT code for TestForm1, which is declared in this file.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
