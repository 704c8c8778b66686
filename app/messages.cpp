#include "messages.h"

#include "expdatlayout.h"
#include "messagetext.h"
#include "numbertext.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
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

// A box's text without the quotes the core puts around it.
std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// A value from the error as the message quotes it, cut when it is long (the
// length said is the text's own, without the quotes).
QString valueOf(std::string_view value, Language language) {
    const std::string_view inner = unquoted(value);
    if (inner.size() == value.size()) {
        return elidedText(shownText(std::string(value)), language);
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

// What is said of a box's text that holds no number, after the box and the
// text: too large, the other decimal separator, or what to type.
QString notANumber(const Error& error, const Wording& wording) {
    const Language language = wording.language;
    const std::string_view typed = unquoted(error.value);
    const char separator = wording.decimalSeparator;
    const QString example = QStringLiteral("1") + QLatin1Char(separator) + QStringLiteral("5");
    if (writtenAsNumber(typed, separator)) {
        const QString largest =
            QStringLiteral("1") + QLatin1Char(separator) + QStringLiteral("7E+308");
        return pick(language,
                    QStringLiteral("est un nombre trop grand : le plus grand que l’éditeur lit "
                                   "est d’environ %1"),
                    QStringLiteral("is a number too large: the largest the editor reads is "
                                   "about %1"))
            .arg(largest);
    }
    const QString notNumber = QString::fromUtf8(lxe::wordsIn(kNotNumber, language));
    const char other = separator == ',' ? '.' : ',';
    if (writtenAsNumber(typed, other)) {
        return notNumber + pick(language,
                                QStringLiteral(" : le séparateur décimal est ici \"%1\", tapez "
                                               "par exemple %2"),
                                QStringLiteral(": the decimal separator here is \"%1\", type for "
                                               "example %2"))
                               .arg(QString(QLatin1Char(separator)), example);
    }
    return notNumber + pick(language,
                            QStringLiteral(" : tapez des chiffres, avec \"%1\" comme séparateur "
                                           "décimal, par exemple %2"),
                            QStringLiteral(": type digits, with \"%1\" as the decimal separator, "
                                           "for example %2"))
                           .arg(QString(QLatin1Char(separator)), example);
}

// The window's way with an error's parts: texts from outside made readable
// and cut short, the system's reasons and the number advice in its words, a
// relative file named with the folder it was read under.
ErrorStyle windowStyle(const Wording& wording) {
    const Language language = wording.language;
    ErrorStyle style;
    style.language = language;
    style.value = [language](std::string_view value) {
        return valueOf(value, language).toStdString();
    };
    style.path = [language](std::string_view path) {
        return fileOf(std::string(path), language).toStdString();
    };
    style.file = [language, folder = wording.workingFolder](std::string_view path) {
        QString file = fileOf(std::string(path), language);
        if (!path.empty() && path.front() != '/' && !folder.empty()) {
            file += pick(language, QStringLiteral(" (dans le dossier %1)"),
                         QStringLiteral(" (under the folder %1)"))
                        .arg(fileOf(folder, language));
        }
        return file.toStdString();
    };
    style.text = [](std::string_view text) { return shownText(std::string(text)).toStdString(); };
    style.systemReason = [language](int systemError) {
        return systemReasonIn(systemError, language).toStdString();
    };
    style.notNumber = [wording](const Error& error) {
        return notANumber(error, wording).toStdString();
    };
    return style;
}

QString reason(const Error& error, const Wording& wording) {
    return QString::fromStdString(lxe::reasonOf(error, windowStyle(wording)));
}

// Where the error was met ("cannot read FILE: "), then what is wrong.
QString stagedReason(const Error& error, const Wording& wording) {
    return QString::fromStdString(describe(error, windowStyle(wording)));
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
    SystemReason{kHeldOpenErrno, kHeldOpenReason.french.data(), kHeldOpenReason.english.data()},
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

namespace {

// A character that would start a line or reorder one in the message: C0 and
// C1 controls, DEL, the line and paragraph separators and the bidirectional
// embeddings, overrides and isolates.
bool reordersOrBreaks(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x2028 && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString shownText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    if (std::none_of(text.cbegin(), text.cend(),
                     [](QChar c) { return reordersOrBreaks(c.unicode()); })) {
        return text;
    }
    // Each such character as the bytes of its UTF-8 form, as the command line shows it.
    QString shown;
    for (const QChar c : text) {
        if (!reordersOrBreaks(c.unicode())) {
            shown += c;
            continue;
        }
        std::string escaped;
        for (const char byte : QString(c).toUtf8()) {
            escaped += "\\x";
            appendHexDigits(escaped, static_cast<unsigned char>(byte));
        }
        shown += QString::fromLatin1(escaped);
    }
    return shown;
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
    return sentence(stagedReason(error, wording));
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
                         .arg(stagedReason(error, wording)));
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
                                         "de 0 à %3 ; ignorée."),
                          QStringLiteral("line %1: \"%2\": history takes a number of versions "
                                         "from 0 to %3; ignored."))
                         .arg(number(warning.line), item,
                              number(static_cast<long long>(config::kMaxHistoryKeep)));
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

namespace {

QString fileNameOf(const std::string& path) {
    const QString shown = shownText(path);
    const qsizetype slash = shown.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? shown : shown.mid(slash + 1);
}

} // namespace

QString saveNewsText(const SaveNews& news, Language language) {
    const QString file = fileNameOf(news.file);
    const QString backup = fileNameOf(news.backup);
    if (!news.written) {
        return pick(language,
                    QStringLiteral("Rien à sauvegarder : %1 contient déjà cette table. %2 n’a "
                                   "pas changé.")
                        .arg(file, backup),
                    QStringLiteral("Nothing to save: %1 already holds this table. %2 is as it "
                                   "was.")
                        .arg(file, backup));
    }
    const QString levelMax = shownText(news.levelMax);
    const QString multiplier = shownText(news.multiplier);
    return pick(language,
                QStringLiteral("%1 sauvegardé : Niveau Max. %2, indice %3. L’ancien fichier est "
                               "gardé en %4.")
                    .arg(file, levelMax, multiplier, backup),
                QStringLiteral("Saved %1: Level Max %2, index %3. The old file is kept as %4.")
                    .arg(file, levelMax, multiplier, backup));
}

QString saveNewsPaths(const SaveNews& news, Language language) {
    return pick(language, QStringLiteral("Fichier : %1. Ancien fichier : %2."),
                QStringLiteral("File: %1. Old file: %2."))
        .arg(shownText(news.file), shownText(news.backup));
}

QString levelLineName(std::string_view line, Language language) {
    // A line is "level N<tab> ( X )", X being the experience or "Level Final".
    constexpr std::string_view kLevel = "level ";
    constexpr std::string_view kOpen = "\t ( ";
    constexpr std::string_view kClose = " )";
    constexpr std::string_view kFinal = "Level Final";
    const std::size_t open = line.find(kOpen);
    if (!line.starts_with(kLevel) || open == std::string_view::npos || !line.ends_with(kClose) ||
        open + kOpen.size() > line.size() - kClose.size()) {
        std::string spaced(line);
        std::replace(spaced.begin(), spaced.end(), '\t', ' ');
        return shownText(spaced);
    }
    const QString level = shownText(std::string(line.substr(kLevel.size(), open - kLevel.size())));
    const std::string_view value =
        line.substr(open + kOpen.size(), line.size() - kClose.size() - open - kOpen.size());
    if (value == kFinal) {
        return pick(language, QStringLiteral("niveau %1 : niveau final"),
                    QStringLiteral("Level %1: final level"))
            .arg(level);
    }
    return pick(language, QStringLiteral("niveau %1 : %2"), QStringLiteral("Level %1: %2"))
        .arg(level, shownText(std::string(value)));
}

} // namespace lxe::app
