#include "messages.h"

#include "expdatlayout.h"

#include <QStringDecoder>
#include <QStringList>
#include <array>
#include <cerrno>

namespace lxe::app {

namespace {

bool isFrench(Language language) {
    return language == Language::French;
}

QString number(long long value) {
    return QString::number(value);
}

// The message with its first letter in capitals, as every message starts.
QString sentence(QString text) {
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

// The text ended as a sentence, then `more` after a blank.
QString followedBy(QString text, const QString& more) {
    if (!text.endsWith(QLatin1Char('.'))) {
        text += QLatin1Char('.');
    }
    return text + QLatin1Char(' ') + more;
}

QString withReason(const QString& text, int systemError, Language language) {
    if (systemError == 0) {
        return text;
    }
    return text + (isFrench(language) ? QStringLiteral(" : ") : QStringLiteral(": ")) +
           systemReasonIn(systemError, language);
}

QString nothingChangedAfter(const QString& text, Language language) {
    return text + (isFrench(language) ? QStringLiteral(" ; rien n’a été modifié")
                                      : QStringLiteral("; nothing was changed"));
}

QString columnPlaceFrench(const Error& error) {
    static const std::array<QString, 4> names{
        QStringLiteral("première colonne de texte (LevelCode)"),
        QStringLiteral("deuxième colonne de texte (expérience)"),
        QStringLiteral("troisième colonne de texte (expérience)"),
        QStringLiteral("quatrième colonne de texte")};
    const auto column = static_cast<std::size_t>(error.column);
    return QStringLiteral("enregistrement %1, %2 à l’octet %3 : ")
        .arg(number(error.record),
             column < names.size() ? names[column] : QStringLiteral("colonne de texte"),
             number(error.byteOffset));
}

// What is wrong, in French; the same parts as the English of describe().
QString frenchReason(const Error& error) {
    const QString value = shownText(error.value);
    constexpr Language fr = Language::French;
    switch (error.code) {
    case ErrorCode::Other:
        return shownText(error.text);
    case ErrorCode::CannotRead:
    case ErrorCode::CannotWrite:
        return systemReasonIn(error.systemError, fr);
    case ErrorCode::NotRegularFile:
        return QStringLiteral("ce n’est pas un fichier ordinaire");
    case ErrorCode::TooLarge:
        return QStringLiteral("il fait %1 octets, plus que tout Exp.dat (%2 octets au plus sont "
                              "lus)")
            .arg(value, number(static_cast<long long>(expdat::kMaxFileBytes)));
    case ErrorCode::ShorterThanHeader:
        return QStringLiteral("le fichier fait %1 octets, moins que son en-tête de 12 octets")
            .arg(value);
    case ErrorCode::RecordCountOutOfRange:
        return QStringLiteral("le nombre d’enregistrements (premier octet) est %1 ; il doit "
                              "aller de 2 à 251, pour un Niveau Max de 1 à 250")
            .arg(value);
    case ErrorCode::ShorterThanRecords:
        return QStringLiteral("le fichier fait %1 octets, mais ses %2 enregistrements en "
                              "demandent %3")
            .arg(value, number(error.record),
                 number(static_cast<long long>(expdat::fileSize(error.record - 1))));
    case ErrorCode::ColumnEmpty:
        return columnPlaceFrench(error) + QStringLiteral("la colonne est vide");
    case ErrorCode::ColumnNotNumber:
        return columnPlaceFrench(error) + QStringLiteral("%1 n’est pas un nombre").arg(value);
    case ErrorCode::LevelCodeOutOfRange:
        return columnPlaceFrench(error) +
               QStringLiteral("%1 est en dehors de -32768 à 32767").arg(value);
    case ErrorCode::LevelMaxNotNumber:
        return QStringLiteral("Le Niveau Max %1 n’est pas un nombre.").arg(value);
    case ErrorCode::LevelMaxAbove250:
        return QStringLiteral("Le Niveau Max %1 dépasse 250.").arg(value);
    case ErrorCode::LevelMaxNotWhole:
        return QStringLiteral("Le Niveau Max doit être un nombre entier de 1 à 250, pas %1.")
            .arg(value);
    case ErrorCode::MultiplierNotNumber:
        return QStringLiteral("L’indice multiplicateur %1 n’est pas un nombre.").arg(value);
    case ErrorCode::MultiplierZero:
        return QStringLiteral("L’indice multiplicateur ne doit pas être 0.");
    case ErrorCode::MultiplierNotFinite:
        return QStringLiteral("L’indice multiplicateur doit être un nombre fini autre que 0, "
                              "pas %1.")
            .arg(value);
    case ErrorCode::QuotientNotFinite:
        return QStringLiteral("L’expérience de l’enregistrement %1 divisée par %2 n’est pas un "
                              "nombre fini.")
            .arg(number(error.record), value);
    case ErrorCode::ShownQuotientNotFinite:
        return QStringLiteral("L’expérience du niveau %1 divisée par l’indice multiplicateur "
                              "n’est pas un nombre fini.")
            .arg(number(error.record));
    case ErrorCode::ExperienceNotNumber:
        return QStringLiteral("L’expérience %1 n’est pas un nombre.").arg(value);
    case ErrorCode::NoSuchRecord:
        return QStringLiteral("Il n’y a pas de niveau %1 où la ranger.").arg(number(error.record));
    case ErrorCode::NoTable:
        return QStringLiteral("aucune table de niveaux n’est chargée");
    case ErrorCode::WriteProtected:
        return nothingChangedAfter(
            QStringLiteral("il est protégé en écriture (mode %1, aucun droit d’écriture pour "
                           "personne)")
                .arg(value),
            fr);
    case ErrorCode::ChangedOnDisk:
        return QStringLiteral("le fichier a été modifié sur le disque depuis son chargement ; "
                              "rien n’a été modifié. Rechargez-le et refaites la modification");
    case ErrorCode::Locked:
        return QStringLiteral("un autre enregistrement de ce fichier est en cours (son dossier "
                              "est verrouillé) ; rien n’a été modifié");
    case ErrorCode::CannotLock:
        return nothingChangedAfter(
            withReason(QStringLiteral("impossible de verrouiller son dossier"), error.systemError,
                       fr),
            fr);
    case ErrorCode::CannotBackUp:
        return nothingChangedAfter(
            withReason(QStringLiteral("impossible d’écrire la copie de sauvegarde %1").arg(value),
                       error.systemError, fr),
            fr);
    case ErrorCode::CannotKeepOwner:
        return nothingChangedAfter(
            withReason(QStringLiteral("impossible de donner au nouveau fichier le propriétaire, "
                                      "le groupe et le mode de l’ancien"),
                       error.systemError, fr),
            fr);
    case ErrorCode::CannotKeepVersion:
        return nothingChangedAfter(
            withReason(QStringLiteral("impossible de garder l’ancien fichier dans l’historique %1")
                           .arg(value),
                       error.systemError, fr),
            fr);
    case ErrorCode::DriveNotMapped: {
        const QString drive = shownText(error.value.substr(0, 2));
        const QString wsl = QStringLiteral("monté sur %1 (WSL)").arg(shownText(error.text));
        const QString where =
            error.file.empty()
                ? QStringLiteral("n’est pas %1").arg(wsl)
                : QStringLiteral("n’est ni dans la table des lecteurs de Wine (%1) ni %2")
                      .arg(shownText(error.file), wsl);
        return QStringLiteral("le chemin du serveur \"%1\" est un chemin de lecteur Windows, et "
                              "le lecteur %2 %3. Écrivez dans config.cfg le dossier du serveur "
                              "tel que ce système le nomme, par exemple \"server path = "
                              "/srv/gameserver\"")
            .arg(value, drive, where);
    }
    case ErrorCode::CannotReplace: {
        QString text =
            withReason(QStringLiteral("impossible de le remplacer"), error.systemError, fr);
        if (error.systemError == EBUSY) {
            text += QStringLiteral(" (il semble monté à part, comme les conteneurs montent un "
                                   "fichier seul : montez plutôt son dossier)");
        }
        return nothingChangedAfter(text, fr);
    }
    }
    // A code this window does not know yet: its English text.
    return shownText(reasonOf(error));
}

QString frenchStage(const Error& error) {
    const QString file = shownText(error.file);
    switch (error.stage) {
    case ErrorStage::None:
        return {};
    case ErrorStage::Read:
        return QStringLiteral("impossible de lire %1 : ").arg(file);
    case ErrorStage::Load:
        return QStringLiteral("impossible de charger %1 : ").arg(file);
    case ErrorStage::Save:
        return QStringLiteral("impossible d’enregistrer %1 : ").arg(file);
    case ErrorStage::Write:
        return QStringLiteral("impossible d’écrire %1 : ").arg(file);
    case ErrorStage::List:
        return QStringLiteral("La liste des niveaux ne peut pas être affichée : ");
    }
    return {};
}

QString nothingChanged(Language language) {
    return isFrench(language) ? QStringLiteral("Rien n’a été modifié.")
                              : QStringLiteral("Nothing was changed.");
}

// The sentence that says which typed value was not stored.
QString notStored(const RefusalContext& context, Language language) {
    const QString value = shownText(context.attempted);
    if (context.refusal == Refusal::Store) {
        return isFrench(language)
                   ? QStringLiteral("L’expérience tapée \"%1\" n’a pas été rangée ; rien n’a été "
                                    "modifié.")
                         .arg(value)
                   : QStringLiteral("The typed experience \"%1\" was not stored; nothing was "
                                    "changed.")
                         .arg(value);
    }
    if (context.multiplier) {
        return isFrench(language)
                   ? QStringLiteral("Le nouvel indice multiplicateur %1 n’a pas été rangé ; rien "
                                    "n’a été modifié.")
                         .arg(value)
                   : QStringLiteral("The new multiplying index %1 was not stored; nothing was "
                                    "changed.")
                         .arg(value);
    }
    return isFrench(language)
               ? QStringLiteral("Le nouveau Niveau Max %1 n’a pas été rangé ; rien n’a été "
                                "modifié.")
                     .arg(value)
               : QStringLiteral("The new Level Max %1 was not stored; nothing was changed.")
                     .arg(value);
}

} // namespace

QString shownText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return text;
}

QString systemReasonIn(int systemError, Language language) {
    if (isFrench(language)) {
        switch (systemError) {
        case ENOENT:
            return QStringLiteral("fichier ou dossier introuvable");
        case EACCES:
            return QStringLiteral("permission refusée");
        case ENOSPC:
            return QStringLiteral("plus de place sur le périphérique");
        case EROFS:
            return QStringLiteral("système de fichiers en lecture seule");
        case EBUSY:
            return QStringLiteral("périphérique ou ressource occupé");
        case EPERM:
            return QStringLiteral("opération non permise");
        default:
            break;
        }
    }
    return shownText(systemReason(systemError));
}

QString reasonIn(const Error& error, Language language) {
    return isFrench(language) ? frenchReason(error) : shownText(reasonOf(error));
}

QString messageFor(const Error& error, Language language) {
    if (isFrench(language)) {
        return sentence(frenchStage(error) + frenchReason(error));
    }
    return sentence(shownText(describe(error)));
}

QString refusalMessage(const RefusalContext& context, const Error& error, Language language) {
    const QString message = messageFor(error, language);
    switch (context.refusal) {
    case Refusal::Save:
        return (isFrench(language) ? QStringLiteral("Rien n’a été enregistré : %1")
                                   : QStringLiteral("Nothing was saved: %1"))
            .arg(isFrench(language) ? frenchStage(error) + frenchReason(error)
                                    : shownText(describe(error)));
    case Refusal::Spin:
    case Refusal::Store:
        if (error.stage == ErrorStage::List) {
            return followedBy(message, notStored(context, language));
        }
        return followedBy(message, nothingChanged(language));
    case Refusal::Load:
    case Refusal::Show:
        break;
    }
    return followedBy(message, nothingChanged(language));
}

QString refusalMessage(Refusal refusal, const Error& error, Language language) {
    RefusalContext context;
    context.refusal = refusal;
    return refusalMessage(context, error, language);
}

QString configUnreadableMessage(const config::Configuration& found, Language language) {
    QStringList tried;
    for (const std::string& candidate : found.candidates) {
        tried << shownText(candidate);
    }
    const QString reason = found.readError ? reasonIn(*found.readError, language) : QString();
    if (isFrench(language)) {
        return QStringLiteral("Le fichier de configuration config.cfg n’a pas pu être lu (%1 : "
                              "%2). L’éditeur démarre sans chemin de serveur et cherche "
                              "Script/Exp.dat dans le dossier courant.\nCherché dans : %3")
            .arg(shownText(found.path), reason, tried.join(QStringLiteral(", ")));
    }
    return QStringLiteral("The configuration file config.cfg could not be read (%1: %2). The "
                          "editor starts without a server path, looking for Script/Exp.dat under "
                          "the current folder.\nLooked in: %3")
        .arg(shownText(found.path), reason, tried.join(QStringLiteral(", ")));
}

QString configWarningsMessage(const std::string& path, const std::vector<config::Warning>& warnings,
                              Language language) {
    QStringList lines;
    for (const config::Warning& warning : warnings) {
        if (!isFrench(language)) {
            lines << shownText(warning.message);
        } else if (warning.kind == config::WarningKind::BadHistoryKeep) {
            lines << QStringLiteral("ligne %1 : \"%2\" : history prend un nombre de versions de 0 "
                                    "à 10000 ; ignorée")
                         .arg(number(warning.line), shownText(warning.item));
        } else {
            lines << QStringLiteral("ligne %1 : \"%2\" n’a pas de \"=\" et a été ignorée")
                         .arg(number(warning.line), shownText(warning.item));
        }
    }
    return (isFrench(language) ? QStringLiteral("Des lignes de %1 ont été ignorées :\n%2")
                               : QStringLiteral("Some lines of %1 were ignored:\n%2"))
        .arg(shownText(path), lines.join(QLatin1Char('\n')));
}

} // namespace lxe::app
