// The window's messages in French and in English: every message built from an
// Error's parts, and the window choosing the language its captions are in.

#include "curveshape.h"
#include "form1.h"
#include "levelcsv.h"
#include "levelrules.h"
#include "messages.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace lxe;
using lxe::app::Language;
using lxe::app::Refusal;
using testfiles::toQt;
using testfiles::writeAll;

// Registering Error and Refusal as metatypes is what lets QTest::addColumn<Error> and
// addColumn<Refusal> take them as data columns and lets QFETCH copy them back out in the test
// functions.
Q_DECLARE_METATYPE(lxe::Error)
Q_DECLARE_METATYPE(lxe::app::Refusal)

namespace {

// Parts is filled positionally by the helper lambdas below, so its field order (code, stage, file,
// systemError, value, record, column, byteOffset) is part of every row; reordering the fields
// would shift the rows' values. The defaults (0 for systemError, -1 for record, column and
// byteOffset) stand for "not given", and the rows rely on them when they pass fewer values.
struct Parts {
    ErrorCode code = ErrorCode::Other;
    ErrorStage stage = ErrorStage::None;
    std::string file;
    int systemError = 0;
    std::string value;
    int record = -1;
    int column = -1;
    long long byteOffset = -1;
};

// Copies each part onto a fresh Error and returns what finished() gives back, so every row
// compares the messages of an Error in the same finished form the library hands to the window.
Error made(const Parts& parts) {
    Error error;
    error.code = parts.code;
    error.stage = parts.stage;
    error.file = parts.file;
    error.systemError = parts.systemError;
    error.value = parts.value;
    error.record = parts.record;
    error.column = parts.column;
    error.byteOffset = parts.byteOffset;
    return finished(std::move(error));
}

// Used only as text inside Errors and expected messages. No row opens this path, so it need not
// exist on the machine that runs the tests.
const std::string kFile = "/srv/game/Script/Exp.dat";

} // namespace

// Tests both the wording functions of app (refusalMessage, systemReasonIn,
// configUnreadableMessage, configWarningsMessage, shownText, levelLineName, messageFor) on
// hand-built inputs and a real Form1 whose reporter collects every message it would show.
class TestWindowMessages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyMessage_data();
    void everyMessage();
    void levelLineNames_data();
    void levelLineNames();
    void systemReasons_data();
    void systemReasons();
    void configMessages();
    void shownTextKeepsEveryByte();
    void windowSpeaksItsCaptionsLanguage_data();
    void windowSpeaksItsCaptionsLanguage();
    void configWarningsInTheLanguageTheFileLeft_data();
    void configWarningsInTheLanguageTheFileLeft();
    void byteOrderMarkAndLatin1Folder();
    void windowsDrivePath_data();
    void windowsDrivePath();
    void numberRefusalsSayWhatToType_data();
    void numberRefusalsSayWhatToType();
    void relativePathNamesItsFolder_data();
    void relativePathNamesItsFolder();
    void everyCodeHasBothWords();
    void libraryErrorsInBothLanguages_data();
    void libraryErrorsInBothLanguages();

private:
    // Builds a window over the per-test temporary folder; expDat is only meaningful between init
    // and cleanup, while dir_ holds a folder.
    std::unique_ptr<app::Form1> makeForm(const QByteArray& config);
    QString expDat() const { return dir_->filePath("server/Script/Exp.dat"); }

    // Owned through a pointer so init can make a new temporary folder and cleanup can delete it.
    // Both run around each data row, so no row sees another row's files.
    std::unique_ptr<QTemporaryDir> dir_;
    // Filled by the reporter lambda that makeForm installs, in the order the window reports; init
    // empties it, so each row counts only its own messages.
    QStringList messages_;
};

// Runs once, before any row. Fixing the default locale to US English makes "." the decimal
// separator that the expected texts assume; numberRefusalsSayWhatToType changes it only around
// building one window and then restores it.
void TestWindowMessages::initTestCase() {
    // The window's language comes from its captions, the decimal separator
    // from the default locale, whatever the machine's locale: ctest runs this
    // program under a French and an English one too.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Only LC_ALL is looked at, so the check below fires only for runs that set the locale through
    // LC_ALL.
    const QString machine = qEnvironmentVariable("LC_ALL");
    if (machine.startsWith("fr")) {
        // Else the run would prove nothing: the C library would speak English anyway.
        QVERIFY2(QString::fromLocal8Bit(std::strerror(ENOENT)) != "No such file or directory",
                 qPrintable("the locale " + machine +
                            " is not installed (LOCPATH=" + qEnvironmentVariable("LOCPATH") + ")"));
    }
}

// program/ is where makeForm puts config.cfg and builds the window; server/Script is the folder
// that tests naming "server path" put Exp.dat into, via expDat().
void TestWindowMessages::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkpath("program"));
    QVERIFY(QDir(dir_->path()).mkpath("server/Script"));
    messages_.clear();
}

// Deleting the QTemporaryDir removes the folder and all it holds, including any file made
// read-only in a row.
void TestWindowMessages::cleanup() {
    dir_.reset();
}

// config.cfg must be written before the window is built and loaded, and the reporter must be set
// before Form_Load, so that warnings raised while config.cfg is read land in messages_;
// configWarningsInTheLanguageTheFileLeft counts on that.
std::unique_ptr<app::Form1> TestWindowMessages::makeForm(const QByteArray& config) {
    writeAll(dir_->filePath("program/config.cfg"), config);
    auto form = std::make_unique<app::Form1>(dir_->filePath("program"));
    form->setReporter([this](const QString& message) { messages_ << message; });
    form->Form_Load();
    return form;
}

