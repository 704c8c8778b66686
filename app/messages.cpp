#include "messages.h"

#include "expdatlayout.h"
#include "numbertext.h"

#include <QStringDecoder>
#include <QStringList>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace lxe::app {

namespace {

bool isFrench(Language language) {
    return language == Language::French;
}

// The French or the English of one text.
QString pick(Language language, const QString& french, const QString& english) {
    return isFrench(language) ? french : english;
}

QString number(long long value) {
    return QString::number(value);
}

// The message with its first letter in capitals, as every message starts.
QString sentence(QString text) {
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

// The text ended by a full stop.
QString ended(QString text) {
    if (!text.endsWith(QLatin1Char('.'))) {
        text += QLatin1Char('.');
    }
    return text;
}

// The text ended as a sentence, then `more` after a blank.
QString followedBy(const QString& text, const QString& more) {
    return ended(text) + QLatin1Char(' ') + more;
}

QString colon(Language language) {
    return pick(language, QStringLiteral(" : "), QStringLiteral(": "));
}

QString withReason(const QString& text, int systemError, Language language) {
    if (systemError == 0) {
        return text;
    }
    return text + colon(language) + systemReasonIn(systemError, language);
}

QString nothingChangedAfter(const QString& text, Language language) {
    return text + pick(language, QStringLiteral(" ; rien n’a été modifié"),
                       QStringLiteral("; nothing was changed"));
}

// A box's text without the quotes the core puts around it.
std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// A value from the error as the message quotes it, cut when it is long (the
// length said is the text's own, without the quotes).
QString valueOf(const Error& error, Language language) {
    const std::string_view inner = unquoted(error.value);
    if (inner.size() == error.value.size()) {
        return elidedText(shownText(error.value), language);
    }
    const QString text = shownText(std::string(inner));
    const QString cut = elidedText(text, language);
    if (cut == text) {
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    // The length after the closing quote, as it is no part of the value.
    const qsizetype length = cut.lastIndexOf(QStringLiteral(" ("));
    return QLatin1Char('"') + cut.left(length) + QLatin1Char('"') + cut.mid(length);
}

QString fileOf(const std::string& file, Language language) {
    return elidedText(shownText(file), language, 160);
}

// Whether the text is written as a number is (blanks around it, a minus,
// digits, the separator and digits, an exponent), whatever its magnitude.
bool writtenAsNumber(std::string_view text, char separator) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return false;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::size_t pos = 0;
    const auto digits = [&] {
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            ++pos;
        }
        return pos - start;
    };
    if (text[pos] == '-') {
        ++pos;
    }
    std::size_t mantissa = digits();
    if (pos < text.size() && text[pos] == separator) {
        ++pos;
        mantissa += digits();
    }
    if (mantissa == 0) {
        return false;
    }
    if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            ++pos;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return pos == text.size();
}

// What a box that holds no number is told: too large, the other decimal
// separator, or what to type. `what` names the box ("the experience").
QString notANumber(const QString& what, const Error& error, const Wording& wording) {
    const Language language = wording.language;
    const std::string_view typed = unquoted(error.value);
    const char separator = wording.decimalSeparator;
    const QString value = valueOf(error, language);
    const QString example = QStringLiteral("1") + QLatin1Char(separator) + QStringLiteral("5");
    if (writtenAsNumber(typed, separator)) {
        const QString largest =
            QStringLiteral("1") + QLatin1Char(separator) + QStringLiteral("7E+308");
        return pick(language,
                    QStringLiteral("%1 %2 est un nombre trop grand : le plus grand que l’éditeur "
                                   "lit est d’environ %3"),
                    QStringLiteral("%1 %2 is a number too large: the largest the editor reads is "
                                   "about %3"))
            .arg(what, value, largest);
    }
    const char other = separator == ',' ? '.' : ',';
    if (writtenAsNumber(typed, other)) {
        return pick(language,
                    QStringLiteral("%1 %2 n’est pas un nombre : le séparateur décimal est ici "
                                   "\"%3\", tapez par exemple %4"),
                    QStringLiteral("%1 %2 is not a number: the decimal separator here is "
                                   "\"%3\", type for example %4"))
            .arg(what, value, QString(QLatin1Char(separator)), example);
    }
    return pick(language,
                QStringLiteral("%1 %2 n’est pas un nombre : tapez des chiffres, avec \"%3\" "
                               "comme séparateur décimal, par exemple %4"),
                QStringLiteral("%1 %2 is not a number: type digits, with \"%3\" as the decimal "
                               "separator, for example %4"))
        .arg(what, value, QString(QLatin1Char(separator)), example);
}

QString columnPlace(const Error& error, Language language) {
    static const std::array<QString, 4> french{
        QStringLiteral("première colonne de texte (LevelCode)"),
        QStringLiteral("deuxième colonne de texte (expérience)"),
        QStringLiteral("troisième colonne de texte (expérience)"),
        QStringLiteral("quatrième colonne de texte")};
    static const std::array<QString, 4> english{QStringLiteral("first text column (LevelCode)"),
                                                QStringLiteral("second text column (experience)"),
                                                QStringLiteral("third text column (experience)"),
                                                QStringLiteral("fourth text column")};
    const auto column = static_cast<std::size_t>(error.column);
    const bool known = column < french.size();
    return pick(language, QStringLiteral("enregistrement %1, %2 à l’octet %3 : "),
                QStringLiteral("record %1, %2 at byte %3: "))
        .arg(number(error.record),
             known ? (isFrench(language) ? french[column] : english[column])
                   : pick(language, QStringLiteral("colonne de texte"),
                          QStringLiteral("text column")),
             number(error.byteOffset));
}

QString reason(const Error& error, const Wording& wording) {
    const Language language = wording.language;
    const QString value = valueOf(error, language);
    switch (error.code) {
    case ErrorCode::Other:
        return shownText(error.text);
    case ErrorCode::CannotRead:
    case ErrorCode::CannotWrite:
        return systemReasonIn(error.systemError, language);
    case ErrorCode::NotRegularFile:
        return pick(language, QStringLiteral("ce n’est pas un fichier ordinaire"),
                    QStringLiteral("it is not a regular file"));
    case ErrorCode::TooLarge:
        return pick(language,
                    QStringLiteral("il fait %1 octets, plus que tout Exp.dat (%2 octets au plus "
                                   "sont lus)"),
                    QStringLiteral("it is %1 bytes long, more than any Exp.dat (at most %2 bytes "
                                   "are read)"))
            .arg(value, number(static_cast<long long>(expdat::kMaxFileBytes)));
    case ErrorCode::ShorterThanHeader:
        return pick(language,
                    QStringLiteral("le fichier fait %1 octets, moins que son en-tête de 12 octets"),
                    QStringLiteral("the file is %1 bytes long, shorter than its 12-byte header"))
            .arg(value);
    case ErrorCode::RecordCountOutOfRange:
        return pick(language,
                    QStringLiteral("le nombre d’enregistrements (premier octet) est %1 ; il doit "
                                   "aller de 2 à 251, pour un Niveau Max de 1 à 250"),
                    QStringLiteral("the record count (first byte) is %1; it must be 2 to 251, for "
                                   "a Level Max of 1 to 250"))
            .arg(value);
    case ErrorCode::ShorterThanRecords:
        return pick(language,
                    QStringLiteral("le fichier fait %1 octets, mais ses %2 enregistrements en "
                                   "demandent %3"),
                    QStringLiteral("the file is %1 bytes long, but its %2 records need %3 bytes"))
            .arg(value, number(error.record),
                 number(static_cast<long long>(expdat::fileSize(error.record - 1))));
    case ErrorCode::ColumnEmpty:
        return columnPlace(error, language) + pick(language, QStringLiteral("la colonne est vide"),
                                                   QStringLiteral("the column is empty"));
    case ErrorCode::ColumnNotNumber:
        return columnPlace(error, language) + pick(language,
                                                   QStringLiteral("%1 n’est pas un nombre"),
                                                   QStringLiteral("%1 is not a number"))
                                                  .arg(value);
    case ErrorCode::LevelCodeOutOfRange:
        return columnPlace(error, language) +
               pick(language, QStringLiteral("%1 est en dehors de -32768 à 32767"),
                    QStringLiteral("%1 is outside -32768 to 32767"))
                   .arg(value);
    case ErrorCode::LevelMaxNotNumber:
        return notANumber(
            pick(language, QStringLiteral("le Niveau Max"), QStringLiteral("the Level Max")), error,
            wording);
    case ErrorCode::LevelMaxAbove250:
        return pick(language, QStringLiteral("le Niveau Max %1 dépasse 250"),
                    QStringLiteral("the Level Max %1 is above 250"))
            .arg(value);
    case ErrorCode::LevelMaxNotWhole:
        return pick(language,
                    QStringLiteral("le Niveau Max doit être un nombre entier de 1 à 250, pas %1"),
                    QStringLiteral("the Level Max must be a whole number from 1 to 250, not %1"))
            .arg(value);
    case ErrorCode::MultiplierNotNumber:
        return notANumber(pick(language, QStringLiteral("l’indice multiplicateur"),
                               QStringLiteral("the multiplying index")),
                          error, wording);
    case ErrorCode::MultiplierZero:
        return pick(language, QStringLiteral("l’indice multiplicateur ne doit pas être 0"),
                    QStringLiteral("the multiplying index must not be 0"));
    case ErrorCode::MultiplierNotFinite:
        return pick(language,
                    QStringLiteral("l’indice multiplicateur doit être un nombre fini autre que 0, "
                                   "pas %1"),
                    QStringLiteral("the multiplying index must be a finite number other than 0, "
                                   "not %1"))
            .arg(value);
    case ErrorCode::QuotientNotFinite:
        return pick(language,
                    QStringLiteral("l’expérience de l’enregistrement %1 divisée par %2 n’est pas "
                                   "un nombre fini"),
                    QStringLiteral("the experience of record %1 divided by %2 is not a finite "
                                   "number"))
            .arg(number(error.record), value);
    case ErrorCode::ShownQuotientNotFinite:
        return pick(language,
                    QStringLiteral("l’expérience du niveau %1 divisée par l’indice multiplicateur "
                                   "n’est pas un nombre fini"),
                    QStringLiteral("the experience of level %1 divided by the multiplying index "
                                   "is not a finite number"))
            .arg(number(error.record));
    case ErrorCode::ExperienceNotNumber:
        return notANumber(
            pick(language, QStringLiteral("l’expérience"), QStringLiteral("the experience")), error,
            wording);
    case ErrorCode::NoSuchRecord:
        return pick(language, QStringLiteral("il n’y a pas de niveau %1 où la ranger"),
                    QStringLiteral("there is no level %1 to store into"))
            .arg(number(error.record));
    case ErrorCode::NoTable:
        return pick(language, QStringLiteral("aucune table de niveaux n’est chargée"),
                    QStringLiteral("no level table is loaded"));
    case ErrorCode::WriteProtected:
        return nothingChangedAfter(
            pick(language,
                 QStringLiteral("il est protégé en écriture (mode %1, aucun droit d’écriture pour "
                                "personne)"),
                 QStringLiteral("it is write-protected (mode %1, no write permission for "
                                "anyone)"))
                .arg(value),
            language);
    case ErrorCode::ChangedOnDisk:
        return pick(language,
                    QStringLiteral("le fichier a été modifié sur le disque depuis son chargement ; "
                                   "rien n’a été modifié. Rechargez-le et refaites la "
                                   "modification"),
                    QStringLiteral("the file was changed on disk since it was loaded; nothing was "
                                   "changed. Reload it and make the edit again"));
    case ErrorCode::Locked:
        return pick(language,
                    QStringLiteral("un autre enregistrement de ce fichier est en cours (son "
                                   "dossier est verrouillé) ; rien n’a été modifié. Réessayez "
                                   "quand il sera fini"),
                    QStringLiteral("another save of this file is running (its folder is locked); "
                                   "nothing was changed. Try again once it has ended"));
    case ErrorCode::CannotLock:
        return nothingChangedAfter(
            withReason(pick(language, QStringLiteral("impossible de verrouiller son dossier"),
                            QStringLiteral("cannot lock its folder")),
                       error.systemError, language),
            language);
    case ErrorCode::CannotBackUp:
        return nothingChangedAfter(
            withReason(pick(language,
                            QStringLiteral("impossible d’écrire la copie de sauvegarde %1"),
                            QStringLiteral("cannot write the backup %1"))
                           .arg(fileOf(error.value, language)),
                       error.systemError, language),
            language);
    case ErrorCode::CannotKeepOwner:
        return nothingChangedAfter(
            withReason(pick(language,
                            QStringLiteral("impossible de donner au nouveau fichier le "
                                           "propriétaire, le groupe et le mode de l’ancien"),
                            QStringLiteral("cannot give the new file the owner, group and mode of "
                                           "the old one")),
                       error.systemError, language),
            language);
    case ErrorCode::CannotKeepVersion:
        return nothingChangedAfter(
            withReason(pick(language,
                            QStringLiteral("impossible de garder l’ancien fichier dans "
                                           "l’historique %1"),
                            QStringLiteral("cannot keep the old file in the history %1"))
                           .arg(fileOf(error.value, language)),
                       error.systemError, language),
            language);
    case ErrorCode::DriveNotMapped: {
        const QString drive = shownText(error.value.substr(0, 2));
        const QString wsl = pick(language, QStringLiteral("monté sur %1 (WSL)"),
                                 QStringLiteral("mounted at %1 (WSL)"))
                                .arg(shownText(error.text));
        const QString where =
            error.file.empty()
                ? pick(language, QStringLiteral("n’est pas %1"), QStringLiteral("is not %1"))
                      .arg(wsl)
                : pick(language,
                       QStringLiteral("n’est ni dans la table des lecteurs de Wine (%1) ni %2"),
                       QStringLiteral("is neither in Wine's drive map (%1) nor %2"))
                      .arg(shownText(error.file), wsl);
        return pick(language,
                    QStringLiteral("le chemin du serveur \"%1\" est un chemin de lecteur Windows, "
                                   "et le lecteur %2 %3. Écrivez dans config.cfg le dossier du "
                                   "serveur tel que ce système le nomme, par exemple \"server "
                                   "path = /srv/gameserver\""),
                    QStringLiteral("the server path \"%1\" is a Windows drive path, and drive %2 "
                                   "%3. Write the server's folder in config.cfg as this system "
                                   "names it, for example \"server path = /srv/gameserver\""))
            .arg(value, drive, where);
    }
    case ErrorCode::CannotReplace: {
        QString text = withReason(pick(language, QStringLiteral("impossible de le remplacer"),
                                       QStringLiteral("cannot replace it")),
                                  error.systemError, language);
        if (error.systemError == EBUSY) {
            text += pick(language,
                         QStringLiteral(" (il semble monté à part, comme les conteneurs montent "
                                        "un fichier seul : montez plutôt son dossier)"),
                         QStringLiteral(" (it looks mounted on its own, as containers mount "
                                        "single files: mount its folder instead)"));
        }
        return nothingChangedAfter(text, language);
    }
    }
    // A code this window does not know yet: the core's English.
    return shownText(reasonOf(error));
}

// Where the error was met ("cannot read FILE: "), naming the folder a
// relative path was read under.
QString stage(const Error& error, const Wording& wording) {
    const Language language = wording.language;
    QString file = fileOf(error.file, language);
    if (!error.file.empty() && error.file.front() != '/' && !wording.workingFolder.empty()) {
        file += pick(language, QStringLiteral(" (dans le dossier %1)"),
                     QStringLiteral(" (under the folder %1)"))
                    .arg(fileOf(wording.workingFolder, language));
    }
    switch (error.stage) {
    case ErrorStage::None:
        return {};
    case ErrorStage::Read:
        return pick(language, QStringLiteral("impossible de lire %1 : "),
                    QStringLiteral("cannot read %1: "))
            .arg(file);
    case ErrorStage::Load:
        return pick(language, QStringLiteral("impossible de charger %1 : "),
                    QStringLiteral("cannot load %1: "))
            .arg(file);
    case ErrorStage::Save:
        return pick(language, QStringLiteral("impossible d’enregistrer %1 : "),
                    QStringLiteral("cannot save %1: "))
            .arg(file);
    case ErrorStage::Write:
        return pick(language, QStringLiteral("impossible d’écrire %1 : "),
                    QStringLiteral("cannot write %1: "))
            .arg(file);
    case ErrorStage::List:
        return pick(language, QStringLiteral("la liste des niveaux ne peut pas être affichée : "),
                    QStringLiteral("the level list cannot be shown: "));
    }
    return {};
}

QString nothingChanged(Language language) {
    return pick(language, QStringLiteral("Rien n’a été modifié."),
                QStringLiteral("Nothing was changed."));
}

// The sentence that says which typed value was not stored.
QString notStored(const RefusalContext& context, Language language) {
    const QString value = elidedText(shownText(context.attempted), language);
    if (context.refusal == Refusal::Store) {
        return pick(language,
                    QStringLiteral("L’expérience tapée \"%1\" n’a pas été rangée ; rien n’a été "
                                   "modifié."),
                    QStringLiteral("The typed experience \"%1\" was not stored; nothing was "
                                   "changed."))
            .arg(value);
    }
    if (context.multiplier) {
        return pick(language,
                    QStringLiteral("Le nouvel indice multiplicateur %1 n’a pas été rangé ; rien "
                                   "n’a été modifié."),
                    QStringLiteral("The new multiplying index %1 was not stored; nothing was "
                                   "changed."))
            .arg(value);
    }
    return pick(language,
                QStringLiteral("Le nouveau Niveau Max %1 n’a pas été rangé ; rien n’a été "
                               "modifié."),
                QStringLiteral("The new Level Max %1 was not stored; nothing was changed."))
        .arg(value);
}

struct SystemReason {
    int code;
    const char* french;
    const char* english;
};

// The reasons a load or a save can meet, as the window words them.
constexpr std::array kSystemReasons{
    SystemReason{ENOENT, "fichier ou dossier introuvable", "no such file or directory"},
    SystemReason{EACCES, "permission refusée", "permission denied"},
    SystemReason{EPERM, "opération non permise", "operation not permitted"},
    SystemReason{ENOSPC, "plus de place sur le périphérique", "no space left on device"},
    SystemReason{EDQUOT, "quota de disque dépassé", "disk quota exceeded"},
    SystemReason{EROFS, "système de fichiers en lecture seule", "read-only file system"},
    SystemReason{EBUSY, "périphérique ou ressource occupé", "device or resource busy"},
    SystemReason{ENOTDIR, "un élément du chemin n’est pas un dossier",
                 "a part of the path is not a folder"},
    SystemReason{EISDIR, "c’est un dossier", "it is a folder"},
    SystemReason{EIO, "erreur d’entrée-sortie", "input/output error"},
    SystemReason{ELOOP, "trop de niveaux de liens symboliques",
                 "too many levels of symbolic links"},
    SystemReason{ENAMETOOLONG, "nom de fichier trop long", "file name too long"},
    SystemReason{EFBIG, "fichier trop grand", "file too large"},
    SystemReason{EMFILE, "trop de fichiers ouverts", "too many open files"},
    SystemReason{ENFILE, "trop de fichiers ouverts dans le système",
                 "too many open files in the system"},
    SystemReason{ENOMEM, "mémoire insuffisante", "not enough memory"},
    SystemReason{EXDEV, "les fichiers sont sur des systèmes de fichiers différents",
                 "the files are on different file systems"},
    SystemReason{ETXTBSY, "fichier texte occupé", "text file busy"},
    SystemReason{EAGAIN, "ressource temporairement indisponible",
                 "resource temporarily unavailable"},
    SystemReason{EINTR, "appel système interrompu", "interrupted system call"},
    SystemReason{ESTALE, "descripteur de fichier réseau périmé", "stale network file handle"},
    SystemReason{ENODEV, "périphérique introuvable", "no such device"},
    SystemReason{ENXIO, "périphérique ou adresse introuvable", "no such device or address"},
    SystemReason{EMLINK, "trop de liens", "too many links"},
    SystemReason{ENOTEMPTY, "dossier non vide", "folder not empty"},
    SystemReason{EEXIST, "le fichier existe déjà", "the file exists already"},
    SystemReason{EINVAL, "argument invalide", "invalid argument"},
    SystemReason{EBADF, "descripteur de fichier invalide", "bad file descriptor"},
    SystemReason{ENOLCK, "aucun verrou disponible", "no locks available"},
    SystemReason{EOPNOTSUPP, "opération non prise en charge", "operation not supported"},
    SystemReason{ETIMEDOUT, "délai d’attente dépassé", "connection timed out"},
    SystemReason{EOVERFLOW, "valeur trop grande pour le type de donnée",
                 "value too large for defined data type"},
};

// The C library's English text for an errno, whatever the locale.
QString englishSystemText(int systemError) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    if (const char* text = strerrordesc_np(systemError)) {
        return QString::fromUtf8(text);
    }
    return QStringLiteral("unknown error");
#else
    return shownText(systemReason(systemError));
#endif
}

} // namespace

