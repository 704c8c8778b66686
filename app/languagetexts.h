#pragma once

#include "configreader.h"

#include <QString>

namespace lxe::app {

struct VersionNumbers;

// The two languages of the window's captions and messages, as config.cfg names them.
using Language = config::Language;

// The captions and tool tips a language switch sets, in the order it sets them.
struct LanguageTexts {
    QString windowCaptionPrefix; // followed by the version
    QString label1;              // the panel's title
    QString label4;              // label of the edit box Text3
    QString label2;              // label of Text1 (Level Max)
    QString label3;              // label of Text2 (multiplying index)
    QString command3;            // Reload
    QString command4;            // Save
    QString toolsMenu;
    QString label5Tools;
    QString editLvlXp;
    QString multiplierWarning; // tool tip of Command2(2), Command2(3) and Text2
    // What a screen reader says of the controls: names, then descriptions.
    QString editLabelDescription;  // Label5(0), named by its caption
    QString toolsLabelDescription; // Label5(1), named by its caption
    QString panelName;             // Picture1
    QString listName;              // List1
    QString listDescription;
    QString levelMaxDescription;   // Text1, named by its caption Label2
    QString levelMaxLower;         // Command2(0)
    QString levelMaxRaise;         // Command2(1)
    QString multiplierDescription; // Text2, named by its caption Label3
    QString multiplierRaise;       // Command2(2)
    QString multiplierLower;       // Command2(3)
    QString experienceDescription; // Text3, named by its caption Label4
    QString reloadDescription;     // Command3
    QString saveDescription;       // Command4
    // Edition's items after the window's design's own, and their keys' names.
    QString undo;
    QString redo;
    // Closing with unsaved edits: the question (%1 the file's name) and its answers.
    QString closeQuestion;
    QString closeSave;
    QString closeDiscard;
    QString closeCancel;
    // Each spin button's description, with %1 its box's text now.
    QString levelMaxNow;   // Command2(0) and Command2(1)
    QString multiplierNow; // Command2(2) and Command2(3), followed by the warning
};

const LanguageTexts& frenchTexts();
const LanguageTexts& englishTexts();
const LanguageTexts& textsFor(Language language);

// "<prefix>v<major>.<minor> r<revision>", each number as plain decimal text.
QString versionedCaption(const QString& prefix, const VersionNumbers& version);

// The caption the window gets at start-up, before any language switch.
inline constexpr const char* kStartupCaptionPrefix = "Norvane - Server Editor v";

} // namespace lxe::app