// Each row gives an Error, why it was refused, the text the user tried to store (empty when none)
// and whether that text was the multiplying index rather than the Level Max. With the two flags
// 465 and 471 show the difference: "The new Level Max 9" against "The new multiplying index 3".
void TestWindowMessages::everyMessage_data() {
    QTest::addColumn<Error>("error");
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("attempted");
    QTest::addColumn<bool>("multiplier");
    QTest::addColumn<QString>("french");
    QTest::addColumn<QString>("english");

    // QString form of kFile, so the expected messages can be written as concatenations around the
    // path.
    const QString f = QString::fromStdString(kFile);
    // Every load row is refused as Load, with no attempted value and the multiplier flag off, so
    // only the error's parts change its wording.
    const auto load = [&](const char* name, const Parts& parts, const QString& french,
                          const QString& english) {
        QTest::newRow(name) << made(parts) << Refusal::Load << QString() << false << french
                            << english;
    };
    // A Read-stage error on kFile; value is the extra figure some codes need, as the file size for
    // TooLarge.
    const auto read = [](ErrorCode code, int systemError = 0, std::string value = {}) {
        return Parts{code, ErrorStage::Read, kFile, systemError, std::move(value)};
    };
    // A Load-stage error with no system error. The column is counted from 0 in the parts and from
    // one in the words: 0 gives "first text column", 1 "second", 2 "third", as the rows at 407,
    // 414 and 421 show.
    const auto loaded = [](ErrorCode code, std::string value, int record = -1, int column = -1,
                           long long byteOffset = -1) {
        return Parts{code,   ErrorStage::Load, kFile,     0, std::move(value),
                     record, column,           byteOffset};
    };

    // Loading: the file, what is wrong, and that nothing changed.
    load("missing file", read(ErrorCode::CannotRead, ENOENT),
         "Impossible de lire " + f + " : fichier ou dossier introuvable. Rien n’a été modifié.",
         "Cannot read " + f + ": no such file or directory. Nothing was changed.");
    // The system reasons inside these messages come from the window's own wording of each errno,
    // the same table systemReasons checks, not from the C library's text.
    load("no permission", read(ErrorCode::CannotRead, EACCES),
         "Impossible de lire " + f + " : permission refusée. Rien n’a été modifié.",
         "Cannot read " + f + ": permission denied. Nothing was changed.");
    load("a file in the path", read(ErrorCode::CannotRead, ENOTDIR),
         "Impossible de lire " + f +
             " : un élément du chemin n’est pas un dossier. Rien n’a été modifié.",
         "Cannot read " + f + ": a part of the path is not a folder. Nothing was changed.");
    load("a folder", read(ErrorCode::NotRegularFile),
         "Impossible de lire " + f + " : ce n’est pas un fichier ordinaire. Rien n’a été modifié.",
         "Cannot read " + f + ": it is not a regular file. Nothing was changed.");
    // Only 2000000 comes from the parts here; the 1048576 in the message is not among the parts
    // and stays the same whatever value is given.
    load("too large", read(ErrorCode::TooLarge, 0, "2000000"),
         "Impossible de lire " + f +
             " : il fait 2000000 octets, plus que tout Exp.dat (1048576 octets au plus sont "
             "lus). Rien n’a été modifié.",
         "Cannot read " + f +
             ": it is 2000000 bytes long, more than any Exp.dat (at most 1048576 bytes are "
             "read). Nothing was changed.");
    // The value "4" is the file's length, and the 12 of the header in the message is not taken
    // from the parts.
    load("shorter than the header", loaded(ErrorCode::ShorterThanHeader, "4"),
         "Impossible de charger " + f +
             " : le fichier fait 4 octets, moins que son en-tête de 12 octets. Rien n’a été "
             "modifié.",
         "Cannot load " + f +
             ": the file is 4 bytes long, shorter than its 12-byte header. Nothing was changed.");
    // The value "1" is printed as the record count; the allowed range in the message is part of
    // the wording, not of the Error.
    load("record count", loaded(ErrorCode::RecordCountOutOfRange, "1"),
         "Impossible de charger " + f +
             " : le nombre d’enregistrements (premier octet) est 1 ; il doit aller de 2 à 251, "
             "pour un Niveau Max de 1 à 250. Rien n’a été modifié.",
         "Cannot load " + f +
             ": the record count (first byte) is 1; it must be 2 to 251, for a Level Max of 1 to "
             "250. Nothing was changed.");
    // Here value is the file's length (700) and record carries the number of records (6). The
    // needed size 1572 is worded by the library from those parts.
    load("shorter than its records", loaded(ErrorCode::ShorterThanRecords, "700", 6),
         "Impossible de charger " + f +
             " : le fichier fait 700 octets, mais ses 6 enregistrements en demandent 1572. Rien "
             "n’a été modifié.",
         "Cannot load " + f +
             ": the file is 700 bytes long, but its 6 records need 1572 bytes. Nothing was "
             "changed.");
    // An empty value is what makes the message say the column is empty; the byte offset 340 is
    // printed as given.
    load("empty column", loaded(ErrorCode::ColumnEmpty, {}, 1, 1, 340),
         "Impossible de charger " + f +
             " : enregistrement 1, deuxième colonne de texte (expérience) à l’octet 340 : la "
             "colonne est vide. Rien n’a été modifié.",
         "Cannot load " + f +
             ": record 1, second text column (experience) at byte 340: the column is empty. "
             "Nothing was changed.");
    // The value carries its own quotation marks, so the wording prints it as given; compare the
    // unquoted 2000000 at 380. Every row that wants quotes puts them into the value.
    load("column not a number", loaded(ErrorCode::ColumnNotNumber, "\"5x\"", 1, 2, 404),
         "Impossible de charger " + f +
             " : enregistrement 1, troisième colonne de texte (expérience) à l’octet 404 : \"5x\" "
             "n’est pas un nombre. Rien n’a été modifié.",
         "Cannot load " + f +
             ": record 1, third text column (experience) at byte 404: \"5x\" is not a number. "
             "Nothing was changed.");
    // Column 0 is named "first text column (LevelCode)", and the range in the text is that of a
    // signed 16-bit number.
    load("LevelCode out of range", loaded(ErrorCode::LevelCodeOutOfRange, "32768", 1, 0, 276),
         "Impossible de charger " + f +
             " : enregistrement 1, première colonne de texte (LevelCode) à l’octet 276 : 32768 "
             "est en dehors de -32768 à 32767. Rien n’a été modifié.",
         "Cannot load " + f +
             ": record 1, first text column (LevelCode) at byte 276: 32768 is outside -32768 to "
             "32767. Nothing was changed.");

    // For DriveNotMapped, file holds the Wine drive-map entry that was looked for and value holds
    // the server path as written in config.cfg.
    const Parts drive{ErrorCode::DriveNotMapped, ErrorStage::None,
                      "/home/op/.wine/dosdevices/d:", 0, "D:\\GameServer\\"};
    // made() already finished the Error; text is set afterwards, to the WSL mount point, and
    // finished() is called again so the extra part is taken into the finished Error.
    Error unmapped = made(drive);
    unmapped.text = "/mnt/d";
    unmapped = finished(unmapped);
    QTest::newRow("Windows drive in neither place")
        << unmapped << Refusal::Load << QString() << false
        << "Le chemin du serveur \"D:\\GameServer\\\" est un chemin de lecteur Windows, et le "
           "lecteur D: n’est ni dans la table des lecteurs de Wine (/home/op/.wine/dosdevices/d:) "
           "ni monté sur /mnt/d (WSL). Écrivez dans config.cfg le dossier du serveur tel que ce "
           "système le nomme, par exemple \"server path = /srv/gameserver\". Rien n’a été modifié."
        << "The server path \"D:\\GameServer\\\" is a Windows drive path, and drive D: is "
           "neither in Wine's drive map (/home/op/.wine/dosdevices/d:) nor mounted at /mnt/d "
           "(WSL). Write the server's folder in config.cfg as this system names it, for example "
           "\"server path = /srv/gameserver\". Nothing was changed.";

    // Spin buttons and Enter: a box that holds no number, and a list that
    // cannot be built with the new value, which is then not stored.
    const auto box = [](ErrorCode code, std::string value, int record = -1) {
        // A refusal of a typed box: no stage, so no "cannot be shown" lead-in, and no file. Record
        // is the sixth field, passed for the codes that name a level.
        return Parts{code, ErrorStage::None, {}, 0, std::move(value), record};
    };
    const auto list = [](ErrorCode code, std::string value = {}, int record = -1) {
        // The List stage is what makes the message start "The level list cannot be shown:", and
        // the text for the spin, Enter or Show refusal follows it.
        return Parts{code, ErrorStage::List, {}, 0, std::move(value), record};
    };
    // A Spin refusal with no attempted text and a box-stage error gives only the error and
    // "Nothing was changed", with no sentence about a value not stored.
    QTest::newRow("spin: Level Max no number")
        << made(box(ErrorCode::LevelMaxNotNumber, "\"abc\"")) << Refusal::Spin << QString() << false
        << "Le Niveau Max \"abc\" n’est pas un nombre : tapez des chiffres, avec \".\" comme "
           "séparateur décimal, par exemple 1.5. Rien n’a été modifié."
        << "The Level Max \"abc\" is not a number: type digits, with \".\" as the decimal "
           "separator, for example 1.5. Nothing was changed.";
    // multiplier is true here, yet the wording follows the MultiplierNotNumber code; the flag only
    // matters for the "was not stored" sentence at 471.
    QTest::newRow("spin: index no number")
        << made(box(ErrorCode::MultiplierNotNumber, "\"x\"")) << Refusal::Spin << QString() << true
        << "L’indice multiplicateur \"x\" n’est pas un nombre : tapez des chiffres, avec \".\" "
           "comme séparateur décimal, par exemple 1.5. Rien n’a été modifié."
        << "The multiplying index \"x\" is not a number: type digits, with \".\" as the "
           "decimal separator, for example 1.5. Nothing was changed.";
    // With an attempted value "9" and multiplier false, the spin refusal adds that the new Level
    // Max was not stored, printing 9 unquoted.
    QTest::newRow("spin: Level Max step, list refused")
        << made(list(ErrorCode::MultiplierZero)) << Refusal::Spin << "9" << false
        << "La liste des niveaux ne peut pas être affichée : l’indice multiplicateur ne doit pas "
           "être 0. Le nouveau Niveau Max 9 n’a pas été rangé ; rien n’a été modifié."
        << "The level list cannot be shown: the multiplying index must not be 0. The new Level "
           "Max 9 was not stored; nothing was changed.";
    // The value "\"300\"" is the Level Max the list failed on, while the attempted "3" is the new
    // multiplying index that was refused.
    QTest::newRow("spin: index step, list refused")
        << made(list(ErrorCode::LevelMaxAbove250, "\"300\"")) << Refusal::Spin << "3" << true
        << "La liste des niveaux ne peut pas être affichée : le Niveau Max \"300\" dépasse 250. "
           "Le nouvel indice multiplicateur 3 n’a pas été rangé ; rien n’a été modifié."
        << "The level list cannot be shown: the Level Max \"300\" is above 250. The new "
           "multiplying index 3 was not stored; nothing was changed.";
    // A Store refusal of a box-stage error reads like a spin one; the attempted "abc" is not
    // repeated, because the error's own value already quotes it.
    QTest::newRow("Enter: no number")
        << made(box(ErrorCode::ExperienceNotNumber, "\"abc\"")) << Refusal::Store << "abc" << false
        << "L’expérience \"abc\" n’est pas un nombre : tapez des chiffres, avec \".\" comme "
           "séparateur décimal, par exemple 1.5. Rien n’a été modifié."
        << "The experience \"abc\" is not a number: type digits, with \".\" as the decimal "
           "separator, for example 1.5. Nothing was changed.";
    // The record in the parts becomes "level 251" in the message; neither value nor file is given.
    QTest::newRow("Enter: no such record")
        << made(box(ErrorCode::NoSuchRecord, {}, 251)) << Refusal::Store << "5" << false
        << "Il n’y a pas de niveau 251 où la ranger. Rien n’a été modifié."
        << "There is no level 251 to store into. Nothing was changed.";
    // A Store refusal with a list error quotes the typed experience ("1E+308"), unlike the
    // unquoted Level Max in the spin rows. The record 5 is worded "level 5" at the List stage,
    // where the Save stage at 525 says "record 3".
    QTest::newRow("Enter: list refused")
        << made(list(ErrorCode::ShownQuotientNotFinite, {}, 5)) << Refusal::Store << "1E+308"
        << false
        << "La liste des niveaux ne peut pas être affichée : l’expérience du niveau 5 divisée par "
           "l’indice multiplicateur n’est pas un nombre fini. L’expérience tapée \"1E+308\" n’a "
           "pas été rangée ; rien n’a été modifié."
        << "The level list cannot be shown: the experience of level 5 divided by the multiplying "
           "index is not a finite number. The typed experience \"1E+308\" was not stored; nothing "
           "was changed.";
    // A Show refusal has no attempted value, so no "was not stored" sentence; the value "\"\"" is
    // how an empty box is quoted.
    QTest::newRow("list rebuilt: index no number")
        << made(list(ErrorCode::MultiplierNotNumber, "\"\"")) << Refusal::Show << QString() << false
        << "La liste des niveaux ne peut pas être affichée : l’indice multiplicateur \"\" n’est "
           "pas un nombre : tapez des chiffres, avec \".\" comme séparateur décimal, par exemple "
           "1.5. Rien n’a été modifié."
        << "The level list cannot be shown: the multiplying index \"\" is not a number: type "
           "digits, with \".\" as the decimal separator, for example 1.5. Nothing was changed.";

    // Save: nothing was saved, and why.
    const auto save = [&](const char* name, const Parts& parts, const QString& french,
                          const QString& english) {
        // Every save row lists only the inner reason: the lambda wraps it as "Nothing was saved: "
        // plus the reason plus a full stop, so the rows need not repeat it.
        QTest::newRow(name) << made(parts) << Refusal::Save << QString() << false
                            << "Rien n’a été enregistré : " + french + "."
                            << "Nothing was saved: " + english + ".";
    };
    // A Save-stage error on kFile, with an errno and an optional value such as the file mode or
    // the backup's path.
    const auto saving = [](ErrorCode code, int systemError = 0, std::string value = {}) {
        return Parts{code, ErrorStage::Save, kFile, systemError, std::move(value)};
    };
    // Save refusals can also carry box-stage errors (through box), whose wording here starts in
    // lower case because it follows "Nothing was saved:".
    save("save: Level Max not whole", box(ErrorCode::LevelMaxNotWhole, "2.5"),
         "le Niveau Max doit être un nombre entier de 1 à 250, pas 2.5",
         "the Level Max must be a whole number from 1 to 250, not 2.5");
    save("save: Level Max no number", box(ErrorCode::LevelMaxNotNumber, "\"abc\""),
         "le Niveau Max \"abc\" n’est pas un nombre : tapez des chiffres, avec \".\" comme "
         "séparateur décimal, par exemple 1.5",
         "the Level Max \"abc\" is not a number: type digits, with \".\" as the decimal "
         "separator, for example 1.5");
    save("save: index not finite", box(ErrorCode::MultiplierNotFinite, "0"),
         "l’indice multiplicateur doit être un nombre fini autre que 0, pas 0",
         "the multiplying index must be a finite number other than 0, not 0");
    // The value "1E-300" is the divisor and the record 3 the record whose experience was divided;
    // at the Save stage the record is worded "record", not "level".
    save("save: quotient not finite", box(ErrorCode::QuotientNotFinite, "1E-300", 3),
         "l’expérience de l’enregistrement 3 divisée par 1E-300 n’est pas un nombre fini",
         "the experience of record 3 divided by 1E-300 is not a finite number");
    save("save: nothing loaded", box(ErrorCode::NoTable, {}),
         "aucune table de niveaux n’est chargée", "no level table is loaded");
    // The mode arrives as the string "0444" in value and is printed unchanged.
    save("save: write-protected", saving(ErrorCode::WriteProtected, 0, "0444"),
         "impossible d’enregistrer " + f +
             " : il est protégé en écriture (mode 0444, aucun droit d’écriture pour personne) ; "
             "rien n’a été modifié",
         "cannot save " + f +
             ": it is write-protected (mode 0444, no write permission for anyone); nothing was "
             "changed");
    save("save: changed on disk", saving(ErrorCode::ChangedOnDisk),
         "impossible d’enregistrer " + f +
             " : le fichier a été modifié sur le disque depuis son chargement ; rien n’a été "
             "modifié. Rechargez-le et refaites la modification",
         "cannot save " + f +
             ": the file was changed on disk since it was loaded; nothing was changed. Reload it "
             "and make the edit again");
    save("save: locked", saving(ErrorCode::Locked),
         "impossible d’enregistrer " + f +
             " : un autre enregistrement de ce fichier est en cours (son dossier est verrouillé) "
             "; rien n’a été modifié. Réessayez quand il sera fini",
         "cannot save " + f +
             ": another save of this file is running (its folder is locked); nothing was "
             "changed. Try again once it has ended");
    // The reason for EPERM is put after "cannot lock its folder:", and the message ends with
    // "nothing was changed".
    save("save: cannot lock", saving(ErrorCode::CannotLock, EPERM),
         "impossible d’enregistrer " + f +
             " : impossible de verrouiller son dossier : opération non permise ; rien n’a été "
             "modifié",
         "cannot save " + f +
             ": cannot lock its folder: operation not permitted; nothing was changed");
    // The value names the backup path, and it is printed before the reason for ENOSPC.
    save("save: no space for the backup", saving(ErrorCode::CannotBackUp, ENOSPC, kFile + ".sav"),
         "impossible d’enregistrer " + f + " : impossible d’écrire la copie de sauvegarde " + f +
             ".sav : plus de place sur le périphérique ; rien n’a été modifié",
         "cannot save " + f + ": cannot write the backup " + f +
             ".sav: no space left on device; nothing was changed");
    // Unlike the other save rows, CannotWrite ends after the system reason, with no "nothing was
    // changed".
    save("save: read-only file system", saving(ErrorCode::CannotWrite, EROFS),
         "impossible d’enregistrer " + f + " : système de fichiers en lecture seule",
         "cannot save " + f + ": read-only file system");
    save("save: owner not kept", saving(ErrorCode::CannotKeepOwner, EPERM),
         "impossible d’enregistrer " + f +
             " : impossible de donner au nouveau fichier le propriétaire, le groupe et le mode de "
             "l’ancien : opération non permise ; rien n’a été modifié",
         "cannot save " + f +
             ": cannot give the new file the owner, group and mode of the old one: operation not "
             "permitted; nothing was changed");
    // The same code as the EIO row at 586 gains the hint about a file mounted on its own only with
    // EBUSY, so that hint is chosen by the errno, not by the code.
    save("save: mounted on its own", saving(ErrorCode::CannotReplace, EBUSY),
         "impossible d’enregistrer " + f +
             " : impossible de le remplacer : périphérique ou ressource occupé (il semble monté à "
             "part, comme les conteneurs montent un fichier seul : montez plutôt son dossier) ; "
             "rien n’a été modifié",
         "cannot save " + f +
             ": cannot replace it: device or resource busy (it looks mounted on its own, as "
             "containers mount single files: mount its folder instead); nothing was changed");
    // The value carries the history path, which the message names before the reason for EACCES.
    save("save: history not kept", saving(ErrorCode::CannotKeepVersion, EACCES, kFile + ".history"),
         "impossible d’enregistrer " + f +
             " : impossible de garder l’ancien fichier dans l’historique " + f +
             ".history : permission refusée ; rien n’a été modifié",
         "cannot save " + f + ": cannot keep the old file in the history " + f +
             ".history: permission denied; nothing was changed");
    // CannotReplace with EIO: the plain form that 572 extends with its hint.
    save("save: input/output error", saving(ErrorCode::CannotReplace, EIO),
         "impossible d’enregistrer " + f +
             " : impossible de le remplacer : erreur d’entrée-sortie ; rien n’a été modifié",
         "cannot save " + f + ": cannot replace it: input/output error; nothing was changed");
    // An errno no load or save meets is said as the C library words it in
    // English, with its number, whatever the locale.
    save("save: a reason the window does not word", saving(ErrorCode::CannotReplace, EREMOTEIO),
         "impossible d’enregistrer " + f +
             " : impossible de le remplacer : erreur système 121 (Remote I/O error) ; rien n’a "
             "été modifié",
         "cannot save " + f +
             ": cannot replace it: system error 121 (Remote I/O error); nothing was changed");
}

