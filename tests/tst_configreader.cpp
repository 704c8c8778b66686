/*
 * Checks how config settings are read and how a server folder is found. readConfig turns raw
 * config.cfg bytes into a list of actions in file order, plus warnings for items it skips.
 * splitItems breaks text into items at commas and line ends. configFileCandidates lists the places
 * config.cfg is looked for. hostServerPath turns a Windows drive path into a folder through Wine's
 * drive map or WSL's mount root, both given by DriveRoots. Action lists are compared as compact
 * text built by describe, and the drive tests build their fake roots inside a temporary folder.
 */
#include "configlocation.h"
#include "configreader.h"
#include "serverfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lxe::config;

namespace {

// Actions as compact text for table comparisons: "path:<p>", "fr", "en".
QStringList describe(const std::vector<Action>& actions) {
    // Writes each action as "path:<p>", "history:<n>", "en" or "fr", so a whole list of actions
    // compares as one QStringList.
    QStringList out;
    for (const Action& action : actions) {
        if (const auto* path = std::get_if<SetServerPath>(&action)) {
            out << "path:" + QString::fromStdString(path->path);
        } else if (const auto* keep = std::get_if<SetHistoryKeep>(&action)) {
            out << "history:" + QString::number(keep->versions);
        } else {
            // Anything that is neither a path nor a history is read as ApplyLanguage; std::get
            // throws bad_variant_access if the variant holds any other kind.
            out << (std::get<ApplyLanguage>(action).language == Language::English ? "en" : "fr");
        }
    }
    return out;
}

} // namespace

// Most slots pair with a _data table, and QtTest runs them once for each row. badHistoryIsAWarning
// and itemsWithoutEqualsAreWarnings check a single text each.
class TestConfigReader : public QObject {
    Q_OBJECT

private slots:
    void actions_data();
    void badHistoryIsAWarning();
    void actions();
    void itemsWithoutEqualsAreWarnings();
    void serverPathKeepsItsBytes_data();
    void serverPathKeepsItsBytes();
    void items_data();
    void items();
    void candidates_data();
    void candidates();
    void windowsDrivePaths_data();
    void windowsDrivePaths();
    void wineFindsNamesWhateverTheirCase_data();
    void wineFindsNamesWhateverTheirCase();
};

