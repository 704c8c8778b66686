// lxe_expdat_reader FILE: the floor of the `expdat show` figure. Reads an
// Exp.dat with open and read and prints the text `expdat show FILE` prints for
// a file of whole numbers (as Save writes them): LevelMax, then one line per
// level with its LevelCode and experience, "final" on the last. Nothing but the
// C++ standard library and POSIX, so its time is that of starting a small
// program and reading the file.
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kRecordSize = 260;
constexpr std::size_t kColumnSize = 64;
constexpr std::size_t kLevelCodeOffset = 4;
constexpr std::size_t kExperienceOffset = 68;
constexpr std::size_t kMaxBytes = kHeaderSize + kRecordSize * 251;

class File {
public:
    explicit File(const char* path)
        : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

std::string_view columnText(const char* column) {
    const void* nul = std::memchr(column, '\0', kColumnSize);
    return {column,
            nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - column) : kColumnSize};
}

double number(std::string_view text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void padded(std::string& out, long long value, std::size_t width) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    const auto length = static_cast<std::size_t>(end - digits.data());
    if (length < width) {
        out.append(width - length, ' ');
    }
    out.append(digits.data(), length);
}

bool writeAll(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
        if (written <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        return 2;
    }
    const File file(argv[1]);
    std::array<char, kMaxBytes> bytes{};
    std::size_t size = 0;
    for (ssize_t got = 1; got > 0 && size < bytes.size(); size += static_cast<std::size_t>(got)) {
        got = ::read(file.fd(), bytes.data() + size, bytes.size() - size);
        if (got < 0) {
            return 1;
        }
    }
    const int levelMax = static_cast<unsigned char>(bytes[0]) - 1;
    if (file.fd() < 0 || levelMax < 1 ||
        size < kHeaderSize + kRecordSize * static_cast<std::size_t>(levelMax + 1)) {
        return 1;
    }
    std::string out = "LevelMax " + std::to_string(levelMax) + "\nlevel  LevelCode  experience\n";
    out.reserve(out.size() + 40 * static_cast<std::size_t>(levelMax));
    for (int level = 1; level <= levelMax; ++level) {
        const char* record = bytes.data() + kHeaderSize + kRecordSize * level;
        const bool final = level == levelMax;
        padded(out, final ? level : static_cast<unsigned char>(record[0]), 5);
        out += "  ";
        padded(out, final ? level : std::lround(number(columnText(record + kLevelCodeOffset))), 9);
        out += "  ";
        if (final) {
            out += "final";
        } else {
            padded(
                out,
                static_cast<long long>(std::floor(number(columnText(record + kExperienceOffset)))),
                0);
        }
        out += '\n';
    }
    return writeAll(out) ? 0 : 1;
}
