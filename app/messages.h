#pragma once

#include "configlocation.h"
#include "languagetexts.h"
#include "result.h"

#include <QString>
#include <string>
#include <string_view>
#include <vector>

// Every message the window shows, in French or in English, built from the
// parts of an Error (its code, stage, file, system error, value, record...)
// and never from the English text the core makes, so that no word of the
// machine's locale slips in. Each names the file where there is one, says
// what is wrong and what was kept; every message ends with a full stop and
// what follows a colon starts in lower case.
namespace lxe::app {

// A text from a file or from the system as the window shows it: UTF-8 where
// it is valid UTF-8, else each byte as a Latin-1 character (a folder name is
// bytes, whatever the locale).
QString shownText(const std::string& bytes);

// A text cut in its middle when it is longer than `limit` characters, saying
// how long it is ("12345…67890 (10000 characters)"), so that a pasted value
// cannot make a message box as wide as the screen.
QString elidedText(const QString& text, Language language, qsizetype limit = 64);

// The system's reason for an errno, worded by the window in either language
// whatever the machine's locale: every reason a load or a save can meet (no
// such file, permission denied, no space left...). Only an errno it does not
// know is said as the C library words it in English, with its number.
QString systemReasonIn(int systemError, Language language);

// How the operator types numbers and where a relative file was read: what a
// message needs beyond the error itself.
struct Wording {
    Language language = Language::French;
    char decimalSeparator = '.';
    // The current folder, under which a relative path ("Script/Exp.dat",
    // without a server path) was read; empty when not known.
    std::string workingFolder;
};

// What is wrong, without the stage in front ("the file is 4 bytes long...").
QString reasonIn(const Error& error, const Wording& wording);
QString reasonIn(const Error& error, Language language);

// The error as a sentence in the language: its stage and file, then what is
// wrong ("Cannot read FILE: no such file or directory").
QString messageFor(const Error& error, const Wording& wording);
QString messageFor(const Error& error, Language language);

// What the operator asked for when the window refused it; the refusal says
// what was kept.
enum class Refusal {
    Load,  // Reload or the Tools item: table, boxes and list stay as they were
    Save,  // Save: nothing was saved
    Spin,  // a spin button: the box keeps its value
    Store, // Enter in the XP Level box: the typed value is not stored
    Show,  // rebuilding the list: it stays as it was
};

// The whole message for a refusal. `attempted` is the value that was not
// stored when the list could not be built with it: the typed experience
// (Store) or the box's stepped text (Spin, with `multiplier` telling which box).
struct RefusalContext {
    Refusal refusal = Refusal::Load;
    std::string attempted;
    bool multiplier = false;
    char decimalSeparator = '.';
    std::string workingFolder; // see Wording
    // Save: the operator gave up waiting for another save's lock (Escape).
    bool waitGivenUp = false;
};
QString refusalMessage(const RefusalContext& context, const Error& error, Language language);
// The same for a refusal that stored nothing typed.
QString refusalMessage(Refusal refusal, const Error& error, Language language);

// config.cfg could not be read: which file, why, what the editor does
// instead and every place it looked.
QString configUnreadableMessage(const config::Configuration& found, Language language);

// Items of config.cfg that were ignored, each with its line.
QString configWarningsMessage(const std::string& path, const std::vector<config::Warning>& warnings,
                              Language language);

// The line the window shows while a Save waits for another save's lock.
QString lockWaitText(Language language);

// What a Save did, for the line the window shows after it.
struct SaveNews {
    bool written = false; // false: the file already held these bytes
    std::string file;     // the file saved
    std::string backup;   // where its old bytes are kept
    std::string levelMax; // the numbers saved, as the boxes show them
    std::string multiplier;
};
// "Saved Exp.dat: Level Max 150, index 2. The old file is kept as
// Exp.dat.sav.", or that nothing needed saving; names without their folders.
QString saveNewsText(const SaveNews& news, Language language);
// The same with the files' whole paths, for a screen reader's description.
QString saveNewsPaths(const SaveNews& news, Language language);

// A screen reader's name for a line of the level list: "Level 37: 600000",
// "Level 150: final level" ("niveau 37 : 600000" in French), without the
// tab and brackets the line shows. A line in no known form is read as shown.
QString levelLineName(std::string_view line, Language language);

} // namespace lxe::app
