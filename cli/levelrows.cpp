/*
 * Produces show's plain and JSON texts from shownLevels. The plain form is a LevelMax line, a
 * header and right-aligned columns; the JSON form is one line that also names the file.
 */
#include "levelrows.h"

#include "jsonwriter.h"
#include "numbertext.h"
#include "utf8text.h"

#include <algorithm>

namespace lxe::cli {

namespace {

// Pads with spaces on the left and never cuts, so a value wider than the width pushes its row out
// of line.
std::string padLeft(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

} // namespace

std::string showText(const expdat::LoadedTable& loaded) {
    std::string text = "LevelMax " + std::to_string(loaded.levelMax) + "\n";
    text += "level  LevelCode  experience\n";
    for (const ShownLevel& shown : shownLevels(loaded)) {
        // Widths 5 and 9 are the lengths of the header words level and LevelCode, so each number
        // ends under its word.
        text += padLeft(formatInt16(shown.level), 5);
        text += "  ";
        text += padLeft(formatInt16(shown.levelCode), 9);
        text += "  ";
        text += experienceText(shown);
        text += '\n';
    }
    return text;
}

std::string showJson(const expdat::LoadedTable& loaded, std::string_view file) {
    JsonWriter json;
    json.beginObject().key("file").name(file).key("levelMax").number(loaded.levelMax);
    json.key("levels").beginArray();
    for (const ShownLevel& shown : shownLevels(loaded)) {
        json.beginObject()
            .key("level")
            .number(shown.level)
            .key("levelCode")
            .number(shown.levelCode)
            .key("experience")
            .numberOrNull(shown.experience)
            .key("final")
            .boolean(!shown.experience)
            .endObject();
    }
    json.endArray().endObject();
    return json.line();
}

} // namespace lxe::cli
