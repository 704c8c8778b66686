/*
 * Holds the tools' words in French and English and turns level changes into the text that
 * previews, the history and comparisons show. `toolTexts` picks one of two fixed word tables, and
 * every other function reads its words from it. `changeLine` writes one line per changed level.
 * `changesHeading` and `changeCountText` both sum up a set of changes through `countWords`; they
 * differ only in what they say when nothing differs and in the case where no count exists.
 */
#include "tooltexts.h"

#include "numbertext.h"

#include <QStringList>

namespace lxe::app {

// Both tables are function-local statics, built once on the first call and kept for the program's
// life, so the returned reference never dangles.
const ToolTexts& toolTexts(Language language) {
    // The braces fill `ToolTexts` by position: each string goes to the next member in declaration
    // order. Adding or moving a member means editing both lists at the same place, or every later
    // word shifts by one.
    static const ToolTexts french{
        QStringLiteral("Historique…"),
        QStringLiteral("Importer un CSV…"),
        QStringLiteral("Exporter en CSV…"),
        QStringLiteral("Modeler la courbe…"),
        QStringLiteral("Annuler"),
        QStringLiteral("Fermer"),
        QStringLiteral("Historique d'%1"),
        QStringLiteral("Version"),
        QStringLiteral("Date"),
        QStringLiteral("Taille"),
        QStringLiteral("Niveau Max."),
        QStringLiteral("Modifications"),
        QStringLiteral("Restaurer"),
        QStringLiteral("Comparer"),
        QStringLiteral("Aucune version n’est gardée pour %1."),
        QStringLiteral("%1 comparée à %2"),
        QStringLiteral("Les deux tables sont les mêmes."),
        QStringLiteral("Importer un CSV"),
        QStringLiteral("Importer"),
        QStringLiteral("Exporter en CSV"),
        QStringLiteral("Fichiers CSV (*.csv);;Tous les fichiers (*)"),
        QStringLiteral("Rien ne changerait."),
        QStringLiteral("Modeler la courbe"),
        QStringLiteral("Du niveau"),
        QStringLiteral("Au niveau"),
        QStringLiteral("Formule"),
        QStringLiteral("Niveaux d’ancrage"),
        QStringLiteral("Lissage"),
        QStringLiteral("Formule"),
        QStringLiteral("Ancrages (niveau=expérience, …)"),
        QStringLiteral("Passes"),
        QStringLiteral("Courbe avant et après"),
        QStringLiteral("avant"),
        QStringLiteral("après"),
        QStringLiteral("Appliquer"),
        QStringLiteral("niveau"),
        QStringLiteral("expérience"),
        QStringLiteral("finale"),
        QStringLiteral("absent"),
        QStringLiteral("Niveau Max. %1 -> %2"),
        QStringLiteral("%1 niveaux modifiés"),
        QStringLiteral("1 niveau modifié"),
        QStringLiteral("aucun niveau modifié"),
        QStringLiteral("pas de comparaison (une version ne se charge pas)"),
        QStringLiteral("version %1"),
        QStringLiteral("Version %1 restaurée."),
        QStringLiteral("Table exportée dans %1."),
    };
    static const ToolTexts english{
        QStringLiteral("History…"),
        QStringLiteral("Import CSV…"),
        QStringLiteral("Export CSV…"),
        QStringLiteral("Shape the curve…"),
        QStringLiteral("Cancel"),
        QStringLiteral("Close"),
        QStringLiteral("History of %1"),
        QStringLiteral("Version"),
        QStringLiteral("Time"),
        QStringLiteral("Size"),
        QStringLiteral("Level Max"),
        QStringLiteral("Changes"),
        QStringLiteral("Restore"),
        QStringLiteral("Compare"),
        QStringLiteral("The history of %1 keeps no version."),
        QStringLiteral("%1 compared with %2"),
        QStringLiteral("The two tables are the same."),
        QStringLiteral("Import CSV"),
        QStringLiteral("Import"),
        QStringLiteral("Export CSV"),
        QStringLiteral("CSV files (*.csv);;All files (*)"),
        QStringLiteral("Nothing would change."),
        QStringLiteral("Shape the curve"),
        QStringLiteral("From level"),
        QStringLiteral("To level"),
        QStringLiteral("Formula"),
        QStringLiteral("Anchor levels"),
        QStringLiteral("Smoothing"),
        QStringLiteral("Formula"),
        QStringLiteral("Anchors (level=experience, …)"),
        QStringLiteral("Passes"),
        QStringLiteral("Curve before and after"),
        QStringLiteral("before"),
        QStringLiteral("after"),
        QStringLiteral("Apply"),
        QStringLiteral("level"),
        QStringLiteral("experience"),
        QStringLiteral("final"),
        QStringLiteral("absent"),
        QStringLiteral("Level Max %1 -> %2"),
        QStringLiteral("%1 levels changed"),
        QStringLiteral("1 level changed"),
        QStringLiteral("no level changed"),
        QStringLiteral("not comparable (a version does not load)"),
        QStringLiteral("version %1"),
        QStringLiteral("Version %1 restored."),
        QStringLiteral("Table exported to %1."),
    };
    // Any `Language` other than English gets the French table.
    return language == Language::English ? english : french;
}

namespace {

// French puts a space before the colon, so the line reads "niveau 3 : " where English reads "level
// 3: ".
QString colon(Language language) {
    return language == Language::English ? QStringLiteral(": ") : QStringLiteral(" : ");
}

// A level with no experience value is the final level, shown by `finalWord`. Otherwise the number
// is formatted with the caller's decimal separator.
QString levelText(const ShownLevel& level, const ToolTexts& texts, char decimalSeparator) {
    return level.experience
               ? QString::fromStdString(formatNumber(*level.experience, decimalSeparator))
               : texts.finalWord;
}

} // namespace

QString changeLine(const LevelChange& change, Language language, char decimalSeparator) {
    const ToolTexts& texts = toolTexts(language);
    // Every line starts with the record number and the colon, for example "level 3: ".
    QString line =
        texts.levelWord + QLatin1Char(' ') + QString::number(change.record) + colon(language);
    const auto code = [](const ShownLevel& level) {
        return QStringLiteral("LevelCode ") + QString::number(level.levelCode);
    };
    // When both sides exist, only the fields that differ are listed, joined by ", ". If neither
    // field differs, the line is only its prefix.
    if (change.before && change.after) {
        const ShownLevel& before = *change.before;
        const ShownLevel& after = *change.after;
        QStringList parts;
        if (before.levelCode != after.levelCode) {
            parts << QStringLiteral("LevelCode %1 -> %2")
                         .arg(QString::number(before.levelCode), QString::number(after.levelCode));
        }
        // This compares optionals, so a change from a number to the final level counts as a change
        // and reads "experience 1500 -> final".
        if (before.experience != after.experience) {
            parts << texts.experienceWord + QLatin1Char(' ') +
                         levelText(before, texts, decimalSeparator) + QStringLiteral(" -> ") +
                         levelText(after, texts, decimalSeparator);
        }
        return line + parts.join(QStringLiteral(", "));
    }
    // When one side is missing, each side is written whole and the missing one reads "absent", for
    // example "level 7: LevelCode 2, experience 900 -> absent".
    const auto whole = [&](const std::optional<ShownLevel>& level) {
        return level ? code(*level) + QStringLiteral(", ") + texts.experienceWord +
                           QLatin1Char(' ') + levelText(*level, texts, decimalSeparator)
                     : texts.absentWord;
    };
    return line + whole(change.before) + QStringLiteral(" -> ") + whole(change.after);
}

namespace {

// "Level Max 50 -> 52, 3 levels changed"; empty when nothing changed.
QString countWords(int levelMaxBefore, int levelMaxAfter, std::size_t levels, Language language) {
    const ToolTexts& texts = toolTexts(language);
    QStringList parts;
    if (levelMaxBefore != levelMaxAfter) {
        // The two `arg` calls fill the placeholders in turn: "%1 -> %2" becomes "50 -> %2" and
        // then "50 -> 52".
        parts << texts.levelMaxChange.arg(levelMaxBefore).arg(levelMaxAfter);
    }
    if (levels > 0) {
        // The singular form is used for exactly one level. The cast lets `arg` take its
        // `qulonglong` overload whatever type `size_t` is on the platform.
        parts << (levels == 1 ? texts.oneLevelChanged
                              : texts.levelsChanged.arg(static_cast<qulonglong>(levels)));
    }
    // An empty list joins to an empty string, which both callers test to choose their "nothing"
    // wording.
    return parts.join(QStringLiteral(", "));
}

} // namespace

QString changesHeading(const TableChanges& changes, Language language) {
    const QString words =
        countWords(changes.levelMaxBefore, changes.levelMaxAfter, changes.levels.size(), language);
    // Level Max unchanged with zero levels gives empty words, so the heading becomes `noChange`.
    return words.isEmpty() ? toolTexts(language).noChange : words;
}

QString changeCountText(const std::optional<ChangeCount>& count, Language language) {
    // No count means the two versions could not be compared because one of them does not load.
    if (!count) {
        return toolTexts(language).notComparable;
    }
    const QString words =
        countWords(count->levelMaxBefore, count->levelMaxAfter, count->levels, language);
    // In the history, an unchanged pair reads "no level changed" rather than the preview's
    // "nothing would change".
    return words.isEmpty() ? toolTexts(language).noLevelChanged : words;
}

} // namespace lxe::app