QString shownText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return text;
}

QString elidedText(const QString& text, Language language, qsizetype limit) {
    if (text.size() <= limit) {
        return text;
    }
    const qsizetype kept = std::max<qsizetype>(limit / 2 - 2, 1);
    return text.left(kept) + QChar(0x2026) + text.right(kept) +
           pick(language, QStringLiteral(" (%1 caractères)"), QStringLiteral(" (%1 characters)"))
               .arg(number(text.size()));
}

QString systemReasonIn(int systemError, Language language) {
    for (const SystemReason& known : kSystemReasons) {
        if (known.code == systemError) {
            return QString::fromUtf8(isFrench(language) ? known.french : known.english);
        }
    }
    return pick(language, QStringLiteral("erreur système %1 (%2)"),
                QStringLiteral("system error %1 (%2)"))
        .arg(number(systemError), englishSystemText(systemError));
}

QString reasonIn(const Error& error, const Wording& wording) {
    return reason(error, wording);
}

QString reasonIn(const Error& error, Language language) {
    Wording wording;
    wording.language = language;
    return reason(error, wording);
}

QString messageFor(const Error& error, const Wording& wording) {
    return sentence(stage(error, wording) + reason(error, wording));
}

QString messageFor(const Error& error, Language language) {
    Wording wording;
    wording.language = language;
    return messageFor(error, wording);
}

