#pragma once

#include "configlocation.h"
#include "result.h"

#include <string>
#include <string_view>
#include <vector>

// Every message the window shows, in French or in English, UTF-8, built from
// the parts of an Error (its code, stage, file, system error, value,
// record...) and never from the English text the core makes, so that no
// word of the machine's locale slips in. Each names the file where there is
// one, says what is wrong and what was kept; every message ends with a full
// stop and what follows a colon starts in lower case. Every front end shows
// these same words.
namespace lxe::windowtext {

// The system's reason for an errno, worded by the window in either language
// whatever the machine's locale: every reason a load or a save can meet (no
// such file, permission denied, no space left...). Only an errno it does not
// know is said as the C library words it in English, with its number.
std::string systemReasonIn(int systemError, Language language);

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
std::string reasonIn(const Error& error, const Wording& wording);

// The error as a sentence in the language: its stage and file, then what is
// wrong ("Cannot read FILE: no such file or directory").
std::string messageFor(const Error& error, const Wording& wording);
std::string messageFor(const Error& error, Language language);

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
std::string refusalMessage(const RefusalContext& context, const Error& error, Language language);

// config.cfg could not be read: which file, why, what the editor does
// instead and every place it looked.
std::string configUnreadableMessage(const config::Configuration& found, Language language);

// Items of config.cfg that were ignored, each with its line.
std::string configWarningsMessage(std::string_view path,
                                  const std::vector<config::Warning>& warnings, Language language);

// The line the window shows while a Save waits for another save's lock.
std::string_view lockWaitText(Language language);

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
std::string saveNewsText(const SaveNews& news, Language language);
// The same with the files' whole paths, for a screen reader's description.
std::string saveNewsPaths(const SaveNews& news, Language language);

// A screen reader's name for a line of the level list: "Level 37: 600000",
// "Level 150: final level" ("niveau 37 : 600000" in French), without the
// tab and brackets the line shows. A line in no known form is read as shown.
std::string levelLineName(std::string_view line, Language language);

} // namespace lxe::windowtext
