#pragma once

#include "configreader.h"
#include "languagewords.h"

#include <QString>
#include <string_view>

namespace lxe::app {

struct VersionNumbers;

// The two languages of the window's captions and messages, as config.cfg names them.
using Language = config::Language;

// The captions and tool tips a language switch sets (formlayout's, UTF-8).
using formlayout::LanguageWords;

// Words of the layout or of a language, or windowtext's words, UTF-8, as the
// window shows them.
QString fromUtf8(std::string_view words);

// "<prefix>v<major>.<minor> r<revision>", each number as plain decimal text.
QString versionedCaption(const QString& prefix, const VersionNumbers& version);

} // namespace lxe::app