// Each row is the raw bytes of a config file and the actions readConfig must return, in the order
// the file gives them.
void TestConfigReader::actions_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("worked example")
        << QByteArray("; settings of the level editor\r\n"
                      "Langue = EN\r\n"
                      "server path = D:\\GameServer   ; root folder of the server\r\n"
                      "\r\n"
                      "colour = blue\r\n"
                      "server path=E:\\Test\\\r\n")
        << QStringList{"en", "path:D:\\GameServer\\", "path:E:\\Test\\"};
    // An empty file gives no actions and nothing else.
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("comments and empty lines only")
        << QByteArray("; one\r\n\r\n   ; two\r\n\r\n") << QStringList{};
    // Keys match whatever their case, but the path keeps its case. A backslash is added even to a
    // path written with forward slashes.
    QTest::newRow("keys in capitals, path case kept")
        << QByteArray("LANGUE=en\r\nServer Path = /Srv/Game\r\n")
        << QStringList{"en", "path:/Srv/Game\\"};
    QTest::newRow("fr in any case")
        << QByteArray("langue=FR\r\nlangue=Fr\r\nlangue=fR\r\n") << QStringList{"fr", "fr", "fr"};
    QTest::newRow("en in any case")
        << QByteArray("langue=EN\r\nlangue=eN\r\n") << QStringList{"en", "en"};
    // Any language value other than en, in any case, gives French. The next row shows that an
    // empty value does too.
    QTest::newRow("other language value is French")
        << QByteArray("langue=de\r\n") << QStringList{"fr"};
    QTest::newRow("empty language value is French")
        << QByteArray("langue=\r\n") << QStringList{"fr"};
    QTest::newRow("path ending in backslash gets no second")
        << QByteArray("server path = C:\\x\\\r\n") << QStringList{"path:C:\\x\\"};
    // An empty path still gets the trailing backslash, which leaves a lone "\".
    QTest::newRow("empty path is a single backslash")
        << QByteArray("server path =\r\n") << QStringList{"path:\\"};
    QTest::newRow("blanks around key, equals and value")
        << QByteArray("   langue    =    en   \r\n") << QStringList{"en"};
    // Only spaces are trimmed around the key, so "langue\t" is a different key and is dropped.
    QTest::newRow("tab before equals makes key unknown")
        << QByteArray("langue\t= en\r\n") << QStringList{};
    QTest::newRow("tab inside the path stays")
        << QByteArray("server path = a\tb\r\n") << QStringList{"path:a\tb\\"};
    QTest::newRow("comment after value removed")
        << QByteArray("langue = en      ; English please\r\n") << QStringList{"en"};
    // A ';' ends the value wherever it stands, even in the middle of a path.
    QTest::newRow("semicolon ends the value")
        << QByteArray("server path = /a;b\r\n") << QStringList{"path:/a\\"};
    // The item splits at its first '=' only, so later '=' signs stay in the value.
    QTest::newRow("only the first equals splits")
        << QByteArray("server path = /a=b\r\n") << QStringList{"path:/a=b\\"};
    QTest::newRow("line starting with semicolon after blanks")
        << QByteArray("   ; langue = en\r\n") << QStringList{};
    // A comma ends an item, so one line can hold two settings.
    QTest::newRow("two settings on one line")
        << QByteArray("langue=en, server path=/srv\r\n") << QStringList{"en", "path:/srv\\"};
    // A quoted item keeps its commas, and the quotes themselves are removed before the key is
    // read.
    QTest::newRow("quoted item may hold commas")
        << QByteArray("\"server path = /srv/a,b\"\r\n") << QStringList{"path:/srv/a,b\\"};
    // Each setting yields its own action; a later one adds to the list and does not replace the
    // earlier one.
    QTest::newRow("French then English: both run")
        << QByteArray("langue=fr\r\nlangue=en\r\n") << QStringList{"fr", "en"};
    QTest::newRow("last path wins but every one is applied")
        << QByteArray("server path=/a\r\nserver path=/b\r\n")
        << QStringList{"path:/a\\", "path:/b\\"};
    // LF line ends work as CRLF does, and the next row shows that a last line without any line end
    // is still read.
    QTest::newRow("LF line ends") << QByteArray("langue=en\nserver path=/srv\n")
                                  << QStringList{"en", "path:/srv\\"};
    QTest::newRow("no line end at the end") << QByteArray("langue=en") << QStringList{"en"};
    // The key must match exactly once its ends are trimmed, so a doubled inner blank makes it
    // unknown.
    QTest::newRow("two blanks in the key: unknown")
        << QByteArray("server  path=/srv\r\n") << QStringList{};
    QTest::newRow("unknown key ignored") << QByteArray("colour = blue\r\n") << QStringList{};
    // Windows editors start a UTF-8 file with a byte-order mark.
    QTest::newRow("byte-order mark before the first key")
        << QByteArray("\xEF\xBB\xBFlangue = en\r\nserver path = D:\\GameServer\r\n")
        << QStringList{"en", "path:D:\\GameServer\\"};
    // Once the mark is removed, a comment right behind it is still seen as a comment.
    QTest::newRow("byte-order mark before a comment")
        << QByteArray("\xEF\xBB\xBF; settings\r\nlangue = en\r\n") << QStringList{"en"};
    // The mark is removed only at the very start. Further on it becomes part of the key, and the
    // French setting is dropped.
    QTest::newRow("byte-order mark only counts in front")
        << QByteArray("langue = en\r\n\xEF\xBB\xBFlangue = fr\r\n") << QStringList{"en"};
    // Key matching ignores case only for ASCII letters, so "\xC3\xA9" does not match the 'e' of
    // "langue".
    QTest::newRow("keys are ASCII: an accented letter makes the key unknown")
        << QByteArray("lAngu\xC3\xA9 = en\r\n") << QStringList{};
    // "History" matches the history key whatever its case, and its value counts versions.
    QTest::newRow("history in versions")
        << QByteArray("History = 5\r\n") << QStringList{"history:5"};
    QTest::newRow("history 0 keeps none")
        << QByteArray("history=0\r\n") << QStringList{"history:0"};
    QTest::newRow("history at its bound")
        << QByteArray("history = 10000\r\n") << QStringList{"history:10000"};
    // The accepted range is 0 to 10000, so 10001 gives no action.
    QTest::newRow("history beyond its bound is ignored")
        << QByteArray("history = 10001\r\n") << QStringList{};
    // None of the three values is plain digits, so each one is dropped without an action.
    QTest::newRow("history that is no whole number is ignored")
        << QByteArray("history = 2.5\r\nhistory = -1\r\nhistory = lots\r\n") << QStringList{};
    // Only plain decimal digits count. An exponent, a '+' sign or a hex prefix is refused, just as
    // the --history option refuses them.
    QTest::newRow("history in exponent form is ignored, as --history refuses it")
        << QByteArray("history = 2e1\r\nhistory = +5\r\nhistory = 0x10\r\n") << QStringList{};
    // Leading zeros are accepted: 24 digits still read as 7. By contrast, a 23-digit --history
    // value is refused because the number itself is too large.
    QTest::newRow("history with leading zeros")
        << QByteArray("history = 000000000000000000000007\r\n") << QStringList{"history:7"};
}