// Each row is worded in both languages from the same context and Error, then both texts are held
// to one punctuation rule.
void TestWindowMessages::everyMessage() {
    QFETCH(Error, error);
    QFETCH(Refusal, refusal);
    QFETCH(QString, attempted);
    QFETCH(bool, multiplier);
    QFETCH(QString, french);
    QFETCH(QString, english);

    // The context carries what the Error cannot: which action was refused, the attempted text as
    // UTF-8, and which box it came from.
    app::RefusalContext context;
    context.refusal = refusal;
    context.attempted = attempted.toStdString();
    context.multiplier = multiplier;
    // Both calls get the same context and Error; only the language argument differs, so a wording
    // that leaks from one language into the other fails here.
    QCOMPARE(app::refusalMessage(context, error, Language::French), french);
    QCOMPARE(app::refusalMessage(context, error, Language::English), english);
    // One punctuation style: a full stop at the end, no capital after a colon.
    static const QRegularExpression capitalAfterColon(QStringLiteral(": \\p{Lu}"));
    // The pattern matches a colon, one space and an upper-case letter in any script, so it catches
    // the French " : X" as well as the English ": X".
    for (const QString& message : {french, english}) {
        QVERIFY2(message.endsWith('.'), qPrintable(message));
        QVERIFY2(!message.contains(capitalAfterColon), qPrintable(message));
    }
}

