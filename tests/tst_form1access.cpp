// The window for an operator without a mouse or with a screen reader: every
// step of the job by keyboard, and every control named in the window's language.

#include "expdatfile.h"
#include "form1.h"
#include "testbytes.h"
#include "testfiles.h"
#include "windowpicture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

using namespace lxe;
using lxe::app::Form1;
using testfiles::toQt;
using testfiles::writeAll;

namespace {

// While it lives, runs `act` on each popup menu that opens (once per menu),
// remembering the menus and where they opened; a popup that `act` leaves open
// is closed, so that a wrong key fails the test instead of blocking it.
class PopupWatcher {
public:
    explicit PopupWatcher(std::function<void(QMenu*)> act = {})
        : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(10);
    }

    // Lets the events run until a menu has opened (up to `patience`, as a
    // loaded machine may take a while), then a little more.
    void settle(std::chrono::milliseconds patience = std::chrono::seconds(5)) {
        QDeadlineTimer deadline(patience);
        while (menus.isEmpty() && !deadline.hasExpired()) {
            QTest::qWait(20);
        }
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(20);
        }
        look();
    }

    QList<QMenu*> menus;
    QList<QPoint> positions;

private:
    void look() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        if (!menus.contains(menu) || menu != last_) {
            menus << menu;
            positions << menu->pos();
            last_ = menu;
            if (act_) {
                act_(menu);
                return;
            }
        }
        menu->close();
        last_ = nullptr;
    }

    std::function<void(QMenu*)> act_;
    QTimer timer_;
    QMenu* last_ = nullptr;
};

QPoint underLabel(const QWidget* label) {
    return label->mapToGlobal(QPoint(0, label->height()));
}

// Waits for the focus to reach `widget`, by its focus event: a loaded machine
// may take a while to hand the window the keyboard back, and no fixed time
// is long enough for every load.
bool waitForFocus(QWidget* widget) {
    QSignalSpy changes(qApp, &QApplication::focusChanged);
    while (QApplication::focusWidget() != widget) {
        if (!changes.wait(30000)) {
            return QApplication::focusWidget() == widget;
        }
    }
    return true;
}

// The accessibility events the window sends of its own while it lives, as
// a screen reader would receive them.
class EventRecorder {
public:
    EventRecorder()
        : watch_([this](QObject* object, QAccessible::Event type) {
            seen_.push_back({object, type});
        }) {}

    bool saw(QObject* object, QAccessible::Event type) const {
        return std::find(seen_.begin(), seen_.end(), std::pair{object, type}) != seen_.end();
    }

private:
    std::vector<std::pair<QObject*, QAccessible::Event>> seen_;
    app::AccessibleEventWatch watch_;
};

// The contrast ratio of two colours as WCAG 2.2 measures it.
double contrast(QColor a, QColor b) {
    const auto luminance = [](QColor colour) {
        const auto channel = [](double value) {
            return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(QColor top, QColor below) {
    const double alpha = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * alpha + below.redF() * (1 - alpha)),
                            static_cast<float>(top.greenF() * alpha + below.greenF() * (1 - alpha)),
                            static_cast<float>(top.blueF() * alpha + below.blueF() * (1 - alpha)));
}

} // namespace

class TestForm1Access : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wholeJobByKeyboard();
    void menuKeysFollowTheCaptions_data();
    void menuKeysFollowTheCaptions();
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void noControlIsNameless_data();
    void noControlIsNameless();
    void menuLabelsCanBePressed_data();
    void menuLabelsCanBePressed();
    void altLettersNeverTypeIntoABox_data();
    void altLettersNeverTypeIntoABox();
    void currentRowStaysCurrent_data();
    void currentRowStaysCurrent();
    void spinButtonsSayTheirBoxesNumber();
    void rowsReadInTheCaptionsLanguage_data();
    void rowsReadInTheCaptionsLanguage();
    void windowIsAFrameAndRowsFocusWithTheList();
    void menusOpenedByKeysStartOnTheirFirstItem_data();
    void menusOpenedByKeysStartOnTheirFirstItem();
    void saveSaysWhatItDid_data();
    void saveSaysWhatItDid();
    void focusRingsAndTheSaveLineStandOut();

