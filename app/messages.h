#pragma once

#include "configlocation.h"
#include "languagetexts.h"
#include "result.h"
#include "windowmessages.h"

#include <QString>
#include <string>
#include <string_view>
#include <vector>

// Every message the window shows, in French or in English: windowtext's
// words (see windowmessages.h), as Qt shows them. A call with an argument of
// windowtext's types names these app:: ones, as argument-dependent lookup
// would find windowtext's own too.
namespace lxe::app {

using windowtext::Refusal;
using windowtext::RefusalContext;
using windowtext::SaveNews;
using windowtext::Wording;

// A text from a file or from the system as the window shows it (windowtext's shownText).
QString shownText(const std::string& bytes);

QString systemReasonIn(int systemError, Language language);

QString messageFor(const Error& error, const Wording& wording);
QString messageFor(const Error& error, Language language);

QString refusalMessage(const RefusalContext& context, const Error& error, Language language);

QString configUnreadableMessage(const config::Configuration& found, Language language);
QString configWarningsMessage(const std::string& path, const std::vector<config::Warning>& warnings,
                              Language language);

QString lockWaitText(Language language);

QString saveNewsText(const SaveNews& news, Language language);
QString saveNewsPaths(const SaveNews& news, Language language);

QString levelLineName(std::string_view line, Language language);

} // namespace lxe::app
