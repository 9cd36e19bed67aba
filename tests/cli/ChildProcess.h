// The tests' programs: a child to talk to through pipes while it runs, and a run whose output
// and errors are collected once it ends.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ExecProgram.h"
#include "Patience.h"

namespace t55::testing {

// A call's words for a failure message, each in brackets, so that empty ones show too.
inline std::string Shown(const std::vector<std::string>& words) {
    std::string shown;
    for (const auto& w : words) {
        shown += "[" + w + "]";
    }
    return shown;
}

inline void IgnoreBrokenPipes() {
    // Writing to a child that has died must fail the test, not end the test program.
    static const bool done = [] {
        signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

// `path` run on `args`, its output and errors on pipes; its input a pipe of the test's, or none
// at all. Killed on destruction if still running, whatever way the test leaves.
class ChildProcess {
public:
    enum class Input { None, Pipe };

    ChildProcess(const char* path, const std::vector<std::string>& args, Input input)
        : shown_(std::string(path) + " " + Shown(args)) {
        if (input == Input::Pipe) {
            IgnoreBrokenPipes();
        }
        int fromTest[2] = {-1, -1};
        int output[2];
        int errors[2];
        if ((input == Input::Pipe && pipe2(fromTest, O_CLOEXEC) != 0) ||
            pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2 failed";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            const int in =
                input == Input::Pipe ? fromTest[0] : open("/dev/null", O_RDONLY | O_CLOEXEC);
            dup2(in, STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            dup2(errors[1], STDERR_FILENO);
            signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored across exec
            ExecProgram(path, args);
        }
        if (input == Input::Pipe) {
            close(fromTest[0]);
            in_ = fromTest[1];
        }
        close(output[1]);
        close(errors[1]);
        out_ = output[0];
        err_ = errors[0];
    }

    ~ChildProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        CloseInput();
        for (const int fd : {out_, err_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Write(std::string_view text) {
        while (!text.empty()) {
            const ssize_t written = write(in_, text.data(), text.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            ASSERT_GT(written, 0) << shown_ << " stopped reading its input";
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void CloseInput() {
        if (in_ >= 0) {
            close(in_);
            in_ = -1;
        }
    }

    // Hands the input over (for a writer thread); the child sees its end once that copy closes.
    int TakeInput() {
        const int fd = in_;
        in_ = -1;
        return fd;
    }

    // The child's process id; -1 when it did not start.
    pid_t Pid() const { return pid_; }

    // Never with a pid of -1, which would reach every process the test may signal.
    void Signal(int number) {
        if (pid_ > 0) {
            kill(pid_, number);
        }
    }

    // The next line of standard output, without its newline; nothing once it has ended or when
    // none comes within `limit`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit = kPatience) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const std::size_t newline = output_.find('\n'); newline != std::string::npos) {
                std::string line = output_.substr(0, newline);
                output_.erase(0, newline + 1);
                return line;
            }
            pollfd ready{out_, POLLIN, 0};
            if (poll(&ready, 1, MillisecondsLeft(deadline)) != 1) {
                return std::nullopt;
            }
            char chunk[65536];
            const ssize_t size = read(out_, chunk, sizeof chunk);
            if (size <= 0) {
                return std::nullopt;
            }
            output_.append(chunk, static_cast<std::size_t>(size));
        }
    }

    // The next line as JSON (discarded when it is not JSON).
    std::optional<nlohmann::json> ReadJson(std::chrono::milliseconds limit = kPatience) {
        const auto line = ReadLine(limit);
        if (!line) {
            return std::nullopt;
        }
        return nlohmann::json::parse(*line, nullptr, false);
    }

    // Waits for the exit, collecting what is left of the output meanwhile; kills the child when
    // it does not end within the bound. The exit code, or -1 for any other end.
    int Wait(std::chrono::milliseconds limit = kPatience) {
        if (pid_ <= 0) {
            ADD_FAILURE() << shown_ << " did not start";
            return -1;
        }
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        for (;;) {
            Drain(out_, output_);
            Drain(err_, errors_);
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                break;
            }
            if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << shown_ << " did not end";
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                exited_ = true;
                return -1;
            }
            pollfd ready[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            poll(ready, 2, 10);
        }
        exited_ = true;
        Drain(out_, output_);
        Drain(err_, errors_);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // After Wait(): standard output not read as lines yet, and all of standard error.
    const std::string& RestOfOutput() const { return output_; }
    const std::string& Errors() const { return errors_; }

private:
    static void Drain(int fd, std::string& into) {
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 0) != 1) {
                return;
            }
            char chunk[65536];
            const ssize_t size = read(fd, chunk, sizeof chunk);
            if (size <= 0) {
                return;
            }
            into.append(chunk, static_cast<std::size_t>(size));
        }
    }

    std::string shown_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string output_;
    std::string errors_;
};

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A command (see ExecCommand) started now and collected later, its output and errors each to a
// file of its own; its input is the test's, its environment the test's with `environment` set.
// Killed on destruction if still running.
class StartedProgram {
public:
    explicit StartedProgram(const std::vector<std::string>& words,
                            const Environment& environment = {}) {
        outFd_ = mkostemp(outPath_, O_CLOEXEC);
        errFd_ = mkostemp(errPath_, O_CLOEXEC);
        const std::vector<std::string> variables = EnvironmentWith(environment);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(outFd_, STDOUT_FILENO);
            dup2(errFd_, STDERR_FILENO);
            ExecCommand(words, environment.empty() ? nullptr : &variables);
        }
    }
    ~StartedProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(outFd_);
        close(errFd_);
        unlink(outPath_);
        unlink(errPath_);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Never with a pid of -1, which would reach every process the test may signal.
    void Signal(int number) {
        if (pid_ > 0) {
            kill(pid_, number);
        }
    }

    // Waits for the end; a run still going after `guard` is killed and fails.
    ProgramRun Finish(std::chrono::milliseconds guard = std::chrono::seconds(60)) {
        ProgramRun run;
        if (pid_ <= 0) {
            ADD_FAILURE() << "the program did not start";
            return run;
        }
        const auto deadline = std::chrono::steady_clock::now() + guard;
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid_, &status, WNOHANG)) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "still running after the guard time";
                return run;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (done != pid_) {
            ADD_FAILURE() << "the program could not be waited for";
            return run;
        }
        pid_ = -1;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadFile(outPath_);
        run.err = ReadFile(errPath_);
        return run;
    }

private:
    char outPath_[32] = "/tmp/t55ctl-out-XXXXXX";
    char errPath_[32] = "/tmp/t55ctl-err-XXXXXX";
    int outFd_ = -1;
    int errFd_ = -1;
    pid_t pid_ = -1;
};

#ifdef T55CTL_PATH
// The real t55ctl on these arguments, run to its end, with `environment` set on top of the
// test's own.
inline ProgramRun RunCtl(const std::vector<std::string>& args,
                         const Environment& environment = {}) {
    std::vector<std::string> words{T55CTL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return StartedProgram(words, environment).Finish();
}
#endif

}  // namespace t55::testing
