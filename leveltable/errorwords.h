/*
 * Every error code, with its JSON name and its English and French words, comes from the X-macro
 * list LXE_ERROR_CODES. The list is expanded once into the ErrorCode enum and once into
 * kErrorWords, so a code's value is its row's index. Around it sit the stage prefixes
 * (kStageWords, kStageJson), the shared part words (column places, tab, drive and reason words)
 * and filledWords, which swaps each {part} for what a caller's function returns. The
 * errorwords_check functions run in the compiler. The static_assert at the end calls complete() on
 * the whole table, so a bad row stops the build before any message is ever worded.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Every error code with its name in JSON reports and its words in English
// (the core's messages, the command line, the window in English) and in
// French (the window), kept in one table so that a code cannot be added
// without its words: the enum ErrorCode is generated from it, and a row with
// an empty wording, a JSON name used twice, or French words that leave out a
// part the English words show, stops the build.
//
// Words name the parts of the Error they show in braces, each filled in by
// whoever words the error (the core in English, the window in either
// language, its own way: a long value cut short, the system's reason in
// French):
//   {text}         ErrorCode::Other's own words
//   {value}        the text or number at fault (Error::value)
//   {path}         a path held as the value (a backup, the history folder)
//   {record}       Error::record
//   {need}         the bytes that many records need
//   {maxBytes}     the most bytes a load reads
//   {column}       where in the file: kColumnPlace's words
//   {systemReason} the system's reason (Error::systemError)
//   {reason}       the same after kReasonColon, or nothing without one
//   {notNumber}    kNotNumber's words (the window says more about the box)
//   {busy}         kMountedAlone's words for EBUSY, or nothing
//   {server} {drive} {where}  the server path, its drive, kDriveNotWsl or
//                  kDriveNeither's words
//   {owner} {folderOwner}  a user, "name (uid)": Error::owner, Error::folderOwner
//   {line}         Error::line, a line of a text file
//   {levelMax}     Error::levelMax, the table's LevelMax
//   {otherLevel}   Error::otherLevel, a second level
//   {count}        Error::count: bytes, values or fields
//   {position}     Error::position, a byte within a line or a formula
//   {otherValue}   Error::otherValue, a second text or number at fault
//   {delimiter} {otherDelimiter}  the CSV delimiters held as the value and
//                  the other value, "a tab" or in quotes
//   {delimiterOption}  the other value as --delimiter takes it
//   {unfit}        kUnfitValues' words for why the value is no experience
#define LXE_ERROR_CODES(X)                                                                               \
    X(Other, "other", "{text}", "{text}")                                                                \
    /* Reading a file. */                                                                                \
    X(CannotRead, "cannotRead", "{systemReason}", "{systemReason}")                                      \
    X(NotRegularFile, "notRegularFile", "it is not a regular file",                                      \
      "ce n’est pas un fichier ordinaire")                                                               \
    X(TooLarge, "tooLarge",                                                                              \
      "it is {value} bytes long, more than any Exp.dat (at most {maxBytes} bytes are read)",             \
      "il fait {value} octets, plus que tout Exp.dat ({maxBytes} octets au plus sont lus)")              \
    /* The Exp.dat layout. */                                                                            \
    X(ShorterThanHeader, "shorterThanHeader",                                                            \
      "the file is {value} bytes long, shorter than its 12-byte header",                                 \
      "le fichier fait {value} octets, moins que son en-tête de 12 octets")                              \
    X(RecordCountOutOfRange, "recordCountOutOfRange",                                                    \
      "the record count (first byte) is {value}; it must be 2 to 251, for a Level Max of 1 to "          \
      "250",                                                                                             \
      "le nombre d’enregistrements (premier octet) est {value} ; il doit aller de 2 à 251, pour "     \
      "un Niveau Max de 1 à 250")                                                                        \
    X(ShorterThanRecords, "shorterThanRecords",                                                          \
      "the file is {value} bytes long, but its {record} records need {need} bytes",                      \
      "le fichier fait {value} octets, mais ses {record} enregistrements en demandent {need}")           \
    X(ColumnEmpty, "columnEmpty", "{column}the column is empty", "{column}la colonne est vide")          \
    X(ColumnNotNumber, "columnNotNumber", "{column}{value} is not a number",                             \
      "{column}{value} n’est pas un nombre")                                                             \
    X(LevelCodeOutOfRange, "levelCodeOutOfRange", "{column}{value} is outside -32768 to 32767",          \
      "{column}{value} est en dehors de -32768 à 32767")                                                 \
    /* The editor's boxes and the table. */                                                              \
    X(LevelMaxNotNumber, "levelMaxNotNumber", "the Level Max {value} {notNumber}",                       \
      "le Niveau Max {value} {notNumber}")                                                               \
    X(LevelMaxAbove250, "levelMaxAbove250", "the Level Max {value} is above 250",                        \
      "le Niveau Max {value} dépasse 250")                                                               \
    X(LevelMaxNotWhole, "levelMaxNotWhole",                                                              \
      "the Level Max must be a whole number from 1 to 250, not {value}",                                 \
      "le Niveau Max doit être un nombre entier de 1 à 250, pas {value}")                                \
    X(MultiplierNotNumber, "multiplierNotNumber", "the multiplying index {value} {notNumber}",           \
      "l’indice multiplicateur {value} {notNumber}")                                                     \
    X(MultiplierZero, "multiplierZero", "the multiplying index must not be 0",                           \
      "l’indice multiplicateur ne doit pas être 0")                                                      \
    X(MultiplierNotFinite, "multiplierNotFinite",                                                        \
      "the multiplying index must be a finite number other than 0, not {value}",                         \
      "l’indice multiplicateur doit être un nombre fini autre que 0, pas {value}")                       \
    X(QuotientNotFinite, "quotientNotFinite",                                                            \
      "the experience of record {record} divided by {value} is not a finite number",                     \
      "l’expérience de l’enregistrement {record} divisée par {value} n’est pas un nombre fini")          \
    X(ShownQuotientNotFinite, "shownQuotientNotFinite",                                                  \
      "the experience of level {record} divided by the multiplying index is not a finite number",        \
      "l’expérience du niveau {record} divisée par l’indice multiplicateur n’est pas un nombre " \
      "fini")                                                                                            \
    X(ExperienceNotNumber, "experienceNotNumber", "the experience {value} {notNumber}",                  \
      "l’expérience {value} {notNumber}")                                                                \
    X(NoSuchRecord, "noSuchRecord", "there is no level {record} to store into",                          \
      "il n’y a pas de niveau {record} où la ranger")                                                    \
    /* Undo and redo. */                                                                                 \
    X(NothingToUndo, "nothingToUndo", "there is no edit to undo",                                        \
      "il n’y a aucune modification à annuler")                                                          \
    X(NothingToRedo, "nothingToRedo", "there is no undone edit to redo",                                 \
      "il n’y a aucune modification annulée à rétablir")                                                 \
    /* Saving. */                                                                                        \
    X(NoTable, "noTable", "no level table is loaded", "aucune table de niveaux n’est chargée")           \
    X(WriteProtected, "writeProtected",                                                                  \
      "it is write-protected (mode {value}, no write permission for anyone); nothing was changed",       \
      "il est protégé en écriture (mode {value}, aucun droit d’écriture pour personne) ; rien "    \
      "n’a été modifié")                                                                                 \
    /* Windows has no mode bits: a file that refuses writing has its read-only attribute set. */         \
    X(ReadOnlyAttribute, "readOnlyAttribute",                                                            \
      "it is read-only (its read-only attribute is set); nothing was changed",                           \
      "il est en lecture seule (son attribut lecture seule est posé) ; rien n’a été modifié")            \
    X(ChangedOnDisk, "changedOnDisk",                                                                    \
      "the file was changed on disk since it was loaded; nothing was changed. Reload it and make "       \
      "the edit again",                                                                                  \
      "le fichier a été modifié sur le disque depuis son chargement ; rien n’a été modifié. "    \
      "Rechargez-le et refaites la modification")                                                        \
    X(Locked, "locked",                                                                                  \
      "another save of this file is running (its folder is locked); nothing was changed. Try "           \
      "again once it has ended",                                                                         \
      "un autre enregistrement de ce fichier est en cours (son dossier est verrouillé) ; rien "         \
      "n’a été modifié. Réessayez quand il sera fini")                                                   \
    X(CannotLock, "cannotLock", "cannot lock its folder{reason}; nothing was changed",                   \
      "impossible de verrouiller son dossier{reason} ; rien n’a été modifié")                            \
    X(CannotBackUp, "cannotBackUp", "cannot write the backup {path}{reason}; nothing was changed",       \
      "impossible d’écrire la copie de sauvegarde {path}{reason} ; rien n’a été modifié")                \
    X(CannotWrite, "cannotWrite", "{systemReason}", "{systemReason}")                                    \
    X(CannotKeepOwner, "cannotKeepOwner",                                                                \
      "cannot give the new file the owner, group and mode of the old one{reason}; nothing was "          \
      "changed",                                                                                         \
      "impossible de donner au nouveau fichier le propriétaire, le groupe et le mode de "               \
      "l’ancien{reason} ; rien n’a été modifié")                                                         \
    X(CannotReplace, "cannotReplace", "cannot replace it{reason}{busy}; nothing was changed",            \
      "impossible de le remplacer{reason}{busy} ; rien n’a été modifié")                                 \
    X(CannotKeepVersion, "cannotKeepVersion",                                                            \
      "cannot keep the old file in the history {path}{reason}; nothing was changed",                     \
      "impossible de garder l’ancien fichier dans l’historique {path}{reason} ; rien n’a été "   \
      "modifié")                                                                                         \
    X(SavedNotReadBack, "savedNotReadBack",                                                              \
      "the table was saved and the old file kept as {path}, but the file cannot be read back"            \
      "{reason}. Do not save it again before it loads: reload it and check it",                          \
      "la table a été enregistrée et l’ancien fichier gardé sous {path}, mais le fichier ne peut " \
      "pas être relu{reason}. Ne l’enregistrez pas de nouveau avant qu’il se charge : "             \
      "rechargez-le "                                                                                    \
      "et vérifiez-le")                                                                                  \
    /* Resolving a path. */                                                                              \
    X(UntrustedLink, "untrustedLink",                                                                    \
      "{path} is a symbolic link owned by {owner}, neither root nor the owner of its folder "            \
      "({folderOwner}); it leads to {text}. It is not followed: name the real path instead",             \
      "{path} est un lien symbolique appartenant à {owner}, ni root ni le propriétaire de son "        \
      "dossier ({folderOwner}) ; il mène à {text}. Il n’est pas suivi : indiquez plutôt le "        \
      "chemin "                                                                                          \
      "réel")                                                                                            \
    X(UnsafeLink, "unsafeLink",                                                                          \
      "{path} is a symbolic link in a folder owned by {folderOwner}; it leads to {text}, which "         \
      "belongs to {owner}. It is not followed: name the real path instead",                              \
      "{path} est un lien symbolique dans un dossier appartenant à {folderOwner} ; il mène à "        \
      "{text}, "                                                                                         \
      "qui appartient à {owner}. Il n’est pas suivi : indiquez plutôt le chemin réel")                   \
    /* Windows' path calls drop a dot or a space that ends a name; its long form keeps it. */            \
    X(NameEndsInDotOrSpace, "nameEndsInDotOrSpace",                                                      \
      "the name {value} ends in a dot or a space, which Windows drops from a name: write it "            \
      "without the dot or space",                                                                        \
      "le nom {value} finit par un point ou une espace, que Windows retire d’un nom : écrivez-le "    \
      "sans ce point ou cette espace")                                                                   \
    /* Which levels carry experience. */                                                                 \
    X(FinalLevel, "finalLevel",                                                                          \
      "level {record} is the final level (LevelMax {levelMax}), which carries no experience in "         \
      "the "                                                                                             \
      "file",                                                                                            \
      "le niveau {record} est le niveau final (Niveau Max {levelMax}), qui ne porte pas "                \
      "d’expérience dans le fichier")                                                                    \
    X(AboveFinalLevel, "aboveFinalLevel",                                                                \
      "level {record} lies above the final level (LevelMax {levelMax}), which carries no "               \
      "experience "                                                                                      \
      "in the file",                                                                                     \
      "le niveau {record} est au-delà du niveau final (Niveau Max {levelMax}), qui ne porte pas "       \
      "d’expérience dans le fichier")                                                                    \
    X(NeverCarriesExperience, "neverCarriesExperience",                                                  \
      "level {record} carries no experience at any LevelMax: it is the final level when LevelMax "       \
      "is "                                                                                              \
      "250, the highest",                                                                                \
      "le niveau {record} ne porte d’expérience à aucun Niveau Max : c’est le niveau final quand " \
      "le "                                                                                              \
      "Niveau Max est 250, le plus haut")                                                                \
    X(NoLevelCarriesExperience, "noLevelCarriesExperience",                                              \
      "LevelMax is {levelMax}: no level carries experience; raise LevelMax first",                       \
      "le Niveau Max est {levelMax} : aucun niveau ne porte d’expérience ; augmentez d’abord le "   \
      "Niveau Max")                                                                                      \
    X(IndexNotWhole, "indexNotWhole",                                                                    \
      "the multiplying index must be a whole number from 1 to 30, not {value}",                          \
      "l’indice multiplicateur doit être un nombre entier de 1 à 30, pas {value}")                       \
    /* Formulas. */                                                                                      \
    X(FormulaEmpty, "formulaEmpty", "the formula is empty", "la formule est vide")                       \
    X(FormulaTooLong, "formulaTooLong",                                                                  \
      "the formula is {count} bytes long; a formula may have at most 1000",                              \
      "la formule fait {count} octets ; une formule en a au plus 1000")                                  \
    X(FormulaAssigns, "formulaAssigns",                                                                  \
      "the formula {value} assigns with {otherValue} at byte {position}; a formula only computes "       \
      "and "                                                                                             \
      "compares: write \"==\" to compare",                                                               \
      "la formule {value} affecte avec {otherValue} à l’octet {position} ; une formule ne fait "      \
      "que "                                                                                             \
      "calculer et comparer : écrivez \"==\" pour comparer")                                             \
    X(FormulaDoesNotParse, "formulaDoesNotParse",                                                        \
      "the formula {value} does not parse: {text} (it may use L, LevelMax, old, numbers, + - * / "       \
      "^, "                                                                                              \
      "and muParser's functions such as min, max, exp, ln, sqrt, rint)",                                 \
      "la formule {value} ne se lit pas : {text} (elle peut employer L, LevelMax, old, des "             \
      "nombres, "                                                                                        \
      "+ - * / ^ et les fonctions de muParser comme min, max, exp, ln, sqrt, rint)")                     \
    X(FormulaManyValues, "formulaManyValues",                                                            \
      "the formula {value} gives {count} values separated by \",\"; it must give one",                   \
      "la formule {value} donne {count} valeurs séparées par \",\" ; elle doit en donner une")           \
    X(FormulaValueUnfit, "formulaValueUnfit",                                                            \
      "level {record}: the formula {otherValue} gives {value}, {unfit}; a level's experience is "        \
      "a "                                                                                               \
      "finite number, 0 or more",                                                                        \
      "niveau {record} : la formule {otherValue} donne {value}, {unfit} ; l’expérience d’un "       \
      "niveau "                                                                                          \
      "est un nombre fini, 0 ou plus")                                                                   \
    X(MuParserMissing, "muParserMissing",                                                                \
      "formulas need muParser, and {value} cannot be loaded ({text}); install the package "              \
      "libmuparser2v5",                                                                                  \
      "les formules demandent muParser, et {value} ne peut pas être chargée ({text}) ; installez "     \
      "le "                                                                                              \
      "paquet libmuparser2v5")                                                                           \
    X(MuParserIncomplete, "muParserIncomplete",                                                          \
      "formulas need muParser, and {value} cannot be loaded (it lacks a function: {text}); "             \
      "install "                                                                                         \
      "the package libmuparser2v5",                                                                      \
      "les formules demandent muParser, et {value} ne peut pas être chargée (il lui manque une "       \
      "fonction : {text}) ; installez le paquet libmuparser2v5")                                         \
    /* Curves through anchors, and smoothing. */                                                         \
    X(AnchorMalformed, "anchorMalformed",                                                                \
      "the anchor {value} is not LEVEL=XP (a level from 1 to 250, a number with \".\" as the "           \
      "decimal "                                                                                         \
      "separator)",                                                                                      \
      "l’ancre {value} n’est pas NIVEAU=XP (un niveau de 1 à 250, un nombre avec \".\" comme "      \
      "séparateur décimal)")                                                                             \
    X(AnchorNotAboveZero, "anchorNotAboveZero",                                                          \
      "the anchor {value} is not above 0; anchors' experience must be above 0",                          \
      "l’ancre {value} n’est pas au-dessus de 0 ; l’expérience des ancres doit être "            \
      "au-dessus de 0")                                                                                  \
    X(TooFewAnchors, "tooFewAnchors",                                                                    \
      "a curve through anchors needs at least two of them, not {value}",                                 \
      "une courbe par des ancres en demande au moins deux, pas {value}")                                 \
    X(AnchorsSameLevel, "anchorsSameLevel",                                                              \
      "the anchors {value} and {otherValue} name the same level",                                        \
      "les ancres {value} et {otherValue} désignent le même niveau")                                     \
    X(AnchorsDoNotRise, "anchorsDoNotRise",                                                              \
      "the anchors {value} and {otherValue} do not rise; a higher level's experience must be "           \
      "above a "                                                                                         \
      "lower one's",                                                                                     \
      "les ancres {value} et {otherValue} ne montent pas ; l’expérience d’un niveau plus haut "     \
      "doit "                                                                                            \
      "dépasser celle d’un plus bas")                                                                    \
    X(CurveOverflow, "curveOverflow", "level {record}: the curve grows beyond any number there",         \
      "niveau {record} : la courbe y dépasse tout nombre")                                               \
    X(SmoothNoLevelBefore, "smoothNoLevelBefore",                                                        \
      "level {record}: smoothing needs the level before it, and level 1 has none",                       \
      "niveau {record} : le lissage demande le niveau d’avant, et le niveau 1 n’en a pas")               \
    X(SmoothBeforeFinalLevel, "smoothBeforeFinalLevel",                                                  \
      "level {record}: smoothing needs the level after it, and level {otherLevel} is the final "         \
      "level "                                                                                           \
      "(LevelMax {levelMax}), which carries no experience",                                              \
      "niveau {record} : le lissage demande le niveau d’après, et le niveau {otherLevel} est le "     \
      "niveau final (Niveau Max {levelMax}), qui ne porte pas d’expérience")                             \
    X(SmoothPastFinalLevel, "smoothPastFinalLevel",                                                      \
      "level {record}: smoothing needs the level after it, and level {otherLevel} lies above the "       \
      "final level (LevelMax {levelMax}), which carries no experience",                                  \
      "niveau {record} : le lissage demande le niveau d’après, et le niveau {otherLevel} est "        \
      "au-delà "                                                                                        \
      "du niveau final (Niveau Max {levelMax}), qui ne porte pas d’expérience")                          \
    X(SmoothNotRising, "smoothNotRising",                                                                \
      "level {record}: smoothing {text} needs experience above 0 at level {record} that rises to "       \
      "level {otherLevel}, not {value} and {otherValue}",                                                \
      "niveau {record} : lisser {text} demande au niveau {record} une expérience au-dessus de 0 "       \
      "qui "                                                                                             \
      "monte jusqu’au niveau {otherLevel}, pas {value} et {otherValue}")                                 \
    /* The spreadsheet form of a table (CSV). */                                                         \
    X(CsvUtf32, "csvUtf32",                                                                              \
      "the file is UTF-32 text (it starts with a UTF-32 byte-order "                                     \
      "mark); " LXE_CSV_AS_UTF8_ENGLISH,                                                                 \
      "le fichier est un texte UTF-32 (il commence par une marque d’ordre des octets UTF-32) "         \
      "; " LXE_CSV_AS_UTF8_FRENCH)                                                                       \
    X(CsvUtf16, "csvUtf16",                                                                              \
      "the file is UTF-16 text (it starts with a UTF-16 byte-order "                                     \
      "mark); " LXE_CSV_AS_UTF8_ENGLISH LXE_ICONV_FROM_UTF16,                                            \
      "le fichier est un texte UTF-16 (il commence par une marque d’ordre des octets UTF-16) "         \
      "; " LXE_CSV_AS_UTF8_FRENCH LXE_ICONV_FROM_UTF16)                                                  \
    X(CsvNulByte, "csvNulByte",                                                                          \
      "line {line}: byte {position} is a NUL byte: the file looks like UTF-16 text without a "           \
      "byte-order mark, or is no text at all; " LXE_CSV_AS_UTF8_ENGLISH,                                 \
      "ligne {line} : l’octet {position} est un octet NUL : le fichier semble un texte UTF-16 "        \
      "sans "                                                                                            \
      "marque d’ordre des octets, ou n’est pas du texte ; " LXE_CSV_AS_UTF8_FRENCH)                      \
    X(CsvNotUtf8, "csvNotUtf8",                                                                          \
      "line {line}: byte {position} ({value}) is not UTF-8: the file is in another encoding, "           \
      "perhaps "                                                                                         \
      "Latin-1 or Windows-1252; " LXE_CSV_AS_UTF8_ENGLISH,                                               \
      "ligne {line} : l’octet {position} ({value}) n’est pas de l’UTF-8 : le fichier est dans un " \
      "autre "                                                                                           \
      "encodage, peut-être Latin-1 ou Windows-1252 ; " LXE_CSV_AS_UTF8_FRENCH)                           \
    X(CsvNoRows, "csvNoRows",                                                                            \
      "no level rows (expected level,LevelCode,experience lines for levels 1 to N)",                     \
      "aucune ligne de niveau (des lignes level,LevelCode,experience étaient attendues pour les "       \
      "niveaux 1 à N)")                                                                                  \
    X(CsvTooManyLevels, "csvTooManyLevels",                                                              \
      "line {line}: level {record} is one too many; a table holds levels 1 to 250 at most",              \
      "ligne {line} : le niveau {record} est de trop ; une table a au plus les niveaux 1 à 250")         \
    X(CsvFieldCount, "csvFieldCount",                                                                    \
      "line {line}: expected 3 fields (level,LevelCode,experience), found {count}",                      \
      "ligne {line} : 3 champs attendus (level,LevelCode,experience), {count} trouvés")                  \
    X(CsvOtherDelimiter, "csvOtherDelimiter",                                                            \
      "line {line}: expected 3 fields (level,LevelCode,experience), found {count} (fields split "        \
      "at "                                                                                              \
      "{delimiter}; the line holds {otherDelimiter}: give --delimiter {delimiterOption})",               \
      "ligne {line} : 3 champs attendus (level,LevelCode,experience), {count} trouvés (champs "         \
      "séparés par {delimiter} ; la ligne contient {otherDelimiter} : donnez --delimiter "             \
      "{delimiterOption})")                                                                              \
    X(CsvCutShort, "csvCutShort",                                                                        \
      "line {line}: expected 3 fields (level,LevelCode,experience), found "                              \
      "{count}" LXE_CUT_SHORT_ENGLISH,                                                                   \
      "ligne {line} : 3 champs attendus (level,LevelCode,experience), {count} "                          \
      "trouvés" LXE_CUT_SHORT_FRENCH)                                                                    \
    X(CsvLevelNotNumber, "csvLevelNotNumber", "line {line}: level {value} is not a number",              \
      "ligne {line} : le niveau {value} n’est pas un nombre")                                            \
    X(CsvLevelOutOfOrder, "csvLevelOutOfOrder",                                                          \
      "line {line}: level {value} where level {record} was expected (levels run 1, 2, 3, ... "           \
      "without "                                                                                         \
      "gaps)",                                                                                           \
      "ligne {line} : le niveau {value} là où le niveau {record} était attendu (les niveaux vont "    \
      "1, "                                                                                              \
      "2, 3, ... sans trou)")                                                                            \
    X(CsvLevelCodeNotNumber, "csvLevelCodeNotNumber",                                                    \
      "line {line}: LevelCode {value} is not a number",                                                  \
      "ligne {line} : le LevelCode {value} n’est pas un nombre")                                         \
    X(CsvLevelCodeOutOfRange, "csvLevelCodeOutOfRange",                                                  \
      "line {line}: LevelCode {value} is not a whole number from -32768 to 32767",                       \
      "ligne {line} : le LevelCode {value} n’est pas un nombre entier de -32768 à 32767")                \
    X(CsvFinalNotMarked, "csvFinalNotMarked",                                                            \
      "line {line}: the last row, level {record}, gives the experience {value} where the final "         \
      "level "                                                                                           \
      "must be marked: write final there (as export writes it)" LXE_CUT_SHORT_ENGLISH,                   \
      "ligne {line} : la dernière ligne, niveau {record}, donne l’expérience {value} là où le "    \
      "niveau "                                                                                          \
      "final doit être marqué : écrivez-y final (comme l’export l’écrit)" LXE_CUT_SHORT_FRENCH)          \
    X(CsvFinalTooEarly, "csvFinalTooEarly",                                                              \
      "line {line}: level {record} is marked final, but only the last level (here {levelMax}) is "       \
      "the "                                                                                             \
      "final one",                                                                                       \
      "ligne {line} : le niveau {record} est marqué final, mais seul le dernier niveau (ici "           \
      "{levelMax}) est le niveau final")                                                                 \
    X(CsvExperienceNotNumber, "csvExperienceNotNumber",                                                  \
      "line {line}: experience {value} is not a number",                                                 \
      "ligne {line} : l’expérience {value} n’est pas un nombre")                                         \
    X(CsvExperienceTooLarge, "csvExperienceTooLarge",                                                    \
      "line {line}: experience {value} is a number too large: the largest expdat reads is about "        \
      "1.7E+308",                                                                                        \
      "ligne {line} : l’expérience {value} est un nombre trop grand : le plus grand que lit "         \
      "expdat "                                                                                          \
      "est d’environ 1,7E+308")                                                                          \
    /* The history. */                                                                                   \
    X(NoHistory, "noHistory", "no history", "aucun historique")                                          \
    X(NoSuchVersion, "noSuchVersion", "no such version is kept; the history keeps {count}",              \
      "aucune version de ce numéro n’est gardée ; l’historique en garde {count}")                        \
    X(BrokenThroughLink, "brokenThroughLink",                                                            \
      "{path} is reached through a symbolic link and does not load ({text}); it is never "               \
      "replaced: name the real path if it is a table",                                                   \
      "{path} est atteint par un lien symbolique et ne se charge pas ({text}) ; il n’est jamais "      \
      "remplacé : indiquez le chemin réel si c’est une table")                                           \
    X(BrokenNotReplaced, "brokenNotReplaced",                                                            \
      "{path} does not load ({text}); it is replaced only when that is asked for",                       \
      "{path} ne se charge pas ({text}) ; il n’est remplacé que si on le demande")                       \
    /* Exporting a table as CSV. */                                                                      \
    X(ExportReplacesSource, "exportReplacesSource",                                                      \
      "the CSV file \"{path}\" would replace {text}",                                                    \
      "le fichier CSV \"{path}\" remplacerait {text}")                                                   \
    X(ExportOverTable, "exportOverTable",                                                                \
      "{path} holds an Exp.dat table (LevelMax {levelMax}), which an export never replaces; name "       \
      "another CSV file",                                                                                \
      "{path} contient une table Exp.dat (Niveau Max {levelMax}), qu’un export ne remplace "           \
      "jamais ; "                                                                                        \
      "choisissez un autre fichier CSV")                                                                 \
    X(ExportOverDamagedTable, "exportOverDamagedTable",                                                  \
      "{path} starts with an Exp.dat table's header but does not load; an export never replaces "        \
      "it; name another CSV file",                                                                       \
      "{path} commence par l’en-tête d’une table Exp.dat mais ne se charge pas ; un export ne le "  \
      "remplace jamais ; choisissez un autre fichier CSV")                                               \
    /* config.cfg. */                                                                                    \
    X(DriveNotMapped, "driveNotMapped",                                                                  \
      "the server path {server} is a Windows drive path, and drive {drive} {where}. Write the "          \
      "server's folder in config.cfg as this system names it, for example \"server path = "              \
      "/srv/gameserver\"",                                                                               \
      "le chemin du serveur {server} est un chemin de lecteur Windows, et le lecteur {drive} "           \
      "{where}. Écrivez dans config.cfg le dossier du serveur tel que ce système le nomme, par "       \
      "exemple \"server path = /srv/gameserver\"")

