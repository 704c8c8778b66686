/*
 * Turns windowtext's message builders into the QStrings the window shows: each function hands its
 * arguments unchanged to the windowtext function of the same name and decodes the UTF-8 bytes it
 * returns with fromUtf8. The wording, French or English, is chosen on windowtext's side from the
 * Language or Wording passed through. Because fromUtf8 keeps a leading byte order mark as a
 * character, a text that begins with one shows it rather than losing it.
 */
#include "messages.h"

#include "showntext.h"

namespace lxe::app {

QString shownText(const std::string& bytes) {
    return fromUtf8(windowtext::shownText(bytes));
}

QString systemReasonIn(int systemError, Language language) {
    return fromUtf8(windowtext::systemReasonIn(systemError, language));
}

// Two overloads: one takes a Wording the caller already holds, the other lets windowtext pick the
// wording for a Language.
QString messageFor(const Error& error, const Wording& wording) {
    return fromUtf8(windowtext::messageFor(error, wording));
}

QString messageFor(const Error& error, Language language) {
    return fromUtf8(windowtext::messageFor(error, language));
}

QString refusalMessage(const RefusalContext& context, const Error& error, Language language) {
    return fromUtf8(windowtext::refusalMessage(context, error, language));
}

QString configUnreadableMessage(const config::Configuration& found, Language language) {
    return fromUtf8(windowtext::configUnreadableMessage(found, language));
}

QString configWarningsMessage(const std::string& path, const std::vector<config::Warning>& warnings,
                              Language language) {
    return fromUtf8(windowtext::configWarningsMessage(path, warnings, language));
}

QString lockWaitText(Language language) {
    return fromUtf8(windowtext::lockWaitText(language));
}

QString saveNewsText(const SaveNews& news, Language language) {
    return fromUtf8(windowtext::saveNewsText(news, language));
}

QString saveNewsPaths(const SaveNews& news, Language language) {
    return fromUtf8(windowtext::saveNewsPaths(news, language));
}

QString levelLineName(std::string_view line, Language language) {
    return fromUtf8(windowtext::levelLineName(line, language));
}

} // namespace lxe::app