private:
    std::unique_ptr<Form1> shownForm(const QByteArray& moreConfig);
    QString expDat() const { return dir_->filePath("server/Script/Exp.dat"); }

    std::unique_ptr<QTemporaryDir> dir_;
    QStringList messages_;
};

void TestForm1Access::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestForm1Access::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkpath("program"));
    QVERIFY(QDir(dir_->path()).mkpath("server/Script"));
    writeAll(expDat(), toQt(testbytes::simpleFile(10)));
    messages_.clear();
}

void TestForm1Access::cleanup() {
    dir_.reset();
}

std::unique_ptr<Form1> TestForm1Access::shownForm(const QByteArray& moreConfig) {
    writeAll(dir_->filePath("program/config.cfg"),
             "server path = " + dir_->filePath("server").toUtf8() + "\r\n" + moreConfig);
    auto form = std::make_unique<Form1>(dir_->filePath("program"));
    form->setReporter([this](const QString& message) { messages_ << message; });
    form->Form_Load();
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) {
        return nullptr;
    }
    return form;
}

void TestForm1Access::wholeJobByKeyboard() {
    // Load, select a level, type, Enter, Save: keys only, as the French window starts.
    auto form = shownForm({});
    QVERIFY(form);

    // F10 opens Edition under its label; Escape closes it.
    {
        PopupWatcher watcher([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
        QTest::keyClick(form.get(), Qt::Key_F10);
        watcher.settle();
        QCOMPARE(watcher.menus, QList<QMenu*>{form->Edit.get()});
        QCOMPARE(watcher.positions.first(), underLabel(form->Label5[0]));
    }
    QVERIFY(form->Picture1->isHidden());
    // Shortcuts go to the active window: the offscreen platform, unlike a
    // window manager, does not always hand activation back when a popup
    // closes, so the test gives it back before each try below.

    // Alt+O opens Outils under its label on its first item; Enter runs it, which loads.
    {
        PopupWatcher watcher([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Return); });
        // A slow machine may deliver the key before the closed popup has
        // handed the keyboard back; the key is then lost, as it would be for
        // a person typing that fast, and pressed again.
        for (int attempt = 0; attempt < 3 && watcher.menus.isEmpty(); ++attempt) {
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            QTest::keyClick(form.get(), Qt::Key_O, Qt::AltModifier);
            watcher.settle(std::chrono::seconds(2));
        }
        QCOMPARE(watcher.menus, QList<QMenu*>{form->Tools.get()});
        QCOMPARE(watcher.positions.first(), underLabel(form->Label5[1]));
    }
    QVERIFY(form->Picture1->isVisible());
    QCOMPARE(form->List1->count(), 10);
    // The load put focus in the list; it shows once the window is active
    // again (see above), which a loaded machine may take a while to give.
    form->activateWindow();
    QVERIFY(waitForFocus(form->List1));

    // The first Down goes from level 1 to level 2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(form->List1->currentRow(), 1);
    QCOMPARE(form->Text3->text(), QString("200"));

    // Tab to the XP Level box, type, Enter.
    for (int i = 0; i < 10 && QApplication::focusWidget() != form->Text3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), form->Text3);
    QTest::keyClick(form->Text3, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form->Text3, "12345");
    QTest::keyClick(form->Text3, Qt::Key_Return);
    QCOMPARE(form->List1->item(1)->text(), QString("level 2\t ( 12345 )"));

    // Tab to Save and press it with Space.
    for (int i = 0; i < 10 && QApplication::focusWidget() != form->Command4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), form->Command4);
    QTest::keyClick(form->Command4, Qt::Key_Space);
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));

    const QByteArray saved = testfiles::readAll(expDat());
    const auto table = expdat::decodeFile(expdat::Bytes(saved.begin(), saved.end()), '.');
    QVERIFY(table.ok());
    QCOMPARE(table.value().table[2].Xp, 12345.0);
    QCOMPARE(table.value().table[3].Xp, 300.0);
}