// readConfig receives the raw bytes, with the length taken from QByteArray, so no text decoding
// happens first.
void TestConfigReader::actions() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);
    const ReadResult result = readConfig(std::string_view(text.constData(), text.size()));
    QCOMPARE(describe(result.actions), expected);
}

// A bad history value gives a warning but does not stop reading, and the language item on the next
// line still applies.
void TestConfigReader::badHistoryIsAWarning() {
    const QByteArray text = "history = many\r\nlangue = en\r\n";
    const ReadResult result = readConfig(std::string_view(text.constData(), text.size()));
    QCOMPARE(describe(result.actions), QStringList{"en"});
    QCOMPARE(result.warnings.size(), std::size_t(1));
    QCOMPARE(result.warnings[0].kind, WarningKind::BadHistoryKeep);
    // Line numbers count from 1. The item text is kept as written, blanks around '=' included.
    QCOMPARE(result.warnings[0].line, 1);
    QCOMPARE(result.warnings[0].item, std::string("history = many"));
}

// Each warning carries a finished message, a 1-based line number and the item text, without its
// comment and without the blanks before it.
void TestConfigReader::itemsWithoutEqualsAreWarnings() {
    // A path with an unquoted comma leaves its tail as an item without "=":
    // it is reported and skipped, and the items around it still take effect.
    const QByteArray text =
        "langue=en\r\nserver path = /srv/a,b\r\njust words ; note\r\nlangue=fr\r\n";
    const ReadResult result = readConfig(std::string_view(text.constData(), text.size()));
    QCOMPARE(describe(result.actions), (QStringList{"en", "path:/srv/a\\", "fr"}));
    QCOMPARE(result.warnings.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(result.warnings[0].message),
             QString("line 2: \"b\" has no \"=\" and was ignored"));
    QCOMPARE(QString::fromStdString(result.warnings[1].message),
             QString("line 3: \"just words\" has no \"=\" and was ignored"));
    // The parts the window words the warning from in either language.
    QCOMPARE(result.warnings[1].line, 3);
    QCOMPARE(QString::fromStdString(result.warnings[1].item), QString("just words"));

    // Behind a byte-order mark the lines count as before.
    const QByteArray marked = "\xEF\xBB\xBFwords\r\nlangue=en\r\n";
    const ReadResult afterMark = readConfig(std::string_view(marked.constData(), marked.size()));
    QCOMPARE(afterMark.warnings.size(), std::size_t(1));
    QCOMPARE(afterMark.warnings[0].line, 1);
    QCOMPARE(QString::fromStdString(afterMark.warnings[0].item), QString("words"));
}

// Each row pairs a server path line with the exact bytes of the path that must come out.
void TestConfigReader::serverPathKeepsItsBytes_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("path");
    // The byte 0xE9 is not valid UTF-8 on its own, yet it is kept unchanged.
    QTest::newRow("Latin-1 letter")
        << QByteArray("server path = /srv/caf\xE9\r\n") << QByteArray("/srv/caf\xE9\\");
    QTest::newRow("UTF-8 letter behind a byte-order mark")
        << QByteArray("\xEF\xBB\xBFserver path = /srv/caf\xC3\xA9\r\n")
        << QByteArray("/srv/caf\xC3\xA9\\");
    // A byte-order mark is removed only at the start of the file; inside a value its three bytes
    // stay.
    QTest::newRow("byte-order mark inside a value stays")
        << QByteArray("server path = /srv/\xEF\xBB\xBFx\r\n") << QByteArray("/srv/\xEF\xBB\xBFx\\");
}

