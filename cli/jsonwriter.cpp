/*
 * Builds JSON text into one string through chained calls. Each value writer first calls separate,
 * which places commas using a stack with one entry per open object or array, and writes no comma
 * right after a key. The caller keeps begin and end calls paired and puts a key before each object
 * member; the writer itself only tracks where commas go.
 */
#include "jsonwriter.h"

#include "messagetext.h"
#include "numbertext.h"
#include "utf8text.h"

#include <cmath>

namespace lxe::cli {

std::string jsonEscaped(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            appendHexDigits(out, byte);
        } else {
            out += c;
        }
    }
    return out + '"';
}

// Right after a key no comma is written and the flag is cleared. Otherwise the innermost container
// gets a comma only if it already holds a member. For example, beginObject, key a, 1, key b writes
// {"a":1,"b": with the comma before b alone. At top level nothing is ever written.
void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!open_.empty()) {
        if (open_.back()) {
            out_ += ',';
        }
        open_.back() = true;
    }
}

JsonWriter& JsonWriter::beginObject() {
    separate();
    out_ += '{';
    open_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    out_ += '}';
    open_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    separate();
    out_ += '[';
    open_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_ += ']';
    open_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    out_ += jsonEscaped(name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::text(std::string_view value) {
    separate();
    out_ += jsonEscaped(shownText(value));
    return *this;
}

JsonWriter& JsonWriter::name(std::string_view value) {
    separate();
    out_ += jsonEscaped(shownName(value));
    return *this;
}

JsonWriter& JsonWriter::integer(long long value) {
    separate();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::unsignedInteger(unsigned long long value) {
    separate();
    out_ += std::to_string(value);
    return *this;
}

// Infinity and NaN have no JSON form, so they are written as null.
JsonWriter& JsonWriter::number(double value) {
    if (!std::isfinite(value)) {
        return null();
    }
    separate();
    // formatNumber's texts ("1500", "-3", "1.5E+15") are JSON numbers as they stand.
    out_ += formatNumber(value, '.');
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::value(const JsonWriter& written) {
    separate();
    out_ += written.str();
    return *this;
}

JsonWriter& JsonWriter::textOrNull(const std::optional<std::string>& value) {
    return value ? text(std::string_view(*value)) : null();
}

JsonWriter& JsonWriter::nameOrNull(const std::optional<std::string>& value) {
    return value ? name(std::string_view(*value)) : null();
}

// *value is a long long, so the integral template is an exact match and wins over the double
// overload, and the number is written exactly.
JsonWriter& JsonWriter::numberOrNull(const std::optional<long long>& value) {
    return value ? number(*value) : null();
}

JsonWriter& JsonWriter::numberOrNull(const std::optional<double>& value) {
    return value ? number(*value) : null();
}

} // namespace lxe::cli