void TestForm1Access::menuKeysFollowTheCaptions_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("menu"); // empty: no menu opens

    const QByteArray en = "langue = en\r\n";
    const QByteArray fr = "langue = fr\r\n";
    QTest::newRow("English: F10") << en << int(Qt::Key_F10) << "Edit";
    QTest::newRow("English: Alt+E") << en << (Qt::ALT | Qt::Key_E).toCombined() << "Edit";
    QTest::newRow("English: Alt+T") << en << (Qt::ALT | Qt::Key_T).toCombined() << "Tools";
    QTest::newRow("English: Alt+O, the French key")
        << en << (Qt::ALT | Qt::Key_O).toCombined() << "Tools";
    QTest::newRow("French: F10") << fr << int(Qt::Key_F10) << "Edit";
    QTest::newRow("French: Alt+E") << fr << (Qt::ALT | Qt::Key_E).toCombined() << "Edit";
    QTest::newRow("French: Alt+O") << fr << (Qt::ALT | Qt::Key_O).toCombined() << "Tools";
    QTest::newRow("French: Alt+T, the English key")
        << fr << (Qt::ALT | Qt::Key_T).toCombined() << "Tools";
    QTest::newRow("Alt+X opens nothing") << fr << (Qt::ALT | Qt::Key_X).toCombined() << "";
    QTest::newRow("design captions: Alt+O")
        << QByteArray() << (Qt::ALT | Qt::Key_O).toCombined() << "Tools";
    QTest::newRow("a plain letter opens nothing") << en << int(Qt::Key_T) << "";
}

