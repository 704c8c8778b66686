/*
 * Converts UTF-8 to UTF-16 and buffers stream output so that a sink receives it in whole lines or
 * in large pieces. LineWriter sets up no put area, so every byte written reaches xsputn, directly
 * or through overflow, and is appended to pending_. pass then works out how much of pending_ is
 * due, using linesCut in line mode, and hands that prefix to the sink. Once the sink fails,
 * failed_ stays set and later output is erased without being offered. The destructor passes
 * whatever is left.
 */
#include "consoletext.h"

#include "messagetext.h"

namespace lxe::cli {

namespace {

// How many bytes a character that starts with `lead` takes; 0 for a byte
// that starts none.
std::size_t expectedLength(unsigned char lead) {
    // Continuation bytes 0x80 to 0xBF, 0xC0, 0xC1 and 0xF5 and above fall through to 0. In UTF-8,
    // 0xC0 and 0xC1 can only begin overlong forms, and bytes above 0xF4 can only begin code points
    // beyond U+10FFFF.
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

// Where a character cut short at the end of `text` begins; text.size() when
// none is.
std::size_t unfinishedStart(std::string_view text) {
    // At most the last three bytes need a look, because a character is at most four bytes long.
    // For "ab\xE2\x82", lowest is 1 and the scan skips 0x82. It then finds lead 0xE2, whose length
    // 3 is more than the 2 bytes left, so the result is 2.
    const std::size_t lowest = text.size() > 3 ? text.size() - 3 : 0;
    for (std::size_t at = text.size(); at > lowest; --at) {
        const auto byte = static_cast<unsigned char>(text[at - 1]);
        if (byte < 0x80 || byte >= 0xC0) {
            const std::size_t length = expectedLength(byte);
            // A lead byte whose character is complete, or a byte of length 0, ends the search with
            // nothing held back.
            return length > text.size() - (at - 1) ? at - 1 : text.size();
        }
    }
    return text.size();
}

void appendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
        return;
    }
    // Surrogate pair. For U+1F600, code becomes 0xF600; the high unit is 0xD800+0x3D=0xD83D and
    // the low unit is 0xDC00+0x200=0xDE00.
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
}

} // namespace

std::u16string utf16Of(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = utf8Length(utf8, i);
        // A length of 0 gives one U+FFFD for that single byte, and decoding resumes at the next
        // byte.
        if (length == 0) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The mask 0x7F >> length keeps the lead's payload bits: 0x1F for 2 bytes, 0x0F for 3 and
        // 0x07 for 4.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        appendUtf16(out, code);
        i += length;
    }
    return out;
}

std::size_t linesCut(std::string_view pending, bool all) {
    if (all) {
        return unfinishedStart(pending);
    }
    const std::size_t end = pending.rfind('\n');
    return end == std::string_view::npos ? 0 : end + 1;
}

LineWriter::LineWriter(Sink sink, bool wholeLines)
    : sink_(std::move(sink))
    , wholeLines_(wholeLines) {}

LineWriter::~LineWriter() {
    pass(Due::Everything);
}

LineWriter::int_type LineWriter::overflow(int_type c) {
    // An EOF argument writes nothing; not_eof reports success to the stream.
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize LineWriter::xsputn(const char* text, std::streamsize count) {
    const std::string_view given(text, static_cast<std::size_t>(count));
    pending_ += given;
    // In line mode a write is due only when the new piece holds a line end; otherwise it is due
    // once pending_ reaches kWriteBytes.
    const bool due =
        wholeLines_ ? given.find('\n') != std::string_view::npos : pending_.size() >= kWriteBytes;
    // Returning less than count makes the ostream set badbit.
    if (due && !pass(Due::Ready)) {
        return 0;
    }
    return count;
}

int LineWriter::sync() {
    return pass(Due::Flushed) ? 0 : -1;
}

bool LineWriter::pass(Due due) {
    std::size_t cut = pending_.size();
    // Everything, used by the destructor, ignores line boundaries and passes even a partial
    // character. Ready cuts after the last line end; Flushed holds back only an unfinished
    // character.
    if (wholeLines_ && due != Due::Everything) {
        cut = linesCut(pending_, due == Due::Flushed);
    }
    if (cut == 0) {
        return !failed_;
    }
    // After a failure the sink is not called again, yet the due bytes are still erased, so
    // pending_ does not keep growing.
    if (!failed_ && !sink_(std::string_view(pending_).substr(0, cut))) {
        failed_ = true;
    }
    pending_.erase(0, cut);
    return !failed_;
}

} // namespace lxe::cli