QString refusalMessage(const RefusalContext& context, const Error& error, Language language) {
    Wording wording;
    wording.language = language;
    wording.decimalSeparator = context.decimalSeparator;
    wording.workingFolder = context.workingFolder;
    switch (context.refusal) {
    case Refusal::Save:
        if (context.waitGivenUp && error.code == ErrorCode::Locked) {
            return pick(
                       language,
                       QStringLiteral("Rien n’a été enregistré : vous avez cessé d’attendre la fin "
                                      "d’un autre enregistrement de %1 ; rien n’a été modifié. "
                                      "Sauvegardez de nouveau pour réessayer."),
                       QStringLiteral("Nothing was saved: you stopped waiting for another save "
                                      "of %1 to end; nothing was changed. Save again to try "
                                      "again."))
                .arg(fileOf(error.file, language));
        }
        return ended(pick(language, QStringLiteral("Rien n’a été enregistré : %1"),
                          QStringLiteral("Nothing was saved: %1"))
                         .arg(stage(error, wording) + reason(error, wording)));
    case Refusal::Spin:
    case Refusal::Store:
        if (error.stage == ErrorStage::List) {
            return followedBy(messageFor(error, wording), notStored(context, language));
        }
        break;
    case Refusal::Load:
    case Refusal::Show:
        break;
    }
    return followedBy(messageFor(error, wording), nothingChanged(language));
}

