#pragma once

#include "languagetexts.h"
#include "levelchanges.h"

#include <QString>

// The words of the window's tools beyond its design (Tools' further items
// and their dialogs), in French and English.
namespace lxe::app {

struct ToolTexts {
    // Tools' items after the design's "Level and XP".
    QString historyItem;
    QString importItem;
    QString exportItem;
    QString shapeItem;
    // Dialog buttons.
    QString cancel;
    QString close;
    // The history: title (%1 the file's name), columns, buttons, what a
    // restore and a comparison say.
    QString historyTitle;
    QString versionColumn;
    QString timeColumn;
    QString sizeColumn;
    QString levelMaxColumn;
    QString changesColumn;
    QString restore;
    QString compare;
    QString noVersions;   // %1 the file's name
    QString compareTitle; // %1 the version's name, %2 the file's name
    QString sameTables;
    // Import and export: titles, the preview's buttons, the file filter.
    QString importTitle;
    QString importButton;
    QString exportTitle;
    QString csvFilter;
    QString noChange;
    // Shaping the curve.
    QString shapeTitle;
    QString fromLevel;
    QString toLevel;
    QString formulaWay;
    QString anchorsWay;
    QString smoothWay;
    QString formula;
    QString anchors;
    QString passes;
    QString chartName;
    QString beforeSeries; // the chart's two curves
    QString afterSeries;
    QString apply;
    // A change as the previews, the history and the comparison list it.
    QString levelWord;      // "level" / "niveau"
    QString experienceWord; // "experience" / "expérience"
    QString finalWord;      // the final level's experience
    QString absentWord;
    QString levelMaxChange; // %1 -> %2
    QString levelsChanged;  // %1 levels changed
    QString oneLevelChanged;
    QString noLevelChanged;
    QString notComparable;
    QString versionName; // "version %1"
    QString restored;    // %1 the version, said on the Save line
    QString exported;    // %1 the CSV file's name, said on the Save line
};

const ToolTexts& toolTexts(Language language);

// "level 3: experience 1500 -> 750" in the language, "niveau 3 : expérience
// 1500 -> 750" in French.
QString changeLine(const LevelChange& change, Language language, char decimalSeparator);
// "Level Max 50 -> 52, 3 levels changed" or that nothing would change.
QString changesHeading(const TableChanges& changes, Language language);
// What a kept version's successor changed, as the history lists it: the
// same words, "no level changed", or that one of the two does not load.
QString changeCountText(const std::optional<ChangeCount>& count, Language language);

} // namespace lxe::app