void TestForm1Access::menuKeysFollowTheCaptions() {
    QFETCH(QByteArray, language);
    QFETCH(int, key);
    QFETCH(QString, menu);
    auto form = shownForm(language);
    QVERIFY(form);
    const QString labelsBefore = form->Label5[0]->text() + form->Label5[1]->text();
    PopupWatcher watcher;
    QTest::keyClick(form.get(), Qt::Key(key & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
    // A key that opens nothing is given a second, not the whole patience.
    watcher.settle(menu.isEmpty() ? std::chrono::seconds(1) : std::chrono::seconds(5));
    if (menu.isEmpty()) {
        QVERIFY(watcher.menus.isEmpty());
    } else {
        QCOMPARE(watcher.menus.size(), 1);
        QCOMPARE(watcher.menus.first()->objectName(), menu);
        const int label = menu == "Edit" ? 0 : 1;
        QCOMPARE(watcher.positions.first(), underLabel(form->Label5[label]));
    }
    // The captions look as they did: no mnemonic marks.
    QCOMPARE(form->Label5[0]->text() + form->Label5[1]->text(), labelsBefore);
    QVERIFY(!labelsBefore.contains('&'));
}

void TestForm1Access::everyControlIsNamed_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description"); // "*": any, but not empty

    const QByteArray en = "langue = en\r\n";
    const QByteArray fr = "langue = fr\r\n";
    const auto row = [](const char* tag, const QByteArray& language, const char* control,
                        const QString& name, const QString& description = "*") {
        QTest::newRow(tag) << language << QString(control) << name << description;
    };
    row("en Edition label", en, "Label5[0]", "Edition", "Opens the Edition menu (F10 or Alt+E)");
    row("en Tools label", en, "Label5[1]", "Tools", "Opens the Tools menu (Alt+T)");
    row("en panel", en, "Picture1", "Level and XP editor", "");
    row("en list", en, "List1", "Levels and experience");
    row("en Level Max box", en, "Text1", "Level Max.", "Highest level, 1 to 250");
    row("en index box", en, "Text2", "Multiplying Index");
    row("en XP box", en, "Text3", "XP Level");
    row("en Level Max <", en, "Command2[0]", "Level Max: lower", "");
    row("en Level Max >", en, "Command2[1]", "Level Max: raise", "");
    row("en index >", en, "Command2[2]", "Multiplying index: raise");
    row("en index <", en, "Command2[3]", "Multiplying index: lower");
    row("en Reload", en, "Command3", "Reload");
    row("en Save", en, "Command4", "Save file");
    row("fr Edition label", fr, "Label5[0]", "Edition", "Ouvre le menu Edition (F10 ou Alt+E)");
    row("fr Outils label", fr, "Label5[1]", "Outils", "Ouvre le menu Outils (Alt+O)");
    row("fr panel", fr, "Picture1", "Éditeur de niveaux et d’XP", "");
    row("fr list", fr, "List1", "Niveaux et expérience");
    row("fr Level Max box", fr, "Text1", "Niveau Max.", "Niveau le plus haut, de 1 à 250");
    row("fr index box", fr, "Text2", "Indice Multiplicateur");
    row("fr XP box", fr, "Text3", "Niveau d'XP");
    row("fr Level Max <", fr, "Command2[0]", "Niveau Max. : baisser", "");
    row("fr Level Max >", fr, "Command2[1]", "Niveau Max. : monter", "");
    row("fr index >", fr, "Command2[2]", "Indice multiplicateur : monter");
    row("fr index <", fr, "Command2[3]", "Indice multiplicateur : baisser");
    row("fr Reload", fr, "Command3", "Recharger");
    row("fr Save", fr, "Command4", "Sauvegarder");
}

void TestForm1Access::everyControlIsNamed() {
    QFETCH(QByteArray, language);
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    // Switched from the other language, so that a text set only once shows.
    auto form = shownForm(language == "langue = en\r\n" ? "langue = fr\r\n" : "langue = en\r\n");
    QVERIFY(form);
    (language == "langue = en\r\n" ? form->LngEnu : form->LngFr)->trigger();
    form->Command3_Click();

    const std::map<QString, QWidget*> controls{{"Label5[0]", form->Label5[0]},
                                               {"Label5[1]", form->Label5[1]},
                                               {"Picture1", form->Picture1},
                                               {"List1", form->List1},
                                               {"Text1", form->Text1},
                                               {"Text2", form->Text2},
                                               {"Text3", form->Text3},
                                               {"Command2[0]", form->Command2[0]},
                                               {"Command2[1]", form->Command2[1]},
                                               {"Command2[2]", form->Command2[2]},
                                               {"Command2[3]", form->Command2[3]},
                                               {"Command3", form->Command3},
                                               {"Command4", form->Command4}};
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(controls.at(control));
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    const QString actual = accessible->text(QAccessible::Description);
    if (description == "*") {
        QVERIFY2(!actual.isEmpty(), qPrintable(control));
    } else if (!description.isEmpty()) {
        QCOMPARE(actual, description);
    }
    // A caption is the label of its box.
    if (control.startsWith("Text")) {
        const auto labels = accessible->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QVERIFY(qobject_cast<QLabel*>(labels.first().first->object()));
    }
}

void TestForm1Access::noControlIsNameless_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::newRow("English") << QByteArray("langue = en\r\n");
    QTest::newRow("French") << QByteArray("langue = fr\r\n");
    QTest::newRow("design captions") << QByteArray();
}

void TestForm1Access::noControlIsNameless() {
    QFETCH(QByteArray, language);
    auto form = shownForm(language);
    QVERIFY(form);
    form->Command3_Click();
    // Every object a screen reader reaches from the window, list lines aside,
    // has a name, and no two controls side by side share one.
    QList<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(form.get())};
    int seen = 0;
    while (!pending.isEmpty()) {
        QAccessibleInterface* node = pending.takeFirst();
        QStringList siblingNames;
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child || child->state().invisible) {
                continue;
            }
            const bool listLine = node->role() == QAccessible::List;
            if (listLine || child->role() == QAccessible::ScrollBar) {
                continue;
            }
            ++seen;
            const QString name = child->text(QAccessible::Name);
            const QString what = child->object() ? child->object()->objectName() : "?";
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable(what + " has no name"));
            if (child->role() != QAccessible::StaticText) {
                QVERIFY2(!siblingNames.contains(name), qPrintable(what + ": twice " + name));
                siblingNames << name;
            }
            pending << child;
        }
    }
    QVERIFY2(seen >= 16, qPrintable(QString::number(seen)));
}