// What the CSV reader says of a text that is not UTF-8.
// iconv's options for a CSV file's conversion, which expdat for Windows words
// in Windows' terms.
#define LXE_ICONV_TO_UTF8 "iconv -t UTF-8"
// Appended after the UTF-8 advice in the CsvUtf16 row, so that row's example command reads iconv
// -t UTF-8 -f UTF-16. These macros are defined after LXE_ERROR_CODES but before it is expanded at
// the enum and at kErrorWords. That is enough, because the preprocessor scans a macro's body only
// where the macro is used.
#define LXE_ICONV_FROM_UTF16 " -f UTF-16"
// Ends the CsvUtf32, CsvUtf16, CsvNulByte and CsvNotUtf8 rows after their own "; ". String-literal
// joining makes one literal of the row's words and this advice, so filledWords and the
// compile-time checks see a single text. It names no {part}, so it adds nothing the French must
// match.
#define LXE_CSV_AS_UTF8_ENGLISH                                                                    \
    "expdat reads CSV files as UTF-8; save it as UTF-8 (\"CSV UTF-8\" in a spreadsheet) or "       \
    "convert it, for example with " LXE_ICONV_TO_UTF8
// The French counterpart keeps the same LXE_ICONV_TO_UTF8 command untranslated, so both languages
// show a command that can be typed as it is.
#define LXE_CSV_AS_UTF8_FRENCH                                                                     \
    "expdat lit les fichiers CSV en UTF-8 ; enregistrez-le en UTF-8 (\"CSV UTF-8\" dans un "       \
    "tableur) ou convertissez-le, par exemple avec " LXE_ICONV_TO_UTF8
