#include "languagetexts.h"

#include "formlayout.h"
#include "version.h"

namespace lxe::app {

QString fromUtf8(std::string_view words) {
    return QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size()));
}

QString versionedCaption(const QString& prefix, const VersionNumbers& version) {
    return fromUtf8(formlayout::versionedCaption(prefix.toStdString(), version.major, version.minor,
                                                 version.revision));
}

} // namespace lxe::app