void TestForm1Access::menuLabelsCanBePressed_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<int>("label");
    QTest::newRow("English, Edition") << QByteArray("langue = en\r\n") << 0;
    QTest::newRow("English, Tools") << QByteArray("langue = en\r\n") << 1;
    QTest::newRow("French, Edition") << QByteArray("langue = fr\r\n") << 0;
    QTest::newRow("French, Outils") << QByteArray("langue = fr\r\n") << 1;
}

void TestForm1Access::menuLabelsCanBePressed() {
    QFETCH(QByteArray, language);
    QFETCH(int, label);
    auto form = shownForm(language);
    QVERIFY(form);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(form->Label5[label]);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ButtonMenu);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

    PopupWatcher watcher;
    actions->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(watcher.menus.isEmpty()); // not before the reader's call has returned
    QTRY_COMPARE(watcher.menus.size(), 1);
    QCOMPARE(watcher.menus.first(), label == 0 ? form->Edit.get() : form->Tools.get());
    QCOMPARE(watcher.positions.first(), underLabel(form->Label5[label]));
}

void TestForm1Access::altLettersNeverTypeIntoABox_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("letter");
    QTest::addColumn<bool>("opensTools");
    const QByteArray en = "langue = en\r\n";
    const QByteArray fr = "langue = fr\r\n";
    QTest::newRow("English, Level Max, Alt+O") << en << "Text1" << int(Qt::Key_O) << true;
    QTest::newRow("English, index, Alt+T") << en << "Text2" << int(Qt::Key_T) << true;
    QTest::newRow("French, XP Level, Alt+T") << fr << "Text3" << int(Qt::Key_T) << true;
    QTest::newRow("French, Level Max, Alt+O") << fr << "Text1" << int(Qt::Key_O) << true;
    QTest::newRow("English, XP Level, Alt+Q") << en << "Text3" << int(Qt::Key_Q) << false;
    QTest::newRow("French, index, Alt+5") << fr << "Text2" << int(Qt::Key_5) << false;
}

void TestForm1Access::altLettersNeverTypeIntoABox() {
    QFETCH(QByteArray, language);
    QFETCH(QString, box);
    QFETCH(int, letter);
    QFETCH(bool, opensTools);
    auto form = shownForm(language);
    QVERIFY(form);
    form->Command3_Click();
    QLineEdit* edit = box == "Text1" ? form->Text1 : box == "Text2" ? form->Text2 : form->Text3;
    edit->setFocus();
    QVERIFY(waitForFocus(edit));
    edit->selectAll();
    const QString before = edit->text();

    PopupWatcher watcher;
    QTest::keyClick(edit, Qt::Key(letter), Qt::AltModifier);
    watcher.settle(opensTools ? std::chrono::seconds(5) : std::chrono::seconds(1));
    QCOMPARE(edit->text(), before);
    QCOMPARE(watcher.menus, opensTools ? QList<QMenu*>{form->Tools.get()} : QList<QMenu*>{});
    // A Save afterwards is not refused for a letter in a box.
    form->Command4_Click();
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
}

void TestForm1Access::currentRowStaysCurrent_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("rowAfter");
    QTest::newRow("index up") << "spin 2" << 150;
    QTest::newRow("Level Max up") << "spin 1" << 150;
    QTest::newRow("Save") << "save" << 150;
    QTest::newRow("Save after an index step") << "spin 2, save" << 150;
    QTest::newRow("Reload") << "reload" << 150;
    QTest::newRow("Reload of a shorter file") << "shorter, reload" << 99;
}