// The path is compared as a QByteArray, byte for byte, so any change of encoding would fail the
// test.
void TestConfigReader::serverPathKeepsItsBytes() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, path);
    const ReadResult result = readConfig(std::string_view(text.constData(), text.size()));
    QCOMPARE(result.actions.size(), std::size_t(1));
    const auto* set = std::get_if<SetServerPath>(&result.actions[0]);
    QVERIFY(set);
    QCOMPARE(QByteArray::fromStdString(set->path), path);
}

// Each row is a text and the items splitItems must cut it into, taken at commas and at line ends.
void TestConfigReader::items_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("commas and lines") << QByteArray("a,b\r\nc") << QStringList{"a", "b", "c"};
    QTest::newRow("blanks in front dropped") << QByteArray("   a,   b") << QStringList{"a", "b"};
    // An empty line is an empty item. The readConfig rows above show that such items give no
    // actions.
    QTest::newRow("empty line is an empty item")
        << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
    QTest::newRow("trailing comma gives an empty item")
        << QByteArray("a,\r\n") << QStringList{"a", ""};
    QTest::newRow("quoted item without its quotes")
        << QByteArray("\"a,b\",c") << QStringList{"a,b", "c"};
    // Everything between the closing quote and the next comma is dropped.
    QTest::newRow("text after the closing quote dropped")
        << QByteArray("\"a\"xyz,c") << QStringList{"a", "c"};
    // A quote that is never closed ends at the line end, and the next line starts a new item.
    QTest::newRow("unclosed quote ends at the line end")
        << QByteArray("\"a,b\r\nc") << QStringList{"a,b", "c"};
    // A quote counts as an opening quote only at the start of an item.
    QTest::newRow("quote inside an unquoted item stays")
        << QByteArray("a\"b") << QStringList{"a\"b"};
}

// The item strings are turned into QStrings so they can be compared as a list.
void TestConfigReader::items() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);
    QStringList items;
    for (const std::string& item : splitItems(std::string_view(text.constData(), text.size()))) {
        items << QString::fromStdString(item);
    }
    QCOMPARE(items, expected);
}