// Pairs of errno and expected reason. kHeldOpenErrno is a value of lxe, checked here only for its
// wording. The last row expects English even when ctest runs this program under a French locale,
// whose strerror initTestCase has checked is French.
void TestWindowMessages::systemReasons_data() {
    QTest::addColumn<int>("systemError");
    QTest::addColumn<QString>("french");
    QTest::addColumn<QString>("english");
    QTest::newRow("no such file") << ENOENT << "fichier ou dossier introuvable"
                                  << "no such file or directory";
    QTest::newRow("permission denied") << EACCES << "permission refusée"
                                       << "permission denied";
    QTest::newRow("no space left") << ENOSPC << "plus de place sur le périphérique"
                                   << "no space left on device";
    QTest::newRow("quota") << EDQUOT << "quota de disque dépassé"
                           << "disk quota exceeded";
    QTest::newRow("read-only file system") << EROFS << "système de fichiers en lecture seule"
                                           << "read-only file system";
    QTest::newRow("busy") << EBUSY << "périphérique ou ressource occupé"
                          << "device or resource busy";
    QTest::newRow("held open by another program")
        << lxe::kHeldOpenErrno
        << "un autre programme l’a ouvert sans le partager (un serveur de jeu en marche peut le "
           "faire)"
        << "another program has it open without sharing it (a running game server may)";
    QTest::newRow("not permitted") << EPERM << "opération non permise"
                                   << "operation not permitted";
    QTest::newRow("a file in the path") << ENOTDIR << "un élément du chemin n’est pas un dossier"
                                        << "a part of the path is not a folder";
    QTest::newRow("a folder") << EISDIR << "c’est un dossier"
                              << "it is a folder";
    QTest::newRow("input/output") << EIO << "erreur d’entrée-sortie"
                                  << "input/output error";
    QTest::newRow("links") << ELOOP << "trop de niveaux de liens symboliques"
                           << "too many levels of symbolic links";
    QTest::newRow("rarer: the C library's English with its number")
        << EREMOTEIO << "erreur système 121 (Remote I/O error)"
        << "system error 121 (Remote I/O error)";
}

