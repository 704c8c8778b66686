#pragma once

#include "expdatlayout.h"
#include "leveltable.h"
#include "result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The level editor panel's logic over plain data: the list lines, the spin
// buttons, storing one level's experience and building the bytes Save writes.
// The window reads its boxes, calls these, and writes the results back.
namespace lxe::editor {

// The list lines for the table, Level Max and multiplying index as the boxes
// hold them: "level <Level>\t ( <Int(Xp / index)> )" for levels 1 to
// Level Max - 1, then "level <Level>\t ( Level Final )". The index text is not
// read when no experience line is made. Refuses a box that holds no number, a
// Level Max above 250, an index of 0 and a quotient that is not finite.
Result<std::vector<std::string>> levelListLines(const LevelTable& table,
                                                std::string_view levelMaxText,
                                                std::string_view multiplierText,
                                                char decimalSeparator);
// The same list for Level Max and the index as numbers; refusals name them
// as the number-to-text rule writes them.
Result<std::vector<std::string>> levelListLines(const LevelTable& table, double levelMax,
                                                double multiplier, char decimalSeparator);

// LevelMax and the multiplying index as whole numbers typed on their own
// (the command line): 1 to 250 and 1 to 30; anything else is refused with
// "LevelMax must be a whole number from 1 to 250, not "TEXT"".
Result<int> wholeLevelMax(std::string_view text, char decimalSeparator);
Result<int> wholeIndex(std::string_view text, char decimalSeparator);
// The same ranges for a number already whole, with the same refusals.
Result<void> checkLevelMax(int levelMax);
Result<void> checkIndex(int index);

// The list line text for a single experience line and for the final line.
std::string experienceLine(std::int16_t level, double shownExperience, char decimalSeparator);
std::string finalLine(std::int16_t level);

enum class SpinBox { LevelMax, Multiplier };

// What a click on spin button `index` (0 to 3) does to its box's text.
struct SpinStep {
    SpinBox box = SpinBox::LevelMax;
    // The box's new text, or nullopt when the click changes nothing.
    std::optional<std::string> newText;
};

// Which box a spin button steps; nullopt for an index other than 0 to 3.
std::optional<SpinBox> spinBoxOf(std::int16_t index);

// Buttons 0 and 1 step Level Max down (while above 1) and up (while below
// 250); 3 and 2 step the multiplying index down (above 1) and up (below 30).
// Within the range the value is not rounded: a typed fraction keeps its
// fraction. A typed value beyond the range is brought back to the nearest
// bound by a press towards it ("<" on 300 gives 250) and goes no further out.
// Refuses a box that holds no number; an unknown index changes nothing.
Result<SpinStep> spinStep(std::int16_t index, std::string_view boxText, char decimalSeparator);

// The record a list selection stands for: the selected item plus 1, so no
// selection (-1) is record 0.
int selectedRecord(int selectedItem);

// The text the edit box shows for the selected item: that record's raw Xp.
std::string experienceOfSelection(const LevelTable& table, int selectedItem, char decimalSeparator);

// Stores the number in `text` as Xp and Xp2 of the selected record. Refuses
// text that is no number and leaves the table as it was.
Result<void> storeExperience(LevelTable& table, int selectedItem, std::string_view text,
                             char decimalSeparator);

// One level's new experience as a number text: `expdat set`'s LEVEL=XP, a
// shaped level's value as the number-to-text rule writes it.
struct LevelEdit {
    int level = 0;
    std::string experienceText;
};

// Stores `experience` as the Xp and Xp2 of `level`, one of 1 to LevelMax - 1:
// the final level and those above it carry no experience in the file and are
// refused, as is a value that is not finite.
Result<void> storeLevelExperience(LevelTable& table, int levelMax, int level, double experience,
                                  char decimalSeparator);
// Stores the number of each edit's text, all or none: the highest level
// edited is checked first, so that a refusal names the LevelMax that lets
// every edit through; then each text is read as a number.
Result<void> storeLevelEdits(LevelTable& table, int levelMax, std::span<const LevelEdit> edits,
                             char decimalSeparator);

// Level Max and the index as Save reads them from the boxes' texts: Level Max
// must be a number, and the index too when a level carries experience
// (Level Max 2 or more); it is not read otherwise (nullopt).
struct SaveNumbers {
    double levelMax = 0.0;
    std::optional<double> multiplier;
};
Result<SaveNumbers> saveNumbers(std::string_view levelMaxText, std::string_view multiplierText,
                                char decimalSeparator);

// The whole Exp.dat as Save writes it from the table and the two boxes' texts;
// refuses (before any file is touched) what the file cannot hold.
Result<expdat::Bytes> saveBytes(const LevelTable& table, std::string_view levelMaxText,
                                std::string_view multiplierText, char decimalSeparator);

} // namespace lxe::editor