// An empty string stands for an unset variable. The program folder's config.cfg always comes
// first.
void TestConfigReader::candidates_data() {
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("xdgConfigHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QStringList>("expected");
    // A set and absolute XDG_CONFIG_HOME gives the second place, with level-xp-editor/config.cfg
    // under it.
    QTest::newRow("XDG set") << "/opt/lxe/bin"
                             << "/home/op/.cfg"
                             << "/home/op"
                             << QStringList{"/opt/lxe/bin/config.cfg",
                                            "/home/op/.cfg/level-xp-editor/config.cfg"};
    // Without XDG_CONFIG_HOME, the second place is .config under the home folder.
    QTest::newRow("XDG unset: ~/.config")
        << "/usr/bin"
        << ""
        << "/home/op"
        << QStringList{"/usr/bin/config.cfg", "/home/op/.config/level-xp-editor/config.cfg"};
    // A relative XDG_CONFIG_HOME is treated as unset, so .config under the home folder is used
    // instead.
    QTest::newRow("relative XDG ignored")
        << "/usr/bin"
        << "cfg"
        << "/home/op"
        << QStringList{"/usr/bin/config.cfg", "/home/op/.config/level-xp-editor/config.cfg"};
    // With no XDG_CONFIG_HOME and no home folder, only the program folder is left. Its trailing
    // '/' is not doubled.
    QTest::newRow("nothing but the program folder") << "/usr/bin/"
                                                    << ""
                                                    << "" << QStringList{"/usr/bin/config.cfg"};
}

// The three settings are passed as plain strings, not read from the environment, so each row
// controls them fully.
void TestConfigReader::candidates() {
    QFETCH(QString, programFolder);
    QFETCH(QString, xdgConfigHome);
    QFETCH(QString, home);
    QFETCH(QStringList, expected);
    QStringList actual;
    for (const std::string& path : configFileCandidates(
             programFolder.toStdString(), xdgConfigHome.toStdString(), home.toStdString())) {
        actual << QString::fromStdString(path);
    }
    QCOMPARE(actual, expected);
}

// Each row lays out fake drive entries, picks which roots are set, and gives either the expected
// folder or the expected refusal.
void TestConfigReader::windowsDrivePaths_data() {
    QTest::addColumn<QString>("serverPath");
    QTest::addColumn<QStringList>("present"); // folders and links laid out under the roots
    QTest::addColumn<bool>("prefixSet");      // WINEPREFIX given, else ~/.wine is used
    QTest::addColumn<bool>("homeSet");
    QTest::addColumn<QString>("expected"); // "%1" stands for the fake roots' folder
    QTest::addColumn<QString>("message");  // the refusal, or empty

    // The fake roots: prefix/ (WINEPREFIX), home/ ($HOME), mnt/ (WSL's mount root).
    const QStringList none;
    // A path with no drive letter is returned unchanged, even when a drive map exists.
    QTest::newRow("an ordinary folder stays")
        << "/srv/game\\" << QStringList{"prefix/dosdevices/d:"} << true << true << "/srv/game\\"
        << "";
    QTest::newRow("a relative folder stays")
        << "GameServer\\" << none << true << true << "GameServer\\"
        << "";
    // Only one letter followed by ':' counts as a drive.
    QTest::newRow("two letters are no drive") << "CD:\\x\\" << none << true << true << "CD:\\x\\"
                                              << "";
    // The drive letter is lower-cased to name the dosdevices entry, and the rest of the path is
    // appended as written, backslashes included.
    QTest::newRow("Wine's drive map") << "D:\\GameServer\\" << QStringList{"prefix/dosdevices/d:"}
                                      << true << true << "%1/prefix/dosdevices/d:\\GameServer\\"
                                      << "";
    // When WINEPREFIX is unset, .wine under the home folder serves as the prefix.
    QTest::newRow("the default prefix under home")
        << "D:\\GameServer\\" << QStringList{"home/.wine/dosdevices/d:"} << false << true
        << "%1/home/.wine/dosdevices/d:\\GameServer\\"
        << "";
    QTest::newRow("a lower-case letter and forward slashes")
        << "d:/Game/Server\\" << QStringList{"prefix/dosdevices/d:"} << true << true
        << "%1/prefix/dosdevices/d:/Game/Server\\"
        << "";
    QTest::newRow("the drive alone") << "C:\\" << QStringList{"prefix/dosdevices/c:"} << true
                                     << true << "%1/prefix/dosdevices/c:\\"
                                     << "";
    // Drive E: is missing from Wine's map, so WSL's mount is used, named by the lower-case letter.
    QTest::newRow("WSL's mount") << "E:\\Norvane\\" << QStringList{"mnt/e", "prefix/dosdevices/d:"}
                                 << true << true << "%1/mnt/e\\Norvane\\"
                                 << "";
    // When a drive is in both places, Wine's drive map is tried first and wins.
    QTest::newRow("Wine before WSL")
        << "D:\\GameServer\\" << QStringList{"mnt/d", "prefix/dosdevices/d:"} << true << true
        << "%1/prefix/dosdevices/d:\\GameServer\\"
        << "";
    // Found in neither place, the path is refused with DriveNotMapped, and the message names both
    // places that were tried.
    QTest::newRow("in neither")
        << "D:\\GameServer\\" << QStringList{"prefix/dosdevices/c:", "mnt/c"} << true << true << ""
        << "the server path \"D:\\GameServer\\\" is a Windows drive path, and drive D: is "
           "neither in Wine's drive map (%1/prefix/dosdevices/d:) nor mounted at %1/mnt/d (WSL). "
           "Write the server's folder in config.cfg as this system names it, for example "
           "\"server path = /srv/gameserver\"";
    // Without a prefix or a home folder there is no drive map to try, so the message names only
    // the WSL place.
    QTest::newRow("no prefix and no home: WSL only")
        << "D:\\GameServer\\" << none << false << false << ""
        << "the server path \"D:\\GameServer\\\" is a Windows drive path, and drive D: is not "
           "mounted at %1/mnt/d (WSL). Write the server's folder in config.cfg as this system "
           "names it, for example \"server path = /srv/gameserver\"";
}

// Each listed entry becomes a link, and the path is then resolved against the fake roots.
void TestConfigReader::windowsDrivePaths() {
    QFETCH(QString, serverPath);
    QFETCH(QStringList, present);
    QFETCH(bool, prefixSet);
    QFETCH(bool, homeSet);
    QFETCH(QString, expected);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& path : present) {
        // Wine's entries are links to the drive's folder; a plain folder serves the same.
        QVERIFY(QDir(dir.path()).mkpath(path.section('/', 0, -2)));
        // Traced for "prefix/dosdevices/d:": the folder "prefix/dosdevices" is made, then
        // "drives/d:", then a link from the first path to the second.
        QVERIFY(QDir(dir.path()).mkpath("drives/" + path.section('/', -1)));
        QVERIFY(QFile::link(dir.filePath("drives/" + path.section('/', -1)), dir.filePath(path)));
    }
    DriveRoots roots;
    // An empty string stands for an unset root.
    roots.winePrefix = prefixSet ? dir.filePath("prefix").toStdString() : std::string();
    roots.home = homeSet ? dir.filePath("home").toStdString() : std::string();
    // The WSL mount root is always given, even when no row creates anything under mnt.
    roots.wslMountRoot = dir.filePath("mnt").toStdString();

    const auto host = hostServerPath(serverPath.toStdString(), roots);
    // The call must succeed exactly when the row expects no refusal.
    QCOMPARE(host.ok(), message.isEmpty());
    if (host.ok()) {
        QCOMPARE(QString::fromStdString(host.value()), expected.arg(dir.path()));
    } else {
        QCOMPARE(host.error().code, lxe::ErrorCode::DriveNotMapped);
        QCOMPARE(QString::fromStdString(host.error().message), message.arg(dir.path()));
    }
}

