// `expdat plot` runs the plot program, as git runs its sub-commands: the
// drawing needs Qt's painter and image plugins, which no other command of
// expdat should pay for at start-up.

#include "commands.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lxe::cli {

namespace {

constexpr std::string_view kPlotProgramName = "expdat-plot";

// The plot program found, or why none was.
struct PlotProgram {
    std::string path; // empty when none was found
    std::string why{};
};

// The plot program: EXPDAT_PLOT when set; else the one beside this program (a
// build tree); else the one of this program's own prefix, LXE_PLOT_RELATIVE
// from the folder this program lies in (../libexec/expdat from bin/), so that
// a copy installed under any prefix, or moved with it, runs its own and never
// another installation's.
PlotProgram plotProgram() {
    if (const char* chosen = std::getenv("EXPDAT_PLOT"); chosen != nullptr && *chosen != '\0') {
        return {chosen, {}};
    }
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {{}, "cannot tell where expdat lies: /proc/self/exe: " + error.message()};
    }
    const std::filesystem::path folder = self.parent_path();
    const std::array<std::filesystem::path, 2> candidates{
        folder / kPlotProgramName,
        (folder / LXE_PLOT_RELATIVE / kPlotProgramName).lexically_normal()};
    for (const std::filesystem::path& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            return {candidate.string(), {}};
        }
    }
    return {{}, "it is neither " + candidates[0].string() + " nor " + candidates[1].string()};
}

// Closes both ends of a pipe that are still open when it goes out of scope.
struct Pipe {
    std::array<int, 2> ends{-1, -1};
    bool open() { return ::pipe2(ends.data(), O_CLOEXEC) == 0; }
    void close(int end) {
        if (ends[end] >= 0) {
            ::close(ends[end]);
            ends[end] = -1;
        }
    }
    ~Pipe() {
        close(0);
        close(1);
    }
};

// Passes what the program writes on to `out` and `err` until it closes both.
void relay(int outFd, int errFd, std::ostream& out, std::ostream& err) {
    std::array<pollfd, 2> watched{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
    std::array<std::ostream*, 2> targets{&out, &err};
    std::array<char, 4096> buffer{};
    int open = 2;
    while (open > 0) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) {
                continue;
            }
            const ssize_t got = ::read(watched[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                targets[i]->write(buffer.data(), got);
            } else if (got == 0 || errno != EINTR) {
                watched[i].fd = -1;
                --open;
            }
        }
    }
}

int launchPlot(const CommandLine& line, const Io& io) {
    const PlotProgram found = plotProgram();
    if (found.path.empty()) {
        return io.fail("cannot find the plot program " + std::string(kPlotProgramName) + ": " +
                       found.why + " (reinstall expdat, or set EXPDAT_PLOT to its path)");
    }
    const std::string& program = found.path;
    std::vector<std::string> words{std::string(kPlotProgramName)};
    words.insert(words.end(), line.arguments.begin(), line.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    Pipe output;
    Pipe errors;
    if (!output.open() || !errors.open()) {
        return io.fail("cannot start " + program + ": " + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, output.ends[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, errors.ends[1], STDERR_FILENO);
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return io.fail("cannot start the plot program " + program + ": " + std::strerror(spawned));
    }
    output.close(1);
    errors.close(1);
    relay(output.ends[0], errors.ends[0], io.out, io.err);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return io.fail("the plot program " + program + " ended by signal " +
                   std::to_string(WTERMSIG(status)));
}

} // namespace

std::string_view plotUnavailable() {
    return {};
}

int runPlot(const CommandLine& line, const Io& io) {
    return launchPlot(line, io);
}

} // namespace lxe::cli