QString refusalMessage(Refusal refusal, const Error& error, Language language) {
    RefusalContext context;
    context.refusal = refusal;
    return refusalMessage(context, error, language);
}

QString configUnreadableMessage(const config::Configuration& found, Language language) {
    QStringList tried;
    for (const std::string& candidate : found.candidates) {
        tried << fileOf(candidate, language);
    }
    const QString why = found.readError ? reasonIn(*found.readError, language) : QString();
    return pick(language,
                QStringLiteral("Le fichier de configuration config.cfg n’a pas pu être lu (%1 : "
                               "%2). L’éditeur démarre sans chemin de serveur et cherche "
                               "Script/Exp.dat dans le dossier courant.\nCherché dans : %3."),
                QStringLiteral("The configuration file config.cfg could not be read (%1: %2). "
                               "The editor starts without a server path, looking for "
                               "Script/Exp.dat under the current folder.\nLooked in: %3."))
        .arg(fileOf(found.path, language), why, tried.join(QStringLiteral(", ")));
}

QString configWarningsMessage(const std::string& path, const std::vector<config::Warning>& warnings,
                              Language language) {
    QStringList lines;
    for (const config::Warning& warning : warnings) {
        const QString item = elidedText(shownText(warning.item), language);
        if (warning.kind == config::WarningKind::BadHistoryKeep) {
            lines << pick(language,
                          QStringLiteral("ligne %1 : \"%2\" : history prend un nombre de versions "
                                         "de 0 à 10000 ; ignorée."),
                          QStringLiteral("line %1: \"%2\": history takes a number of versions "
                                         "from 0 to 10000; ignored."))
                         .arg(number(warning.line), item);
        } else {
            lines << pick(language,
                          QStringLiteral("ligne %1 : \"%2\" n’a pas de \"=\" et a été ignorée."),
                          QStringLiteral("line %1: \"%2\" has no \"=\" and was ignored."))
                         .arg(number(warning.line), item);
        }
    }
    return pick(language, QStringLiteral("Des lignes de %1 ont été ignorées :\n%2"),
                QStringLiteral("Some lines of %1 were ignored:\n%2"))
        .arg(fileOf(path, language), lines.join(QLatin1Char('\n')));
}

QString lockWaitText(Language language) {
    return pick(language,
                QStringLiteral("Un autre enregistrement de ce fichier est en cours : attente de "
                               "sa fin… (Échap pour abandonner)"),
                QStringLiteral("Another save of this file is running: waiting for it to end… "
                               "(Escape gives up)"));
}

} // namespace lxe::app
