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