// After a spin step, a Save or a Reload, the row that was current stays
// current, selected and in view; the list, after a Save or a Reload, has the
// focus, and its first Down goes to the next level.
void TestForm1Access::currentRowStaysCurrent() {
    QFETCH(QString, action);
    QFETCH(int, rowAfter);
    writeAll(expDat(), toQt(testbytes::simpleFile(200)));
    auto form = shownForm({});
    QVERIFY(form);
    form->Command3_Click();
    form->List1->setCurrentRow(150);
    form->List1->scrollToTop(); // the row is out of view
    const QString text3 = form->Text3->text();
    for (const QString& step : action.split(", ")) {
        if (step.startsWith("spin ")) {
            form->Command2[step.mid(5).toInt()]->click();
        } else if (step == "save") {
            form->Command4_Click();
        } else if (step == "reload") {
            form->Command3_Click();
        } else if (step == "shorter") {
            writeAll(expDat(), toQt(testbytes::simpleFile(100)));
        }
    }
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(form->List1->currentRow(), rowAfter);
    QCOMPARE(form->List1->selectedItems(), QList<QListWidgetItem*>{form->List1->item(rowAfter)});
    const QRect shown = form->List1->viewport()->rect();
    QVERIFY(shown.contains(form->List1->visualItemRect(form->List1->item(rowAfter))));
    if (action.startsWith("spin")) {
        QCOMPARE(form->Text3->text(), text3);
        return;
    }
    QVERIFY(waitForFocus(form->List1));
    // The XP Level box shows the row's experience as the file now holds it.
    QCOMPARE(form->Text3->text(),
             QString::number((*form->levelTable())[static_cast<std::size_t>(rowAfter + 1)].Xp));
    QTest::keyClick(form->List1, Qt::Key_Down);
    QCOMPARE(form->List1->currentRow(), std::min(rowAfter + 1, form->List1->count() - 1));
}

void TestForm1Access::spinButtonsSayTheirBoxesNumber() {
    auto form = shownForm("langue = en\r\n");
    QVERIFY(form);
    form->Command3_Click();
    QPushButton* raise = form->Command2[2];
    raise->setFocus();
    QVERIFY(waitForFocus(raise));
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(raise);
    QVERIFY(button->text(QAccessible::Description).startsWith("Multiplying index: 1."));

    EventRecorder events;
    QTest::keyClick(raise, Qt::Key_Space);
    QCOMPARE(form->Text2->text(), QString("2"));
    // The focused button now says the box's new number, and says that it changed.
    QVERIFY2(button->text(QAccessible::Description).startsWith("Multiplying index: 2."),
             qPrintable(button->text(QAccessible::Description)));
    QVERIFY(button->text(QAccessible::Description).contains("Always use the original file"));
    QVERIFY(events.saw(raise, QAccessible::DescriptionChanged));

    // Level Max's buttons follow their box, typed into too, in French after a switch.
    form->Text1->setText("7");
    form->LngFr->trigger();
    QCOMPARE(
        QAccessible::queryAccessibleInterface(form->Command2[0])->text(QAccessible::Description),
        QString("Niveau Max. : 7."));
}

void TestForm1Access::rowsReadInTheCaptionsLanguage_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    const QByteArray en = "langue = en\r\n";
    const QByteArray fr = "langue = fr\r\n";
    QTest::newRow("English, a level") << en << 3 << "Level 4: 400";
    QTest::newRow("English, the final level") << en << 9 << "Level 10: final level";
    QTest::newRow("French, a level") << fr << 3 << "niveau 4 : 400";
    QTest::newRow("French, the final level") << fr << 9 << "niveau 10 : niveau final";
}