// systemReasonIn is checked alone, without an Error around it, for both languages.
void TestWindowMessages::systemReasons() {
    QFETCH(int, systemError);
    QFETCH(QString, french);
    QFETCH(QString, english);
    QCOMPARE(app::systemReasonIn(systemError, Language::French), french);
    QCOMPARE(app::systemReasonIn(systemError, Language::English), english);
}

// The first candidate is used as the path and given a Read-stage ENOENT through atStage. The
// message names that path with its reason, then lists every candidate in order after "Looked in:".
void TestWindowMessages::configMessages() {
    config::Configuration found;
    found.candidates = {"/opt/lxe/config.cfg", "/home/op/.config/level-xp-editor/config.cfg"};
    found.path = found.candidates.front();
    Error missing;
    missing.code = ErrorCode::CannotRead;
    missing.systemError = ENOENT;
    found.readError = atStage(missing, ErrorStage::Read, found.path);
    QCOMPARE(app::configUnreadableMessage(found, Language::French),
             QString("Le fichier de configuration config.cfg n’a pas pu être lu "
                     "(/opt/lxe/config.cfg : fichier ou dossier introuvable). L’éditeur démarre "
                     "sans chemin de serveur et cherche Script/Exp.dat dans le dossier courant.\n"
                     "Cherché dans : /opt/lxe/config.cfg, "
                     "/home/op/.config/level-xp-editor/config.cfg."));
    QCOMPARE(app::configUnreadableMessage(found, Language::English),
             QString("The configuration file config.cfg could not be read (/opt/lxe/config.cfg: "
                     "no such file or directory). The editor starts without a server path, "
                     "looking for Script/Exp.dat under the current folder.\n"
                     "Looked in: /opt/lxe/config.cfg, "
                     "/home/op/.config/level-xp-editor/config.cfg."));

    // Each warning is a line number, the raw line and an English text. The French message is
    // worded from the number and raw line, not translated from the third field, and each line of
    // the message gets a full stop.
    const std::vector<config::Warning> warnings{
        {2, "b", "line 2: \"b\" has no \"=\" and was ignored"},
        {3, "just words", "line 3: \"just words\" has no \"=\" and was ignored"}};
    QCOMPARE(app::configWarningsMessage("/opt/lxe/config.cfg", warnings, Language::French),
             QString("Des lignes de /opt/lxe/config.cfg ont été ignorées :\n"
                     "ligne 2 : \"b\" n’a pas de \"=\" et a été ignorée.\n"
                     "ligne 3 : \"just words\" n’a pas de \"=\" et a été ignorée."));
    QCOMPARE(app::configWarningsMessage("/opt/lxe/config.cfg", warnings, Language::English),
             QString("Some lines of /opt/lxe/config.cfg were ignored:\n"
                     "line 2: \"b\" has no \"=\" and was ignored.\n"
                     "line 3: \"just words\" has no \"=\" and was ignored."));

    // The third field is empty and the kind is BadHistoryKeep, yet both languages word it, so for
    // this kind the text comes from the kind and the raw line.
    const std::vector<config::Warning> history{
        {4, "history = 2e1", "", config::WarningKind::BadHistoryKeep}};
    QCOMPARE(app::configWarningsMessage("/opt/lxe/config.cfg", history, Language::French),
             QString("Des lignes de /opt/lxe/config.cfg ont été ignorées :\n"
                     "ligne 4 : \"history = 2e1\" : history prend un nombre de versions "
                     "de 0 à 10000 ; ignorée."));
    QCOMPARE(app::configWarningsMessage("/opt/lxe/config.cfg", history, Language::English),
             QString("Some lines of /opt/lxe/config.cfg were ignored:\n"
                     "line 4: \"history = 2e1\": history takes a number of versions "
                     "from 0 to 10000; ignored."));
}

// Valid UTF-8 is shown as the characters it encodes.
void TestWindowMessages::shownTextKeepsEveryByte() {
    QCOMPARE(app::shownText("/srv/caf\xC3\xA9"), QString("/srv/café"));
    // Not UTF-8: each byte as Latin-1, nothing dropped or replaced.
    QCOMPARE(app::shownText("/srv/caf\xE9"), QString("/srv/café"));
    // Nothing in a name starts a line of the message or reads it backwards.
    QCOMPARE(app::shownText("/srv/a\nb"), QString("/srv/a\\x0Ab"));
    // The bytes of the sequence inside this name are written out as \xNN in upper-case hex, so the
    // name reads in the order its bytes are in.
    QCOMPARE(app::shownText("/srv/exe.\xE2\x80\xAEtad.dat"),
             QString("/srv/exe.\\xE2\\x80\\xAEtad.dat"));
    // The literals are split because a C++ hex escape takes every hex digit that follows, so
    // "\xA8b" would be read as one escape; the expected text is split the same way.
    QCOMPARE(app::shownText("/srv/a\xE2\x80\xA8"
                            "b\xE2\x81\xA6"),
             QString("/srv/a\\xE2\\x80\\xA8"
                     "b\\xE2\\x81\\xA6"));
}

