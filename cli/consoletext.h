#pragma once

#include <cstddef>
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

// What expdat writes, given to the system in pieces that suit where it goes:
// a console takes whole lines as UTF-16 (its wide call shows every
// character, whatever its code page), a pipe or a file takes the UTF-8 bytes
// in large writes. Plain functions, so that the cutting and the conversion
// are tested on any system.
namespace lxe::cli {

// UTF-8 text as UTF-16; each byte that starts no well-formed character
// becomes U+FFFD.
std::u16string utf16Of(std::string_view utf8);

// How many bytes of `pending` go out now: up to and including its last line
// end (0 without one); with `all`, everything but a character cut short at
// its end, whose other bytes are still to come.
std::size_t linesCut(std::string_view pending, bool all);

// A stream buffer that hands its sink what it was given: with `wholeLines`
// each line as it ends (and on a flush all but a character cut short),
// otherwise in pieces of at least kWriteBytes and the rest on a flush; at its
// end, everything. A sink that fails (returns false) fails the stream from
// then on; what it did not take is dropped.
class LineWriter : public std::streambuf {
public:
    using Sink = std::function<bool(std::string_view)>;
    static constexpr std::size_t kWriteBytes = 64 * 1024;

    LineWriter(Sink sink, bool wholeLines);
    ~LineWriter() override;
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    enum class Due { Ready, Flushed, Everything };
    // Gives the sink what is due; false once the sink failed.
    bool pass(Due due);

    Sink sink_;
    std::string pending_;
    bool wholeLines_;
    bool failed_ = false;
};

} // namespace lxe::cli