// Each row lists folders made on drive D: and a server path written in some other case.
void TestConfigReader::wineFindsNamesWhateverTheirCase_data() {
    QTest::addColumn<QStringList>("onDrive"); // folders on drive D:
    QTest::addColumn<QString>("serverPath");
    QTest::addColumn<QString>("expected"); // "%1" stands for Wine's folder of drive D:

    QTest::newRow("as written") << QStringList{"GameServer"} << "D:\\GameServer\\"
                                << "%1\\GameServer\\";
    QTest::newRow("the folder in lower case") << QStringList{"gameserver"} << "D:\\GameServer\\"
                                              << "%1\\gameserver\\";
    // Each name in the path is matched on its own against what exists at that level, and the case
    // found on disk replaces the case written.
    QTest::newRow("each name in its own case")
        << QStringList{"GAMES/norvane/Live"} << "D:\\Games\\Norvane\\LIVE"
        << "%1\\GAMES\\norvane\\Live";
    // Forward slashes stay, and no trailing separator is added in this case.
    QTest::newRow("forward slashes, no trailing separator")
        << QStringList{"srv/Game"} << "d:/SRV/game"
        << "%1/srv/Game";
    // When names differing only in case both exist, the one written exactly is taken.
    QTest::newRow("the exact name wins over another case")
        << QStringList{"game", "Game"} << "D:\\Game\\"
        << "%1\\Game\\";
    // Once a name is not found, it and every name after it stay as written.
    QTest::newRow("from a missing name on, as written")
        << QStringList{"games"} << "D:\\Games\\Missing\\Sub\\"
        << "%1\\games\\Missing\\Sub\\";
    // The last name is matched as well, even though it has no separator after it.
    QTest::newRow("the file too") << QStringList{"srv/script"} << "D:\\SRV\\Script\\"
                                  << "%1\\srv\\script\\";
}

// Drive D: is a link from prefix/dosdevices/d: to drive-d. The expected path goes through the
// link, so the result keeps Wine's form of the path.
void TestConfigReader::wineFindsNamesWhateverTheirCase() {
    QFETCH(QStringList, onDrive);
    QFETCH(QString, serverPath);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("prefix/dosdevices"));
    QVERIFY(QDir(dir.path()).mkpath("drive-d"));
    QVERIFY(QFile::link(dir.filePath("drive-d"), dir.filePath("prefix/dosdevices/d:")));
    for (const QString& folder : onDrive) {
        QVERIFY(QDir(dir.filePath("drive-d")).mkpath(folder));
    }
    DriveRoots roots;
    roots.winePrefix = dir.filePath("prefix").toStdString();
    // The WSL mount root names a folder that is never made, and no home folder is given.
    roots.wslMountRoot = dir.filePath("mnt").toStdString();
    const auto host = hostServerPath(serverPath.toStdString(), roots);
    QVERIFY(host.ok());
    QCOMPARE(QString::fromStdString(host.value()),
             expected.arg(dir.filePath("prefix/dosdevices/d:")));
}

QTEST_GUILESS_MAIN(TestConfigReader)
#include "tst_configreader.moc"
