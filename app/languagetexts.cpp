#include "languagetexts.h"

#include "formlayout.h"
#include "version.h"

#include <QStringDecoder>

namespace lxe::app {

QString fromUtf8(std::string_view words) {
    // A byte order mark is a character of the text here (windowtext has
    // dropped the one a name or a file began with), not one to drop again.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8(QByteArrayView(words.data(), static_cast<qsizetype>(words.size())));
}

QString versionedCaption(const QString& prefix, const VersionNumbers& version) {
    return fromUtf8(formlayout::versionedCaption(prefix.toStdString(), version.major, version.minor,
                                                 version.revision));
}

} // namespace lxe::app
