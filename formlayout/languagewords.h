#pragma once

#include "errorwords.h"

#include <string_view>

// The window's words in French and in English, UTF-8, for every front end:
// what a language switch sets, in the order it sets it, and what a screen
// reader says of the controls. "%1" stands for what a front end fills in.
namespace lxe::formlayout {

struct LanguageWords {
    std::string_view windowCaptionPrefix; // followed by the version
    std::string_view label1;              // the panel's title
    std::string_view label4;              // label of the edit box Text3
    std::string_view label2;              // label of Text1 (Level Max)
    std::string_view label3;              // label of Text2 (multiplying index)
    std::string_view command3;            // Reload
    std::string_view command4;            // Save
    std::string_view toolsMenu;
    std::string_view label5Tools;
    std::string_view editLvlXp;
    std::string_view multiplierWarning; // tool tip of Command2(2), Command2(3) and Text2
    // What a screen reader says of the controls: names, then descriptions.
    std::string_view editLabelDescription;  // Label5(0), named by its caption
    std::string_view toolsLabelDescription; // Label5(1), named by its caption
    std::string_view panelName;             // Picture1
    std::string_view listName;              // List1
    std::string_view listDescription;
    std::string_view levelMaxDescription;   // Text1, named by its caption Label2
    std::string_view levelMaxLower;         // Command2(0)
    std::string_view levelMaxRaise;         // Command2(1)
    std::string_view multiplierDescription; // Text2, named by its caption Label3
    std::string_view multiplierRaise;       // Command2(2)
    std::string_view multiplierLower;       // Command2(3)
    std::string_view experienceDescription; // Text3, named by its caption Label4
    std::string_view reloadDescription;     // Command3
    std::string_view saveDescription;       // Command4
    // Edition's items after the window's design's own.
    std::string_view undo;
    std::string_view redo;
    // Closing with unsaved edits: the question (%1 the file's name) and its answers.
    std::string_view closeQuestion;
    std::string_view closeSave;
    std::string_view closeDiscard;
    std::string_view closeCancel;
    // Each spin button's description, with %1 its box's text now.
    std::string_view levelMaxNow;   // Command2(0) and Command2(1)
    std::string_view multiplierNow; // Command2(2) and Command2(3), followed by the warning
};

inline constexpr LanguageWords kFrenchWords{
    "Kestrune - Serveur Editeur v",
    "Niveau et XP Editeur",
    "Niveau d'XP",
    "Niveau Max.",
    "Indice Multiplicateur",
    "Recharger",
    "Sauvegarder",
    "Outils",
    "Outils",
    "Niveau et XP",
    "Utilisez toujours le fichier original (Exp.dat) avant de modifier le taux d'xp et faite une "
    "sauvegarde...",
    "Ouvre le menu Edition (F10 ou Alt+E)",
    "Ouvre le menu Outils (Alt+O)",
    "Éditeur de niveaux et d’XP",
    "Niveaux et expérience",
    "Un niveau par ligne, avec son expérience divisée par l’indice multiplicateur",
    "Niveau le plus haut, de 1 à 250",
    "Niveau Max. : baisser",
    "Niveau Max. : monter",
    "Divise chaque expérience à la sauvegarde, de 1 à 30",
    "Indice multiplicateur : monter",
    "Indice multiplicateur : baisser",
    "Expérience du niveau choisi ; Entrée la range",
    "Relit Exp.dat et abandonne les modifications non enregistrées",
    "Garde l’ancien fichier en Exp.dat.sav, puis écrit Exp.dat",
    "Annuler",
    "Rétablir",
    "%1 a des modifications non enregistrées. Les sauvegarder avant de fermer ?",
    "Sauvegarder",
    "Abandonner",
    "Annuler",
    "Niveau Max. : %1.",
    "Indice multiplicateur : %1.",
};

inline constexpr LanguageWords kEnglishWords{
    "Kestrune - Server Editor v",
    "Level and XP Editor",
    "XP Level",
    "Level Max.",
    "Multiplying Index",
    "Reload",
    "Save file",
    "Tools",
    "Tools",
    "Level and XP",
    "Always use the original file (Exp.dat) before modifying the rate of xp and made a "
    "safeguard...",
    "Opens the Edition menu (F10 or Alt+E)",
    "Opens the Tools menu (Alt+T)",
    "Level and XP editor",
    "Levels and experience",
    "One line per level, with its experience divided by the multiplying index",
    "Highest level, 1 to 250",
    "Level Max: lower",
    "Level Max: raise",
    "Divides every experience when saving, 1 to 30",
    "Multiplying index: raise",
    "Multiplying index: lower",
    "Experience of the selected level; Enter stores it",
    "Reads Exp.dat again, dropping unsaved changes",
    "Keeps the old file as Exp.dat.sav, then writes Exp.dat",
    "Undo",
    "Redo",
    "%1 has unsaved changes. Save them before closing?",
    "Save",
    "Discard",
    "Cancel",
    "Level Max: %1.",
    "Multiplying index: %1.",
};

// The warning is the design's own text in either language, to its length.
static_assert(kFrenchWords.multiplierWarning.size() == 105 &&
              kEnglishWords.multiplierWarning.size() == 94);

constexpr const LanguageWords& languageWords(Language language) {
    return language == Language::English ? kEnglishWords : kFrenchWords;
}

} // namespace lxe::formlayout
