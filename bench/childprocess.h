#pragma once

// The programs the start-up benchmark runs: their environment, and a started
// child with its exec time, its end and its processor time.

#include "windowwatcher.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lxe::bench {

// The environment of every program started here: this one's, on the X
// server's platform (never offscreen), config.cfg looked for in configHome.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::filesystem::path& configHome) {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text = *entry;
            if (!text.starts_with("QT_QPA_PLATFORM=") && !text.starts_with("XDG_CONFIG_HOME=")) {
                texts_.emplace_back(text);
            }
        }
        texts_.push_back("XDG_CONFIG_HOME=" + configHome.string());
        for (std::string& text : texts_) {
            pointers_.push_back(text.data());
        }
        pointers_.push_back(nullptr);
    }
    char* const* get() const { return pointers_.data(); }
    ChildEnvironment withExtra(const std::string& extra) const {
        ChildEnvironment copy = *this;
        copy.texts_.push_back(extra);
        copy.pointers_.clear();
        for (std::string& text : copy.texts_) {
            copy.pointers_.push_back(text.data());
        }
        copy.pointers_.push_back(nullptr);
        return copy;
    }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// A started program; killed and reaped when it goes out of scope, unless
// waited for. Its standard output goes to a pipe when captured, else to
// /dev/null; standard error always to /dev/null.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const ChildEnvironment& environment,
          bool captureOutput) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::array<int, 2> pipeEnds{-1, -1};
        if (captureOutput && ::pipe2(pipeEnds.data(), O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        started_ = Clock::now();
        const int failed =
            ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environment.get());
        posix_spawn_file_actions_destroy(&actions);
        if (pipeEnds[1] >= 0) {
            ::close(pipeEnds[1]);
        }
        output_ = pipeEnds[0];
        if (failed != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + arguments.front() + ": " +
                                     std::strerror(failed));
        }
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) {
            ::close(output_);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    Clock::time_point started() const { return started_; }

    // Its peak resident memory so far in KiB (VmHWM: shared library pages
    // included, the process that started it not counted), or -1 once it ended.
    long peakResidentKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; pid_ > 0 && std::getline(status, line);) {
            if (line.starts_with("VmHWM:")) {
                return std::stol(line.substr(6));
            }
        }
        return -1;
    }

    // Everything it writes to standard output, until it closes it.
    std::string output() {
        std::string text;
        std::array<char, 4096> buffer{};
        for (ssize_t got;
             output_ >= 0 && (got = ::read(output_, buffer.data(), buffer.size())) != 0;) {
            if (got < 0 && errno != EINTR) {
                break;
            }
            text.append(buffer.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        }
        return text;
    }

    // Its exit status once it has ended, or nullopt while it runs (or when
    // block, after it ended).
    std::optional<int> exitStatus(bool block) {
        int status = 0;
        rusage usage{};
        const pid_t ended = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
        if (ended != pid_) {
            return std::nullopt;
        }
        pid_ = -1;
        const auto ms = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
        cpuMilliseconds_ = ms(usage.ru_utime) + ms(usage.ru_stime);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Ends it now (if it still runs); the processor time it used, user and system.
    double stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            exitStatus(true);
        }
        return cpuMilliseconds_;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    double cpuMilliseconds_ = 0.0;
    Clock::time_point started_;
};

} // namespace lxe::bench
