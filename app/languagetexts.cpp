#include "languagetexts.h"

#include "version.h"

namespace lxe::app {

const LanguageTexts& frenchTexts() {
    static const LanguageTexts texts{
        QStringLiteral("Kestrune - Serveur Editeur v"),
        QStringLiteral("Niveau et XP Editeur"),
        QStringLiteral("Niveau d'XP"),
        QStringLiteral("Niveau Max."),
        QStringLiteral("Indice Multiplicateur"),
        QStringLiteral("Recharger"),
        QStringLiteral("Sauvegarder"),
        QStringLiteral("Outils"),
        QStringLiteral("Outils"),
        QStringLiteral("Niveau et XP"),
        QStringLiteral("Utilisez toujours le fichier original (Exp.dat) avant de modifier le taux "
                       "d'xp et faite une sauvegarde..."),
        QStringLiteral("Ouvre le menu Edition (F10 ou Alt+E)"),
        QStringLiteral("Ouvre le menu Outils (Alt+O)"),
        QStringLiteral("Éditeur de niveaux et d’XP"),
        QStringLiteral("Niveaux et expérience"),
        QStringLiteral("Un niveau par ligne, avec son expérience divisée par l’indice "
                       "multiplicateur"),
        QStringLiteral("Niveau le plus haut, de 1 à 250"),
        QStringLiteral("Niveau Max. : baisser"),
        QStringLiteral("Niveau Max. : monter"),
        QStringLiteral("Divise chaque expérience à la sauvegarde, de 1 à 30"),
        QStringLiteral("Indice multiplicateur : monter"),
        QStringLiteral("Indice multiplicateur : baisser"),
        QStringLiteral("Expérience du niveau choisi ; Entrée la range"),
        QStringLiteral("Relit Exp.dat et abandonne les modifications non enregistrées"),
        QStringLiteral("Garde l’ancien fichier en Exp.dat.sav, puis écrit Exp.dat"),
        QStringLiteral("Annuler"),
        QStringLiteral("Rétablir"),
        QStringLiteral("%1 a des modifications non enregistrées. Les sauvegarder avant de "
                       "fermer ?"),
        QStringLiteral("Sauvegarder"),
        QStringLiteral("Abandonner"),
        QStringLiteral("Annuler"),
        QStringLiteral("Niveau Max. : %1."),
        QStringLiteral("Indice multiplicateur : %1."),
    };
    return texts;
}

const LanguageTexts& englishTexts() {
    static const LanguageTexts texts{
        QStringLiteral("Kestrune - Server Editor v"),
        QStringLiteral("Level and XP Editor"),
        QStringLiteral("XP Level"),
        QStringLiteral("Level Max."),
        QStringLiteral("Multiplying Index"),
        QStringLiteral("Reload"),
        QStringLiteral("Save file"),
        QStringLiteral("Tools"),
        QStringLiteral("Tools"),
        QStringLiteral("Level and XP"),
        QStringLiteral("Always use the original file (Exp.dat) before modifying the rate of xp and "
                       "made a safeguard..."),
        QStringLiteral("Opens the Edition menu (F10 or Alt+E)"),
        QStringLiteral("Opens the Tools menu (Alt+T)"),
        QStringLiteral("Level and XP editor"),
        QStringLiteral("Levels and experience"),
        QStringLiteral("One line per level, with its experience divided by the multiplying "
                       "index"),
        QStringLiteral("Highest level, 1 to 250"),
        QStringLiteral("Level Max: lower"),
        QStringLiteral("Level Max: raise"),
        QStringLiteral("Divides every experience when saving, 1 to 30"),
        QStringLiteral("Multiplying index: raise"),
        QStringLiteral("Multiplying index: lower"),
        QStringLiteral("Experience of the selected level; Enter stores it"),
        QStringLiteral("Reads Exp.dat again, dropping unsaved changes"),
        QStringLiteral("Keeps the old file as Exp.dat.sav, then writes Exp.dat"),
        QStringLiteral("Undo"),
        QStringLiteral("Redo"),
        QStringLiteral("%1 has unsaved changes. Save them before closing?"),
        QStringLiteral("Save"),
        QStringLiteral("Discard"),
        QStringLiteral("Cancel"),
        QStringLiteral("Level Max: %1."),
        QStringLiteral("Multiplying index: %1."),
    };
    return texts;
}

const LanguageTexts& textsFor(Language language) {
    return language == Language::English ? englishTexts() : frenchTexts();
}

QString versionedCaption(const QString& prefix, const VersionNumbers& version) {
    return prefix + QString::number(version.major) + QLatin1Char('.') +
           QString::number(version.minor) + QStringLiteral(" r") +
           QString::number(version.revision);
}

} // namespace lxe::app