void TestForm1Access::rowsReadInTheCaptionsLanguage() {
    QFETCH(QByteArray, language);
    QFETCH(int, row);
    QFETCH(QString, name);
    // Switched after the load: names follow the captions, not the load.
    auto form = shownForm(language == "langue = en\r\n" ? "langue = fr\r\n" : "langue = en\r\n");
    QVERIFY(form);
    form->Command3_Click();
    (language == "langue = en\r\n" ? form->LngEnu : form->LngFr)->trigger();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form->List1);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->childCount(), 10);
    QAccessibleInterface* line = list->child(row);
    QVERIFY(line);
    QCOMPARE(line->role(), QAccessible::ListItem);
    QCOMPARE(line->text(QAccessible::Name), name);
    QCOMPARE(list->indexOfChild(line), row);
    // What the list shows stays as it was.
    QVERIFY(form->List1->item(row)->text().contains('\t'));
    // After a step of the index, the same row reads its new number.
    form->Command2_Click(2);
    if (row == 3) {
        QVERIFY2(list->child(row)->text(QAccessible::Name).endsWith("200"),
                 qPrintable(list->child(row)->text(QAccessible::Name)));
    }
}

void TestForm1Access::windowIsAFrameAndRowsFocusWithTheList() {
    auto form = shownForm("langue = en\r\n");
    QVERIFY(form);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), form->windowTitle());

    form->Command3_Click();
    QVERIFY(waitForFocus(form->List1));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form->List1);
    form->List1->setCurrentRow(4);
    QVERIFY(list->child(4)->state().focused);
    QVERIFY(list->child(4)->state().selected);
    QCOMPARE(list->focusChild(), list->child(4));
    QVERIFY(!list->child(3)->state().focused);

    // Another control has the focus: the row stays selected, not focused.
    form->Text1->setFocus();
    QVERIFY(waitForFocus(form->Text1));
    QCOMPARE(form->List1->currentRow(), 4);
    QVERIFY(!list->child(4)->state().focused);
    QVERIFY(list->child(4)->state().selected);
    QCOMPARE(list->focusChild(), nullptr);
    QVERIFY(QAccessible::queryAccessibleInterface(form->Text1)->state().focused);
}

void TestForm1Access::menusOpenedByKeysStartOnTheirFirstItem_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("current"); // empty: no item
    QTest::newRow("F10") << "F10"
                         << "Edit"
                         << "Langue";
    QTest::newRow("Alt+E") << "Alt+E"
                           << "Edit"
                           << "Langue";
    QTest::newRow("Alt+T") << "Alt+T"
                           << "Tools"
                           << "Level and XP";
    QTest::newRow("a screen reader's press") << "press"
                                             << "Tools"
                                             << "Level and XP";
    QTest::newRow("a click") << "click"
                             << "Tools"
                             << "";
}

void TestForm1Access::menusOpenedByKeysStartOnTheirFirstItem() {
    QFETCH(QString, how);
    QFETCH(QString, menu);
    QFETCH(QString, current);
    auto form = shownForm("langue = en\r\n");
    QVERIFY(form);
    QString active = "not seen";
    PopupWatcher watcher([&](QMenu* shown) {
        active = shown->activeAction() ? shown->activeAction()->text() : QString();
        QTest::keyClick(shown, Qt::Key_Escape);
    });
    if (how == "F10") {
        QTest::keyClick(form.get(), Qt::Key_F10);
    } else if (how == "press") {
        QAccessible::queryAccessibleInterface(form->Label5[1])
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
    } else if (how == "click") {
        QTest::mouseClick(form->Label5[1], Qt::LeftButton);
    } else {
        QTest::keyClick(form.get(), how == "Alt+E" ? Qt::Key_E : Qt::Key_T, Qt::AltModifier);
    }
    watcher.settle();
    QCOMPARE(watcher.menus.size(), 1);
    QCOMPARE(watcher.menus.first()->objectName(), menu);
    QCOMPARE(active, current);
}

void TestForm1Access::saveSaysWhatItDid_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("line");
    const QByteArray en = "langue = en\r\n";
    const QByteArray fr = "langue = fr\r\n";
    QTest::newRow("English, written")
        << en << "2"
        << "Saved Exp.dat: Level Max 10, index 2. The old file is kept as Exp.dat.sav.";
    QTest::newRow("French, written")
        << fr << "2"
        << "Exp.dat sauvegardé : Niveau Max. 10, indice 2. L’ancien fichier est gardé en "
           "Exp.dat.sav.";
    QTest::newRow("English, nothing to write")
        << en << "1"
        << "Nothing to save: Exp.dat already holds this table. Exp.dat.sav is as it was.";
    QTest::newRow("French, nothing to write")
        << fr << "1"
        << "Rien à sauvegarder : Exp.dat contient déjà cette table. Exp.dat.sav n’a pas changé.";
}