// Said of a last row that does not end a table.
#define LXE_CUT_SHORT_ENGLISH                                                                      \
    "; the file may be cut short (its last lines missing), so nothing of it is used"
// Joined to the CsvCutShort and CsvFinalNotMarked rows. The French starts with a space before its
// semicolon, as French typography puts one, while the English starts at the semicolon itself.
#define LXE_CUT_SHORT_FRENCH                                                                       \
    " ; le fichier est peut-être tronqué (ses dernières lignes manquent), donc rien "           \
    "n’en est "                                                                                  \
    "employé"

namespace lxe {

// What went wrong, as a code the window and the command line put in their
// own words; the parts an Error of each code holds are those its words name.
enum class ErrorCode {
// Each row of the list becomes one enumerator in list order, so Other is 0 and CannotRead is 1.
// The json, english and french arguments are dropped here; only kErrorWords keeps them.
#define LXE_ERROR_ENUMERATOR(name, json, english, french) name,
    // Expanding the one list here and again at kErrorWords keeps the codes and rows equal in count
    // and order, so adding a row adds both an enumerator and its words.
    LXE_ERROR_CODES(LXE_ERROR_ENUMERATOR)
#undef LXE_ERROR_ENUMERATOR
};

// The languages the words are in.
enum class Language { French, English };

// One text in both languages.
struct Words {
    // Every Words in this header is built from string literals, which last for the whole program,
    // so these views never dangle and Words can be constexpr and copied freely.
    std::string_view english;
    std::string_view french;
};

// The words in the language.
constexpr std::string_view wordsIn(const Words& words, Language language) {
    // Any language but French gets the English words; with two enumerators, that means English.
    return language == Language::French ? words.french : words.english;
}

// What an operation was doing when it failed; the message starts with its
// words, {file} being the file it was doing it to.
enum class ErrorStage {
    // None's words are empty, so describe puts no prefix before the reason, and its JSON name is
    // empty too.
    None,
    // Read, Load, Save and Write have words that end in ": ", so the reason follows as a clause. A
    // Read error on a.dat with the reason R reads "cannot read a.dat: R".
    Read,
    Load,
    Save,
    Write,
    // The only stage whose words name no {file}. Because these words open the message, describe
    // capitalizes their first letter.
    List,
    Edit,         // an edit of {file} refused
    Import,       // reading the levels of {file}, a CSV file
    ExportTarget, // telling whether {file}, an export's target, holds a table
};
// Indexed by ErrorStage's value, so the rows must stay in the enum's order. The static_assert
// below compares counts only, so the order is kept by hand. Each {file} here is filled by describe
// with Error::file as the style shows it.
inline constexpr std::array kStageWords{
    Words{"", ""},
    Words{"cannot read {file}: ", "impossible de lire {file} : "},
    Words{"cannot load {file}: ", "impossible de charger {file} : "},
    Words{"cannot save {file}: ", "impossible d’enregistrer {file} : "},
    Words{"cannot write {file}: ", "impossible d’écrire {file} : "},
    Words{"the level list cannot be shown: ", "la liste des niveaux ne peut pas être affichée : "},
    Words{"{file}: ", "{file} : "},
    Words{"{file}, ", "{file}, "},
    Words{"cannot tell whether {file} holds an Exp.dat table, so it is not replaced: ",
          "impossible de savoir si {file} contient une table Exp.dat, donc il n’est pas "
          "remplacé : "},
};
// Its name in JSON reports (null for None).
inline constexpr std::array<std::string_view, 9> kStageJson{
    "", "read", "load", "save", "write", "list", "edit", "import", "exportTarget"};
// ExportTarget is the last enumerator, so ExportTarget + 1 is the stage count, 9. Each of the two
// arrays must have that many rows or the build stops.
static_assert(kStageWords.size() == static_cast<std::size_t>(ErrorStage::ExportTarget) + 1 &&
                  kStageJson.size() == kStageWords.size(),
              "every ErrorStage needs its words and its JSON name");

// One row of the table.
struct ErrorWords {
    // Equal to this row's index in kErrorWords; complete() checks it for every row.
    ErrorCode code;
    // Non-empty and different from every other row's name, so a JSON report's name leads back to
    // exactly one code; complete() checks both.
    std::string_view json;
    // Both texts are non-empty and name only kParts parts, and the French names every part the
    // English does.
    Words words;
};

// One row per code, in enum order, from the same list as ErrorCode. The element type and count are
// deduced, so the array's size is always the code count.
inline constexpr std::array kErrorWords{
#define LXE_ERROR_ROW(name, json, english, french)                                                 \
    ErrorWords{ErrorCode::name, json, Words{english, french}},
    LXE_ERROR_CODES(LXE_ERROR_ROW)
#undef LXE_ERROR_ROW
};

// The words of the parts that several codes share.
inline constexpr Words kColumnPlace{"record {record}, {columnName} at byte {byte}: ",
                                    "enregistrement {record}, {columnName} à l’octet {byte} : "};
// Indexed by Error::column from 0, so columns 0 to 3 have their own names; columnPlace gives
// kOtherColumn to any column past them. kColumnPlace's {columnName} and {byte} are filled only by
// columnPlace, never by a code's own words, which is why kParts does not list them.
inline constexpr std::array kColumnNames{
    Words{"first text column (LevelCode)", "première colonne de texte (LevelCode)"},
    Words{"second text column (experience)", "deuxième colonne de texte (expérience)"},
    Words{"third text column (experience)", "troisième colonne de texte (expérience)"},
    Words{"fourth text column", "quatrième colonne de texte"}};
// Used for any column index from 4 up.
inline constexpr Words kOtherColumn{"text column", "colonne de texte"};
// Put before the system's reason by {reason}; the French has a space before the colon. With no
// system error, {reason} is empty and the words run on: "cannot lock its folder; nothing was
// changed".
inline constexpr Words kReasonColon{": ", " : "};
// englishStyle's notNumber hook returns these English words whatever the error.
inline constexpr Words kNotNumber{"is not a number", "n’est pas un nombre"};
// Filled in for {busy} only when Error::systemError is EBUSY. It starts with a space so it follows
// {reason} in CannotReplace's words.
inline constexpr Words kMountedAlone{
    " (it looks mounted on its own, as containers mount single files: mount its folder instead)",
    " (il semble monté à part, comme les conteneurs montent un fichier seul : montez plutôt son "
    "dossier)"};
// The reason for kHeldOpenErrno.
inline constexpr Words kHeldOpenReason{
    "another program has it open without sharing it (a running game server may)",
    "un autre programme l’a ouvert sans le partager (un serveur de jeu en marche peut le faire)"};
// Shown for a delimiter held as "\t"; delimiterWords puts every other delimiter in quotes.
inline constexpr Words kTab{"a tab", "une tabulation"};
// Why a formula's value is no experience: NaN, +Infinity, -Infinity, below 0.
inline constexpr std::array kUnfitValues{
    Words{"not a number", "pas un nombre"}, Words{"not finite", "pas fini"},
    Words{"not finite, and negative", "pas fini, et négatif"}, Words{"negative", "négatif"}};
// Its {text} is filled with Error::text by driveWhere, which fills every part here with that text,
// and the result becomes the {wsl} of the two words below.
inline constexpr Words kWslMount{"mounted at {text} (WSL)", "monté sur {text} (WSL)"};
// Chosen when Error::file is empty, with no Wine drive map to name: "is not mounted at T (WSL)",
// where T is Error::text.
inline constexpr Words kDriveNotWsl{"is not {wsl}", "n’est pas {wsl}"};
// Chosen when Error::file names Wine's drive map. Its {file} and {wsl} are filled only by
// driveWhere, so they are not code parts and kParts leaves them out.
inline constexpr Words kDriveNeither{
    "is neither in Wine's drive map ({file}) nor {wsl}",
    "n’est ni dans la table des lecteurs de Wine ({file}) ni {wsl}"};

// The table's row of a code.
constexpr const ErrorWords& errorWords(ErrorCode code) {
    // Indexing by the code's value works for every ErrorCode, because the enum and the table come
    // from one list. complete() also checks that each row's code equals its index.
    return kErrorWords[static_cast<std::size_t>(code)];
}

// The words with each {part} replaced by part(name); a brace without its
// closing one stays as it is.
template <typename Part> std::string filledWords(std::string_view words, Part&& part) {
    // Starts from an empty string with room reserved for the words plus some extra, since a filled
    // part may be longer than its name.
    std::string out;
    out.reserve(words.size() + 32);
    // Each pass copies the text before the next brace, then the filled part, then drops both from
    // `words`. The loop ends once the words are used up or no complete {part} remains.
    while (!words.empty()) {
        const std::size_t open = words.find('{');
        // The closing brace is looked for from the opening one, so a '}' before any '{' is copied
        // as plain text. With no '{' at all, the search from 0 only serves the test below. For
        // "a{b}c": open is 1, close is 3, part("b") fills it, and "c" remains.
        const std::size_t close = words.find('}', open == std::string_view::npos ? 0 : open);
        // With no '{' left, or a '{' without a '}', the rest is copied unchanged and filling
        // stops: "x {y" stays "x {y".
        if (open == std::string_view::npos || close == std::string_view::npos) {
            out += words;
            break;
        }
        out += words.substr(0, open);
        // The name is whatever lies between the braces, without them. A '{' inside is kept, so
        // "{a{b}" asks for the name "a{b".
        out += part(words.substr(open + 1, close - open - 1));
        // Drops everything up to and including the closing brace, so the next pass starts just
        // after the filled part.
        words.remove_prefix(close + 1);
    }
    return out;
}

namespace errorwords_check {

// Whether `words` names the part {name}.
constexpr bool names(std::string_view words, std::string_view name) {
    // Tries each '{' in turn, so a name is still found after earlier parts with other names. An
    // opening brace with no closing one after it matches no name.
    for (std::size_t open = words.find('{'); open != std::string_view::npos;
         open = words.find('{', open + 1)) {
        const std::size_t close = words.find('}', open);
        // The whole name between the braces must match: {line} names "line", but {lines} does not.
        if (close != std::string_view::npos && words.substr(open + 1, close - open - 1) == name) {
            return true;
        }
    }
    return false;
}

// Whether every part `words` names is named by `other` too.
constexpr bool partsShownBy(std::string_view words, std::string_view other) {
    // Checks each part of `words` against `other`; parts that only `other` names are allowed, so
    // French may show more than English. An unclosed '{' in `words` gives false, so complete()
    // also refuses an English wording with a stray brace.
    for (std::size_t open = words.find('{'); open != std::string_view::npos;
         open = words.find('{', open + 1)) {
        const std::size_t close = words.find('}', open);
        // Also stops at the first part `other` lacks: English naming {line} against French without
        // it gives false.
        if (close == std::string_view::npos ||
            !names(other, words.substr(open + 1, close - open - 1))) {
            return false;
        }
    }
    return true;
}

// The parts the words may name (see the top of this file).
inline constexpr std::array<std::string_view, 26> kParts{
    "text",        "value",      "path",         "record",         "need",
    "maxBytes",    "column",     "systemReason", "reason",         "notNumber",
    "busy",        "server",     "drive",        "where",          "owner",
    "folderOwner", "line",       "levelMax",     "otherLevel",     "count",
    "position",    "otherValue", "delimiter",    "otherDelimiter", "delimiterOption",
    "unfit"};

// Whether every part `words` names is one the core and the window fill in.
constexpr bool partsKnown(std::string_view words) {
    // Each part's name is compared with all 26 entries of kParts: "line {line}: ..." passes, while
    // "{lines}" or "{columnName}" would fail.
    for (std::size_t open = words.find('{'); open != std::string_view::npos;
         open = words.find('{', open + 1)) {
        const std::size_t close = words.find('}', open);
        // An unclosed brace counts as an unknown part, so either wording with a stray '{' fails
        // the build.
        if (close == std::string_view::npos) {
            return false;
        }
        // known is ORed over the whole list instead of stopping at a match; the result is whether
        // any entry equals the name.
        bool known = false;
        for (const std::string_view part : kParts) {
            known = known || words.substr(open + 1, close - open - 1) == part;
        }
        if (!known) {
            return false;
        }
    }
    return true;
}

// Walks every row once. It gives false at the first row that breaks a rule, which the
// static_assert below turns into a failed build.
constexpr bool complete() {
    for (std::size_t i = 0; i < kErrorWords.size(); ++i) {
        const ErrorWords& row = kErrorWords[i];
        // The row's code must equal its index, so errorWords(code) finds its own row. The JSON
        // name and both wordings must be non-empty, both wordings must name only known parts, and
        // the French must show every part the English shows.
        if (static_cast<std::size_t>(row.code) != i || row.json.empty() ||
            row.words.english.empty() || row.words.french.empty() ||
            !partsShownBy(row.words.english, row.words.french) || !partsKnown(row.words.english) ||
            !partsKnown(row.words.french)) {
            return false;
        }
        // Compares this row's JSON name with every earlier row's, so each pair is checked once and
        // n rows take n(n-1)/2 comparisons, all done by the compiler.
        for (std::size_t j = 0; j < i; ++j) {
            if (kErrorWords[j].json == row.json) {
                return false;
            }
        }
    }
    return true;
}

} // namespace errorwords_check

// Evaluates complete() in the compiler. A row that fails any of its tests stops the build here
// with this message, so no code can reach a program without its words.
static_assert(errorwords_check::complete(),
              "every ErrorCode needs a JSON name of its own and English and French words "
              "naming known parts, the French showing every part the English shows");

} // namespace lxe
