#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The JSON every report of the command line is written in: one object on one
// line, numbers as JSON numbers, texts and names as shownText and shownName
// show them (so that no byte of a file name can end the line or move the
// cursor when the report is printed), null for a part that is absent.
namespace lxe::cli {

// The text as a JSON string, between double quotes: the quote, the backslash
// and control characters escaped, everything else as it stands (the text is
// expected to be UTF-8, as shownText makes it).
std::string jsonEscaped(std::string_view text);

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();

    // The key of the next member of the object being written.
    JsonWriter& key(std::string_view name);

    // A text, shown by shownText; a name (of a file, of a folder), shown by
    // shownName so that it reads back to its bytes.
    JsonWriter& text(std::string_view value);
    JsonWriter& name(std::string_view value);
    // A whole number, signed or unsigned, in its own type's range (a
    // version's serial may exceed what a signed 64-bit number holds).
    template <std::integral Number> JsonWriter& number(Number value) {
        if constexpr (std::is_unsigned_v<Number>) {
            return unsignedInteger(static_cast<unsigned long long>(value));
        } else {
            return integer(static_cast<long long>(value));
        }
    }
    // A finite number as the list shows it (formatNumber, "1500", "1.5E+15"),
    // else null.
    JsonWriter& number(double value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();

    // A whole value written by another writer (an array written while the
    // members in front of it were not known yet).
    JsonWriter& value(const JsonWriter& written);

    // Absent parts as null.
    JsonWriter& textOrNull(const std::optional<std::string>& value);
    JsonWriter& nameOrNull(const std::optional<std::string>& value);
    JsonWriter& numberOrNull(const std::optional<long long>& value);
    JsonWriter& numberOrNull(const std::optional<double>& value);

    // The JSON written so far; whole once every object and array is ended.
    const std::string& str() const { return out_; }
    // The same ended by a line end, as a report is printed.
    std::string line() const { return out_ + '\n'; }

private:
    JsonWriter& integer(long long value);
    JsonWriter& unsignedInteger(unsigned long long value);
    void separate();

    std::string out_;
    // For each object or array open, whether it has a member yet.
    std::vector<bool> open_;
    bool afterKey_ = false;
};

} // namespace lxe::cli