void TestForm1Access::saveSaysWhatItDid() {
    QFETCH(QByteArray, language);
    QFETCH(QString, index);
    QFETCH(QString, line);
    auto form = shownForm(language);
    QVERIFY(form);
    form->Command3_Click();
    form->Text2->setText(index);
    if (index == "1") {
        // The first Save writes the table in the program's own form; a
        // second one finds nothing to write.
        form->Command4_Click();
    }
    EventRecorder events;
    form->Command4_Click();
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QVERIFY(form->SaveLine);
    QVERIFY(form->SaveLine->isVisible());
    QCOMPARE(form->SaveLine->text(), line);
    // A screen reader finds it as a status line and hears it change.
    QAccessibleInterface* said = QAccessible::queryAccessibleInterface(form->SaveLine);
    QCOMPARE(said->role(), QAccessible::StatusBar);
    QCOMPARE(said->text(QAccessible::Name), line);
    QVERIFY(said->text(QAccessible::Description).contains(expDat()));
    QVERIFY(events.saw(form->SaveLine, QAccessible::NameChanged));
    // It follows a language switch, and an edit ends it.
    (language == "langue = en\r\n" ? form->LngFr : form->LngEnu)->trigger();
    QVERIFY(form->SaveLine->text() != line);
    QVERIFY(form->SaveLine->text().contains("Exp.dat.sav"));
    form->Command2_Click(2);
    QVERIFY(!form->SaveLine->isVisible());
}

// The focus ring differs from the unfocused look by at least 3:1 where it
// lies, and the Save line's white words keep 4.5:1 over the brightest part
// of the picture behind them.
void TestForm1Access::focusRingsAndTheSaveLineStandOut() {
    auto form = shownForm("langue = en\r\n");
    QVERIFY(form);
    form->Command3_Click();
    for (QWidget* control :
         std::initializer_list<QWidget*>{form->Command4, form->Command2[0], form->Text1}) {
        form->List1->setFocus();
        QVERIFY(waitForFocus(form->List1));
        const QImage unfocused = control->grab().toImage();
        control->setFocus();
        QVERIFY(waitForFocus(control));
        const QImage focused = control->grab().toImage();
        QCOMPARE(focused.size(), unfocused.size());
        // The ring's top side, across the middle half of the control.
        double weakest = 100;
        for (int x = focused.width() / 4; x < focused.width() * 3 / 4; ++x) {
            const double ratio =
                std::max(contrast(focused.pixelColor(x, 2), unfocused.pixelColor(x, 2)),
                         contrast(focused.pixelColor(x, 1), unfocused.pixelColor(x, 1)));
            weakest = std::min(weakest, ratio);
        }
        QVERIFY2(weakest >= 3.0,
                 qPrintable(control->objectName() + ": " + QString::number(weakest)));
    }

    form->Command4_Click();
    QVERIFY(form->SaveLine && form->SaveLine->isVisible());
    const QImage picture = app::windowPicture(17);
    const QRect behind = form->SaveLine->geometry();
    double weakest = 100;
    for (int y = behind.top(); y <= behind.bottom(); ++y) {
        for (int x = behind.left(); x <= behind.right(); ++x) {
            const QColor plate = over(app::StatusLine::plateColour(), picture.pixelColor(x, y));
            weakest = std::min(
                weakest, contrast(plate, form->SaveLine->palette().color(QPalette::WindowText)));
        }
    }
    QVERIFY2(weakest >= 4.5, qPrintable(QString::number(weakest)));
}

QTEST_MAIN(TestForm1Access)
#include "tst_form1access.moc"