// languageItem is appended to config.cfg, switchTo names the menu language to pick after loading
// ("" for none), and situation picks the failure to cause.
void TestWindowMessages::windowSpeaksItsCaptionsLanguage_data() {
    QTest::addColumn<QByteArray>("languageItem");
    QTest::addColumn<QString>("switchTo");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("expected");

    // %1 stands for the path of Exp.dat.
    const QString missingFr =
        "Impossible de lire %1 : fichier ou dossier introuvable. Rien n’a été modifié.";
    const QString missingEn = "Cannot read %1: no such file or directory. Nothing was changed.";
    // With no "langue" item the window starts French, and the messages follow.
    QTest::newRow("start-up captions are French") << QByteArray() << ""
                                                  << "missing" << missingFr;
    QTest::newRow("langue = en") << QByteArray("langue = en\r\n") << ""
                                 << "missing" << missingEn;
    QTest::newRow("English, then Français chosen") << QByteArray("langue = en\r\n") << "fr"
                                                   << "missing" << missingFr;
    QTest::newRow("French, then English chosen") << QByteArray("langue = fr\r\n") << "en"
                                                 << "missing" << missingEn;
    QTest::newRow("spin, French")
        << QByteArray() << ""
        << "spin"
        << "La liste des niveaux ne peut pas être affichée : l’indice multiplicateur ne doit pas "
           "être 0. Le nouveau Niveau Max 9 n’a pas été rangé ; rien n’a été modifié.";
    QTest::newRow("spin, English")
        << QByteArray("langue = en\r\n") << ""
        << "spin"
        << "The level list cannot be shown: the multiplying index must not be 0. The new Level "
           "Max 9 was not stored; nothing was changed.";
    QTest::newRow("Enter, French")
        << QByteArray() << ""
        << "enter"
        << "La liste des niveaux ne peut pas être affichée : l’indice multiplicateur ne doit pas "
           "être 0. L’expérience tapée \"77\" n’a pas été rangée ; rien n’a été modifié.";
    QTest::newRow("Enter, English")
        << QByteArray("langue = en\r\n") << ""
        << "enter"
        << "The level list cannot be shown: the multiplying index must not be 0. The typed "
           "experience \"77\" was not stored; nothing was changed.";
    QTest::newRow("save, French")
        << QByteArray() << ""
        << "save"
        << "Rien n’a été enregistré : impossible d’enregistrer %1 : il est protégé en écriture "
           "(mode 0444, aucun droit d’écriture pour personne) ; rien n’a été modifié.";
    QTest::newRow("save, English")
        << QByteArray("langue = en\r\n") << ""
        << "save"
        << "Nothing was saved: cannot save %1: it is write-protected (mode 0444, no write "
           "permission for anyone); nothing was changed.";
}

