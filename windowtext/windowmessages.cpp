/*
 * Builds the window's complete messages, in French or English, around the core's error
 * descriptions. windowStyle gathers the window's handling of an error's parts into an ErrorStyle:
 * outside texts go through shownText and elidedText, system errors through the kSystemReasons
 * table, and unreadable numbers through notANumber. describe or reasonOf fill their text using
 * that style, decodedUtf8 then makes the result UTF-8 whatever bytes were quoted, and messageFor
 * capitalises it. refusalMessage, the config messages and the save news wrap these pieces in the
 * sentence for each situation, filling every placeholder with withArguments.
 */
#include "windowmessages.h"

#include "messagetext.h"
#include "numbertext.h"
#include "showntext.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace lxe::windowtext {

namespace {

// The French or the English of one text.
std::string_view pick(Language language, std::string_view french, std::string_view english) {
    return language == Language::French ? french : english;
}

std::string number(long long value) {
    return std::to_string(value);
}

// The text ended by a full stop.
std::string ended(std::string text) {
    // Only one full stop is added, so a reason that already ends a sentence does not end in two.
    if (!text.ends_with('.')) {
        text += '.';
    }
    return text;
}

// The text ended as a sentence, then `more` after a blank.
std::string followedBy(std::string text, std::string_view more) {
    return ended(std::move(text)) + ' ' + std::string(more);
}

// A box's text without the quotes the core puts around it.
std::string_view unquoted(std::string_view value) {
    // A lone quote, or any value shorter than two characters, is not taken as quoted.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// A value from the error as the message quotes it, cut when it is long (the
// length said is the text's own, without the quotes).
std::string valueOf(std::string_view value, Language language) {
    const std::string_view inner = unquoted(value);
    // An unchanged size means no quotes were stripped, so the value is shown and cut as a whole.
    if (inner.size() == value.size()) {
        return elidedText(shownText(value), language);
    }
    const std::string text = shownText(inner);
    const std::string cut = elidedText(text, language);
    if (cut == text) {
        return '"' + text + '"';
    }
    // The length after the closing quote, as it is no part of the value.
    const std::size_t length = cut.rfind(" (");
    // The cut text ends with elidedText's " (N characters)", so the last " (" is that suffix even
    // when the value holds one. "abc…ijk (11 characters)" is quoted as "abc…ijk" followed by " (11
    // characters)".
    return '"' + cut.substr(0, length) + '"' + cut.substr(length);
}

std::string fileOf(std::string_view file, Language language) {
    // File paths are cut only when they pass 160 units, rather than the default 64 used for
    // values.
    return elidedText(shownText(file), language, 160);
}

// A decimal separator as the message shows it: the byte as Latin-1.
std::string separatorText(char separator) {
    return latin1AsUtf8(std::string_view(&separator, 1));
}

// What is said of a box's text that holds no number, after the box and the
// text: too large, the other decimal separator, or what to type.
std::string notANumber(const Error& error, const Wording& wording) {
    const Language language = wording.language;
    const std::string_view typed = unquoted(error.value);
    const char separator = wording.decimalSeparator;
    const std::string shownSeparator = separatorText(separator);
    const std::string example = "1" + shownSeparator + "5";
    // A text that reads as a number with this separator, yet holds none the editor can take, is
    // reported as too large. With ',' the bound is shown as 1,7E+308 and the example as 1,5.
    if (writtenAsNumber(typed, separator)) {
        const std::string largest = "1" + shownSeparator + "7E+308";
        return withArguments(pick(language,
                                  "est un nombre trop grand : le plus grand que l’éditeur lit est "
                                  "d’environ %1",
                                  "is a number too large: the largest the editor reads is about "
                                  "%1"),
                             {largest});
    }
    const std::string_view notNumber = wordsIn(kNotNumber, language);
    // Only '.' and ',' are tried as the other separator; any separator other than ',' is checked
    // against ','.
    const char other = separator == ',' ? '.' : ',';
    if (writtenAsNumber(typed, other)) {
        return std::string(notNumber) +
               withArguments(pick(language,
                                  " : le séparateur décimal est ici \"%1\", tapez par exemple %2",
                                  ": the decimal separator here is \"%1\", type for example %2"),
                             {shownSeparator, example});
    }
    return std::string(notNumber) +
           withArguments(pick(language,
                              " : tapez des chiffres, avec \"%1\" comme séparateur décimal, par "
                              "exemple %2",
                              ": type digits, with \"%1\" as the decimal separator, for example "
                              "%2"),
                         {shownSeparator, example});
}

// The window's way with an error's parts: texts from outside made readable
// and cut short, the system's reasons and the number advice in its words, a
// relative file named with the folder it was read under.
ErrorStyle windowStyle(const Wording& wording) {
    const Language language = wording.language;
    ErrorStyle style;
    style.language = language;
    style.value = [language](std::string_view value) { return valueOf(value, language); };
    style.path = [language](std::string_view path) { return fileOf(path, language); };
    style.file = [language, folder = wording.workingFolder](std::string_view path) {
        std::string file = fileOf(path, language);
        // A path not starting with '/' is named together with the working folder, itself shown and
        // cut as a file. An empty path or an empty folder adds nothing.
        if (!path.empty() && path.front() != '/' && !folder.empty()) {
            file += withArguments(pick(language, " (dans le dossier %1)", " (under the folder %1)"),
                                  {fileOf(folder, language)});
        }
        return file;
    };
    style.text = [](std::string_view text) { return shownText(text); };
    style.systemReason = [language](int systemError) {
        return systemReasonIn(systemError, language);
    };
    style.notNumber = [wording](const Error& error) { return notANumber(error, wording); };
    return style;
}

// Where the error was met ("cannot read FILE: "), then what is wrong.
std::string stagedReason(const Error& error, const Wording& wording) {
    // decodedUtf8 runs last because describe can quote a value as it stands, such as a CSV
    // delimiter byte 0xFF. That byte becomes U+FFFD, so the message stays valid UTF-8.
    return decodedUtf8(describe(error, windowStyle(wording)));
}

std::string_view nothingChanged(Language language) {
    return pick(language, "Rien n’a été modifié.", "Nothing was changed.");
}

// The sentence that says which typed value was not stored.
std::string notStored(const RefusalContext& context, Language language) {
    // Store names the typed experience; for any other refusal reaching here, `multiplier` chooses
    // between the multiplying index and Level Max.
    const std::string_view words =
        context.refusal == Refusal::Store
            ? pick(language, "L’expérience tapée \"%1\" n’a pas été rangée ; rien n’a été modifié.",
                   "The typed experience \"%1\" was not stored; nothing was changed.")
        : context.multiplier
            ? pick(language,
                   "Le nouvel indice multiplicateur %1 n’a pas été rangé ; rien n’a été modifié.",
                   "The new multiplying index %1 was not stored; nothing was changed.")
            : pick(language, "Le nouveau Niveau Max %1 n’a pas été rangé ; rien n’a été modifié.",
                   "The new Level Max %1 was not stored; nothing was changed.");
    // The attempted value is shown and cut like any outside value, then placed inside the
    // sentence's own quotes.
    return withArguments(words, {elidedText(shownText(context.attempted), language)});
}

struct SystemReason {
    int code;
    std::string_view french;
    std::string_view english;
};

// The reasons a load or a save can meet, as the window words them. Windows'
// C library has no EDQUOT or ESTALE.
constexpr std::array kSystemReasons{
    SystemReason{ENOENT, "fichier ou dossier introuvable", "no such file or directory"},
    SystemReason{EACCES, "permission refusée", "permission denied"},
    SystemReason{EPERM, "opération non permise", "operation not permitted"},
    SystemReason{ENOSPC, "plus de place sur le périphérique", "no space left on device"},
#ifdef EDQUOT
    SystemReason{EDQUOT, "quota de disque dépassé", "disk quota exceeded"},
#endif
    SystemReason{EROFS, "système de fichiers en lecture seule", "read-only file system"},
    SystemReason{EBUSY, "périphérique ou ressource occupé", "device or resource busy"},
    SystemReason{kHeldOpenErrno, kHeldOpenReason.french, kHeldOpenReason.english},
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
#ifdef ESTALE
    SystemReason{ESTALE, "descripteur de fichier réseau périmé", "stale network file handle"},
#endif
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
std::string englishSystemText(int systemError) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // strerrordesc_np gives the English description whatever the locale; a null result for an
    // unknown number gives "unknown error".
    if (const char* text = strerrordesc_np(systemError)) {
        return text;
    }
    return "unknown error";
#else
    // Elsewhere the text from systemReason is passed through shownText, as every outside text is.
    return shownText(systemReason(systemError));
#endif
}

std::string fileNameOf(std::string_view path) {
    const std::string shown = shownText(path);
    // The part after the last '/' names the file; with no '/', the whole shown path is used.
    // "/srv/Script/Exp.dat" gives "Exp.dat".
    const std::size_t slash = shown.rfind('/');
    return slash == std::string::npos ? shown : shown.substr(slash + 1);
}

} // namespace

std::string systemReasonIn(int systemError, Language language) {
    // A linear search in which the first entry with the code wins. A code found nowhere gets the
    // numbered form, followed by the C library's English text.
    for (const SystemReason& known : kSystemReasons) {
        if (known.code == systemError) {
            return std::string(pick(language, known.french, known.english));
        }
    }
    return withArguments(pick(language, "erreur système %1 (%2)", "system error %1 (%2)"),
                         {number(systemError), englishSystemText(systemError)});
}

std::string reasonIn(const Error& error, const Wording& wording) {
    // Unlike messageFor, this result is not capitalised; configUnreadableMessage places it after
    // "%1: " inside its own sentence.
    return decodedUtf8(reasonOf(error, windowStyle(wording)));
}

std::string messageFor(const Error& error, const Wording& wording) {
    // The staged reason starts the message, so its first letter is made a capital.
    return capitalised(stagedReason(error, wording));
}

std::string messageFor(const Error& error, Language language) {
    // Only the language is set; the decimal separator and working folder keep the defaults Wording
    // gives them.
    Wording wording;
    wording.language = language;
    return messageFor(error, wording);
}

std::string refusalMessage(const RefusalContext& context, const Error& error, Language language) {
    Wording wording;
    wording.language = language;
    wording.decimalSeparator = context.decimalSeparator;
    wording.workingFolder = context.workingFolder;
    switch (context.refusal) {
    case Refusal::Save:
        // Giving up the wait for another save's lock gets its own sentence naming the file. A lock
        // error met any other way takes the general wording below.
        if (context.waitGivenUp && error.code == ErrorCode::Locked) {
            return withArguments(
                pick(language,
                     "Rien n’a été enregistré : vous avez cessé d’attendre la fin d’un autre "
                     "enregistrement de %1 ; rien n’a été modifié. Sauvegardez de nouveau pour "
                     "réessayer.",
                     "Nothing was saved: you stopped waiting for another save of %1 to end; "
                     "nothing was changed. Save again to try again."),
                {fileOf(error.file, language)});
        }
        // The reason follows a colon, so it stays uncapitalised; ended adds the full stop only
        // when it is missing.
        return ended(
            withArguments(pick(language, "Rien n’a été enregistré : %1", "Nothing was saved: %1"),
                          {stagedReason(error, wording)}));
    case Refusal::Spin:
    case Refusal::Store:
        // A refused spin or store met at the List stage adds the sentence naming the typed value.
        // That sentence already says nothing was changed, so the generic one is not added as well.
        if (error.stage == ErrorStage::List) {
            return followedBy(messageFor(error, wording), notStored(context, language));
        }
        break;
    case Refusal::Load:
    case Refusal::Show:
        break;
    }
    // Loads, shows, and spins or stores refused at any other stage end with the plain "Nothing was
    // changed." sentence.
    return followedBy(messageFor(error, wording), nothingChanged(language));
}

std::string configUnreadableMessage(const config::Configuration& found, Language language) {
    std::string tried;
    for (std::size_t i = 0; i < found.candidates.size(); ++i) {
        // Candidates are joined by ", "; with none, the list after "Looked in:" is empty.
        tried += (i == 0 ? "" : ", ") + fileOf(found.candidates[i], language);
    }
    Wording wording;
    wording.language = language;
    // With no read error, the reason after the colon is left empty.
    const std::string why = found.readError ? reasonIn(*found.readError, wording) : std::string();
    return withArguments(
        pick(language,
             "Le fichier de configuration config.cfg n’a pas pu être lu (%1 : %2). L’éditeur "
             "démarre sans chemin de serveur et cherche Script/Exp.dat dans le dossier "
             "courant.\nCherché dans : %3.",
             "The configuration file config.cfg could not be read (%1: %2). The editor starts "
             "without a server path, looking for Script/Exp.dat under the current folder.\n"
             "Looked in: %3."),
        {fileOf(found.path, language), why, tried});
}

std::string configWarningsMessage(std::string_view path,
                                  const std::vector<config::Warning>& warnings, Language language) {
    std::string lines;
    for (const config::Warning& warning : warnings) {
        const std::string item = elidedText(shownText(warning.item), language);
        // A newline goes between warnings but not before the first, which is found by address.
        // With no warnings, the text ends right after the heading line's newline.
        if (&warning != &warnings.front()) {
            lines += '\n';
        }
        // Any kind other than BadHistoryKeep is worded as a line without "=".
        if (warning.kind == config::WarningKind::BadHistoryKeep) {
            lines += withArguments(
                pick(language,
                     "ligne %1 : \"%2\" : history prend un nombre de versions de 0 à %3 ; "
                     "ignorée.",
                     "line %1: \"%2\": history takes a number of versions from 0 to %3; "
                     "ignored."),
                {number(warning.line), item,
                 number(static_cast<long long>(config::kMaxHistoryKeep))});
        } else {
            lines +=
                withArguments(pick(language, "ligne %1 : \"%2\" n’a pas de \"=\" et a été ignorée.",
                                   "line %1: \"%2\" has no \"=\" and was ignored."),
                              {number(warning.line), item});
        }
    }
    return withArguments(pick(language, "Des lignes de %1 ont été ignorées :\n%2",
                              "Some lines of %1 were ignored:\n%2"),
                         {fileOf(path, language), lines});
}

std::string_view lockWaitText(Language language) {
    return pick(language,
                "Un autre enregistrement de ce fichier est en cours : attente de sa fin… (Échap "
                "pour abandonner)",
                "Another save of this file is running: waiting for it to end… (Escape gives up)");
}

std::string saveNewsText(const SaveNews& news, Language language) {
    // The news names files by their last part only; saveNewsPaths gives the full paths.
    const std::string file = fileNameOf(news.file);
    const std::string backup = fileNameOf(news.backup);
    if (!news.written) {
        return withArguments(
            pick(language, "Rien à sauvegarder : %1 contient déjà cette table. %2 n’a pas changé.",
                 "Nothing to save: %1 already holds this table. %2 is as it was."),
            {file, backup});
    }
    return withArguments(
        pick(language,
             "%1 sauvegardé : Niveau Max. %2, indice %3. L’ancien fichier est gardé en %4.",
             "Saved %1: Level Max %2, index %3. The old file is kept as %4."),
        {file, shownText(news.levelMax), shownText(news.multiplier), backup});
}

std::string saveNewsPaths(const SaveNews& news, Language language) {
    return withArguments(
        pick(language, "Fichier : %1. Ancien fichier : %2.", "File: %1. Old file: %2."),
        {shownText(news.file), shownText(news.backup)});
}

std::string levelLineName(std::string_view line, Language language) {
    // A line is "level N<tab> ( X )", X being the experience or "Level Final".
    constexpr std::string_view kLevel = "level ";
    constexpr std::string_view kOpen = "\t ( ";
    constexpr std::string_view kClose = " )";
    constexpr std::string_view kFinal = "Level Final";
    const std::size_t open = line.find(kOpen);
    // The opener must end before the closer starts. In "level 1\t ( )" the two would share a
    // blank, so the line is shown as it is.
    if (!line.starts_with(kLevel) || open == std::string_view::npos || !line.ends_with(kClose) ||
        open + kOpen.size() > line.size() - kClose.size()) {
        // Unparsed lines have their tabs turned into blanks, since shownText would otherwise write
        // each tab as \x09.
        std::string spaced(line);
        std::replace(spaced.begin(), spaced.end(), '\t', ' ');
        return shownText(spaced);
    }
    // For "level 3\t ( 1200 )", the level is "3" and the value is the four bytes "1200", giving
    // "Level 3: 1200".
    const std::string level = shownText(line.substr(kLevel.size(), open - kLevel.size()));
    const std::string_view value =
        line.substr(open + kOpen.size(), line.size() - kClose.size() - open - kOpen.size());
    // Only the exact text "Level Final" is worded as the final level; any other value is shown as
    // it stands.
    if (value == kFinal) {
        return withArguments(pick(language, "niveau %1 : niveau final", "Level %1: final level"),
                             {level});
    }
    return withArguments(pick(language, "niveau %1 : %2", "Level %1: %2"),
                         {level, shownText(value)});
}

} // namespace lxe::windowtext