// A 10-record Exp.dat is written and config.cfg names the server folder, so loading must report
// nothing. Every situation but "missing" loads the table first, so the failure that follows is the
// one being tested.
void TestWindowMessages::windowSpeaksItsCaptionsLanguage() {
    QFETCH(QByteArray, languageItem);
    QFETCH(QString, switchTo);
    QFETCH(QString, situation);
    QFETCH(QString, expected);

    writeAll(expDat(), toQt(testbytes::simpleFile(10)));
    auto form =
        makeForm("server path = " + dir_->filePath("server").toUtf8() + "\r\n" + languageItem);
    QVERIFY(messages_.isEmpty());
    if (switchTo == "fr") {
        form->LngFr->trigger();
    } else if (switchTo == "en") {
        form->LngEnu->trigger();
    }
    if (situation != "missing") {
        form->Command3_Click();
        QVERIFY(messages_.isEmpty());
    }
    // Taken before the failing step, so the Enter case can check afterwards that the record was
    // left as it was.
    const auto tableBefore = form->levelTable();
    if (situation == "missing") {
        QVERIFY(QFile::remove(expDat()));
        form->Command3_Click();
    } else if (situation == "spin") {
        // Text2 at "0" is the multiplying index of 0 named in the expected message.
        // Command2_Click(0) then steps the Level Max from 10 to 9, which is refused, so Text1
        // keeps "10".
        form->Text2->setText("0");
        form->Command2_Click(0);
        QCOMPARE(form->Text1->text(), QString("10"));
    } else if (situation == "enter") {
        form->Text2->setText("0");
        form->List1->setCurrentRow(2);
        form->Text3->setText("77");
        // 13 is the key code of Enter, which asks the window to store Text3's "77" into the
        // selected row; the list cannot be rebuilt with a 0 index, so the value is not stored.
        form->Text3_KeyPress(13);
        QCOMPARE((*form->levelTable())[3].Xp, (*tableBefore)[3].Xp);
    } else if (situation == "save") {
        // Read-only for owner, group and others gives mode 0444, the mode the expected save
        // message prints.
        QVERIFY(QFile::setPermissions(expDat(),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        form->Command4_Click();
    }
    // Each situation must give exactly one message. %1 is replaced by the real path of Exp.dat,
    // which is known only once init has made the temporary folder.
    QCOMPARE(messages_.size(), 1);
    QCOMPARE(messages_[0], expected.contains("%1") ? expected.arg(expDat()) : expected);
}

// The warnings take the language of whichever "langue" item comes last in the file, even one after
// the bad line, because they are reported once the whole file is read.
void TestWindowMessages::configWarningsInTheLanguageTheFileLeft_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no language item: French")
        << QByteArray("stray words\r\n")
        << "Des lignes de %1 ont été ignorées :\n"
           "ligne 1 : \"stray words\" n’a pas de \"=\" et a été ignorée.";
    QTest::newRow("English after the bad line")
        << QByteArray("stray words\r\nlangue = en\r\n")
        << "Some lines of %1 were ignored:\nline 1: \"stray words\" has no \"=\" and was ignored.";
    QTest::newRow("English, then French at the end")
        << QByteArray("langue = en\r\nstray words\r\nlangue = fr\r\n")
        << "Des lignes de %1 ont été ignorées :\n"
           "ligne 2 : \"stray words\" n’a pas de \"=\" et a été ignorée.";
}

// Only building and loading the window is needed: the bad line is reported from Form_Load, through
// the reporter makeForm sets.
void TestWindowMessages::configWarningsInTheLanguageTheFileLeft() {
    QFETCH(QByteArray, config);
    QFETCH(QString, expected);
    auto form = makeForm(config);
    // Once, after the whole file is read.
    QCOMPARE(messages_.size(), 1);
    QCOMPARE(messages_[0], expected.arg(dir_->filePath("program/config.cfg")));
}

void TestWindowMessages::byteOrderMarkAndLatin1Folder() {
    // A config.cfg from a Windows editor names a server folder whose name is
    // Latin-1 bytes: the first item counts and the folder opens.
    const QByteArray folder = QFile::encodeName(dir_->path()) + "/caf\xE9";
    // std::filesystem and std::ofstream take the raw bytes of the path, so the name keeps its
    // single byte 0xE9 instead of being decoded from UTF-8 as a QString path would be.
    std::filesystem::create_directories(folder.toStdString() + "/Script");
    {
        std::ofstream file(folder.toStdString() + "/Script/Exp.dat", std::ios::binary);
        const auto bytes = testbytes::simpleFile(6);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        QVERIFY(file.good());
    }

    // The config starts with the UTF-8 byte order mark; the window must still read "langue = en"
    // as the first item and take the Latin-1 folder name byte for byte.
    auto form = makeForm("\xEF\xBB\xBFlangue = en\r\nserver path = " + folder + "\r\n");
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(form->language(), Language::English);
    QCOMPARE(form->Label1->text(), QString("Level and XP Editor"));
    // The server path is kept as the folder's bytes, with a backslash added after them.
    QCOMPARE(QByteArray::fromStdString(form->serverPath()), folder + "\\");
    form->Command3_Click();
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    // Six entries match the six records simpleFile(6) wrote, so the folder named in Latin-1 was
    // opened.
    QCOMPARE(form->List1->count(), 6);
    // QTemporaryDir cannot name a folder that is not UTF-8.
    std::filesystem::remove_all(folder.toStdString());
}

void TestWindowMessages::windowsDrivePath_data() {
    QTest::addColumn<bool>("mapped");
    QTest::addColumn<QByteArray>("written"); // the server path in config.cfg
    QTest::addColumn<QString>("onDisk");     // Exp.dat's path under the drive
    QTest::newRow("in the Wine prefix's drive map")
        << true << QByteArray("D:\\server") << "server/Script/Exp.dat";
    QTest::newRow("Wine's drive, names in another case, as Wine finds them")
        << true << QByteArray("D:\\SERVER") << "server/script/EXP.DAT";
    QTest::newRow("in no drive map")
        << false << QByteArray("D:\\server") << "server/Script/Exp.dat";
}

// server/Script from init is removed so the only Exp.dat is the one at onDisk, in that row's case.
// With the link, D:\server leads to the temporary folder's server directory.
void TestWindowMessages::windowsDrivePath() {
    QFETCH(bool, mapped);
    QFETCH(QByteArray, written);
    QFETCH(QString, onDisk);
    // The design's own example, with WINEPREFIX naming a prefix whose drive D:
    // is the test's server folder (and no WSL mount for D: on this machine).
    QVERIFY(QDir(dir_->path()).mkpath("prefix/dosdevices"));
    QVERIFY(QDir(dir_->filePath("server/Script")).removeRecursively());
    QVERIFY(QDir(dir_->path()).mkpath(QFileInfo(onDisk).path()));
    writeAll(dir_->filePath(onDisk), toQt(testbytes::simpleFile(8)));
    if (mapped) {
        QVERIFY(QFile::link(dir_->path(), dir_->filePath("prefix/dosdevices/d:")));
    }
    // WINEPREFIX is pointed at the test's prefix only while the window is built and loads, and put
    // back before QSKIP or any check can leave the function.
    const QByteArray savedPrefix = qgetenv("WINEPREFIX");
    qputenv("WINEPREFIX", dir_->filePath("prefix").toUtf8());
    auto form = makeForm("langue = en\r\nserver path = " + written + "\r\n");
    form->Command3_Click();
    qputenv("WINEPREFIX", savedPrefix);
    // The unmapped rows need a machine with no /mnt/d, or the WSL half of the message would not
    // apply; the mapped row is checked either way.
    if (QFileInfo::exists("/mnt/d") && !mapped) {
        QSKIP("this machine mounts a drive D: at /mnt/d");
    }
    // Eight entries match simpleFile(8), so the drive path was followed to the file.
    if (mapped) {
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
        QCOMPARE(form->List1->count(), 8);
        return;
    }
    QCOMPARE(messages_.size(), 1);
    QCOMPARE(messages_[0],
             "The server path \"D:\\server\\\" is a Windows drive path, and drive D: is neither "
             "in Wine's drive map (" +
                 dir_->filePath("prefix/dosdevices/d:") +
                 ") nor mounted at /mnt/d (WSL). Write the server's folder in config.cfg as this "
                 "system names it, for example \"server path = /srv/gameserver\". Nothing was "
                 "changed.");
    // Besides the message, Picture1 stays hidden when no table could be loaded.
    QVERIFY(form->Picture1->isHidden());
}

// Each row sets the default locale, the window language, which box gets the text and what is
// typed. The hint in a refusal depends on the separator the locale gives, not on the window
// language alone.
void TestWindowMessages::numberRefusalsSayWhatToType_data() {
    QTest::addColumn<QLocale>("locale"); // gives the decimal separator
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("box"); // Text3 (Enter) or Text1 (Save)
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale french(QLocale::French, QLocale::France);
    const QByteArray en = "langue = en\r\n";
    const QByteArray fr = "langue = fr\r\n";
    QTest::newRow("English window, comma typed")
        << english << en << "Text3"
        << "1,5"
        << "The experience \"1,5\" is not a number: the decimal separator here is \".\", type "
           "for example 1.5. Nothing was changed.";
    QTest::newRow("French window, point typed")
        << french << fr << "Text3"
        << "1.5"
        << "L’expérience \"1.5\" n’est pas un nombre : le séparateur décimal est ici \",\", "
           "tapez par exemple 1,5. Rien n’a été modifié.";
    QTest::newRow("English window, letters")
        << english << en << "Text3"
        << "12a"
        << "The experience \"12a\" is not a number: type digits, with \".\" as the decimal "
           "separator, for example 1.5. Nothing was changed.";
    QTest::newRow("English window, 1e309")
        << english << en << "Text3"
        << "1e309"
        << "The experience \"1e309\" is a number too large: the largest the editor reads is "
           "about 1.7E+308. Nothing was changed.";
    QTest::newRow("French window, 1e309")
        << french << fr << "Text3"
        << "1e309"
        << "L’expérience \"1e309\" est un nombre trop grand : le plus grand que l’éditeur lit "
           "est d’environ 1,7E+308. Rien n’a été modifié.";
    // A long value is shown as its first 30 characters, an ellipsis and its last 30, followed by
    // its full length: for 10000 nines that is 30 nines, "…", 30 nines and "(10000 characters)".
    const QString nines = QString(30, '9');
    QTest::newRow("English window, a 10,000-digit paste")
        << english << en << "Text3" << QString(10000, '9')
        << "The experience \"" + nines + "…" + nines +
               "\" (10000 characters) is a number too large: the largest the editor reads is "
               "about 1.7E+308. Nothing was changed.";
    QTest::newRow("French window, a 10,000-digit paste")
        << french << fr << "Text3" << QString(10000, '9')
        << "L’expérience \"" + nines + "…" + nines +
               "\" (10000 caractères) est un nombre trop grand : le plus grand que l’éditeur lit "
               "est d’environ 1,7E+308. Rien n’a été modifié.";
    QTest::newRow("Level Max 1e309 at Save")
        << english << en << "Text1"
        << "1e309"
        << "Nothing was saved: the Level Max \"1e309\" is a number too large: the largest the "
           "editor reads is about 1.7E+308.";
}

// The default locale is set before the window is built and restored right after, yet the French
// rows still expect ",": the window takes its separator from the default locale while it is built
// and loaded, not when the number is typed.
void TestWindowMessages::numberRefusalsSayWhatToType() {
    QFETCH(QLocale, locale);
    QFETCH(QByteArray, language);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    writeAll(expDat(), toQt(testbytes::simpleFile(10)));
    QLocale::setDefault(locale);
    auto form = makeForm("server path = " + dir_->filePath("server").toUtf8() + "\r\n" + language);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    form->Command3_Click();
    const auto before = form->levelTable();
    form->List1->setCurrentRow(2);
    if (box == "Text3") {
        form->Text3->setText(typed);
        form->Text3_KeyPress(13);
    } else {
        form->Text1->setText(typed);
        form->Command4_Click();
    }
    QCOMPARE(messages_.size(), 1);
    QCOMPARE(messages_[0], expected);
    // Whatever box was refused, the entry at index 3 of the table must equal what levelTable gave
    // before.
    QCOMPARE((*form->levelTable())[3].Xp, (*before)[3].Xp);
}

// With no server path the message names Script/Exp.dat as written, adding the folder it was looked
// for under.
void TestWindowMessages::relativePathNamesItsFolder_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("English") << QByteArray("langue = en\r\n")
                             << "Cannot read Script/Exp.dat (under the folder %1): no such file "
                                "or directory. Nothing was changed.";
    QTest::newRow("French") << QByteArray("langue = fr\r\n")
                            << "Impossible de lire Script/Exp.dat (dans le dossier %1) : fichier "
                               "ou dossier introuvable. Rien n’a été modifié.";
}

void TestWindowMessages::relativePathNamesItsFolder() {
    QFETCH(QByteArray, language);
    QFETCH(QString, expected);
    // No server path: Script/Exp.dat is read under the current folder.
    auto form = makeForm(language);
    // The current folder is changed only around loading and restored before the comparison, so a
    // failing row does not leave later rows in program/.
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->filePath("program")));
    form->Command3_Click();
    QVERIFY(QDir::setCurrent(saved));
    QCOMPARE(messages_, QStringList{expected.arg(dir_->filePath("program"))});
}

// Each line is a raw list line; name is its wording for the window. Lines in the two known forms
// are reworded, and any other line is shown with its tab replaced by a space: "level 2\t ( 5"
// gives "level 2  ( 5", two spaces.
void TestWindowMessages::levelLineNames_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("name");
    QTest::newRow("experience") << QByteArray("level 37\t ( 600000 )") << true
                                << "Level 37: 600000";
    QTest::newRow("final") << QByteArray("level 150\t ( Level Final )") << true
                           << "Level 150: final level";
    QTest::newRow("French experience")
        << QByteArray("level 37\t ( 600000 )") << false << "niveau 37 : 600000";
    QTest::newRow("French final") << QByteArray("level 150\t ( Level Final )") << false
                                  << "niveau 150 : niveau final";
    // The level's sign and the experience's exponent form are shown as written in the line, not
    // reformatted.
    QTest::newRow("negative, in exponent form")
        << QByteArray("level -3\t ( -1E+15 )") << true << "Level -3: -1E+15";
    // A decimal comma in the line is kept as written in the French name.
    QTest::newRow("French decimal comma")
        << QByteArray("level 2\t ( 99,9 )") << false << "niveau 2 : 99,9";
    QTest::newRow("no known form: read as shown, without its tab")
        << QByteArray("level 2\t ( 5") << true << "level 2  ( 5";
    QTest::newRow("brackets cut") << QByteArray("level\t )") << true << "level  )";
}

// The english flag only picks the language passed to levelLineName, which is then compared with
// the expected name.
void TestWindowMessages::levelLineNames() {
    QFETCH(QByteArray, line);
    QFETCH(bool, english);
    QFETCH(QString, name);
    QCOMPARE(app::levelLineName(line.toStdString(),
                                english ? app::Language::English : app::Language::French),
             name);
}

// QTEST_MAIN, unlike the GUI-less main, makes the full application object that Form1's widgets
// need; the member functions defined below it still belong to the class it runs.
QTEST_MAIN(TestWindowMessages)
// Every code is worded in French of its own, not left in English; only the
// codes whose words are the parts alone read the same in both.
void TestWindowMessages::everyCodeHasBothWords() {
    // name is only used as the failure label for the row that breaks a rule.
    for (const ErrorWords& row : kErrorWords) {
        const QString name = QString::fromUtf8(row.json);
        QVERIFY2(!row.words.english.empty() && !row.words.french.empty(), qPrintable(name));
        // A text counts as "parts alone" when it is one brace pair spanning the whole string: it
        // starts with '{', ends with '}' and holds no other '{' after the first character. A text
        // such as "{x}" passes, but "{x}{y}" or "a {x}" does not.
        const bool partsAlone = row.words.english.front() == '{' &&
                                row.words.english.back() == '}' &&
                                row.words.english.find('{', 1) == std::string_view::npos;
        // Only such part-alone texts may be the same in French as in English; any other code whose
        // French equals its English fails.
        QVERIFY2(partsAlone || row.words.french != row.words.english, qPrintable(name));
    }
}

// Errors of the libraries under the window (curves, CSV files, the level
// rules) come out in the window's two languages from their codes.
void TestWindowMessages::libraryErrorsInBothLanguages_data() {
    // Each Error is produced by calling the library on bad input and taking error() from the
    // failed result, so a change in the library's codes or parts shows up here.
    QTest::addColumn<Error>("error");
    QTest::addColumn<QString>("french");
    QTest::addColumn<QString>("english");

    // "1=100" is a well-formed anchor; "3" has no "=", and the message quotes just that anchor.
    QTest::newRow("a bad anchor")
        << curve::parseAnchors("1=100,3").error()
        << "L’ancre \"3\" n’est pas NIVEAU=XP (un niveau de 1 à 250, un nombre avec \".\" comme "
           "séparateur décimal)"
        << "The anchor \"3\" is not LEVEL=XP (a level from 1 to 250, a number with \".\" as the "
           "decimal separator)";
    // The "=" is the second byte of "L=5" and is reported as byte 2, so this offset is counted
    // from 1.
    QTest::newRow("a formula that assigns")
        << curve::checkFormula("L=5").error()
        << "La formule \"L=5\" affecte avec \"=\" à l’octet 2 ; une formule ne fait que calculer "
           "et comparer : écrivez \"==\" pour comparer"
        << "The formula \"L=5\" assigns with \"=\" at byte 2; a formula only computes and "
           "compares: write \"==\" to compare";
    QTest::newRow("a bad CSV row names its line")
        << levelcsv::parseLevelCsv("1,1,10\n2,2,ten\n3,3,final\n").error()
        << "Ligne 2 : l’expérience \"ten\" n’est pas un nombre"
        << "Line 2: experience \"ten\" is not a number";
    // With ',' given as the delimiter, "1;1;10" is one field instead of three, and seeing ';' in
    // the line makes the message suggest --delimiter ";".
    QTest::newRow("a CSV row split at another delimiter")
        << levelcsv::parseLevelCsv("1;1;10\n2;2;final\n", ',').error()
        << "Ligne 1 : 3 champs attendus (level,LevelCode,experience), 1 trouvés (champs séparés "
           "par \",\" ; la ligne contient \";\" : donnez --delimiter \";\")"
        << "Line 1: expected 3 fields (level,LevelCode,experience), found 1 (fields split at "
           "\",\"; the line holds \";\": give --delimiter \";\")";
    // carriesExperience(5, 5) fails because level 5 is the final level when the Level Max is 5.
    QTest::newRow("the final level")
        << carriesExperience(5, 5).error()
        << "Le niveau 5 est le niveau final (Niveau Max 5), qui ne porte pas d’expérience dans le "
           "fichier"
        << "Level 5 is the final level (LevelMax 5), which carries no experience in the file";
    // The value is 100 sevens and an "x", 101 characters in all; it is cut to its first 30
    // characters, "…" and its last 30, which are 29 sevens and the x, as in the window's own
    // refusals.
    QTest::newRow("a long CSV value cut short in the window's way")
        << levelcsv::parseLevelCsv("1,1," + std::string(100, '7') + "x\n2,2,final\n").error()
        << "Ligne 1 : l’expérience \"" + QString(30, '7') + "…" + QString(29, '7') +
               "x\" (101 caractères) n’est pas un nombre"
        << "Line 1: experience \"" + QString(30, '7') + "…" + QString(29, '7') +
               "x\" (101 characters) is not a number";
}

// messageFor takes only the Error and a language, with no refusal context, so these texts carry no
// lead-in or "Nothing was changed".
void TestWindowMessages::libraryErrorsInBothLanguages() {
    QFETCH(Error, error);
    QFETCH(QString, french);
    QFETCH(QString, english);
    QCOMPARE(app::messageFor(error, Language::French), french);
    QCOMPARE(app::messageFor(error, Language::English), english);
}

#include "tst_windowmessages.moc"
