#pragma once
// Runs numbered test cases in child processes, a batch per child, so that a
// case that crashes, hangs or draws a sanitizer report fails the test and is
// named by its number instead of taking the whole test binary down or
// stalling it. A case returns "" when what it saw is sound, else what is
// wrong; a failed gtest check inside a case counts as wrong too.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace orrisel::testing {

namespace child_cases {

// Messages of the child on its report pipe: 'C' + case number before each
// case, 'P' + length + text for a case found wrong, 'E' when the batch ended.
inline void Send(int fd, char kind, const void* bytes = nullptr, std::uint32_t count = 0) {
    std::string message(1, kind);
    if (kind == 'P') message.append(reinterpret_cast<const char*>(&count), sizeof count);
    message.append(static_cast<const char*>(bytes), count);
    for (std::size_t done = 0; done < message.size();) {
        const ssize_t n = ::write(fd, message.data() + done, message.size() - done);
        if (n <= 0) ::_exit(4);
        done += static_cast<std::size_t>(n);
    }
}

[[noreturn]] inline void RunBatch(int report, int first, int last, unsigned caseSeconds, bool failedBefore,
                                  const std::function<std::string(int)>& runCase) {
    for (int i = first; i < last; ++i) {
        Send(report, 'C', &i, sizeof i);
        ::alarm(caseSeconds);  // SIGALRM ends a case that hangs
        std::string problem;
        try {
            problem = runCase(i);
        } catch (const std::exception& e) {
            problem = std::string("unexpected exception: ") + e.what();
        } catch (...) {
            problem = "unexpected exception";
        }
        if (problem.empty() && !failedBefore && ::testing::Test::HasFailure()) problem = "a check failed";
        if (!problem.empty()) {
            Send(report, 'P', problem.data(), static_cast<std::uint32_t>(problem.size()));
            ::_exit(3);
        }
    }
    ::alarm(0);
#if defined(__SANITIZE_ADDRESS__)
    if (__lsan_do_recoverable_leak_check() != 0) ::_exit(5);
#endif
    Send(report, 'E');
    ::_exit(0);
}

// Reads both pipes to their end, so a child writing much to one never
// blocks on the other.
inline void Drain(int report, int errors, std::string& reportBytes, std::string& errorText) {
    pollfd fds[2] = {{report, POLLIN, 0}, {errors, POLLIN, 0}};
    std::string* sinks[2] = {&reportBytes, &errorText};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[k]->append(buffer, static_cast<std::size_t>(n));
            } else {
                fds[k].fd = -1;
                --open;
            }
        }
    }
}

struct Outcome {
    int lastCase = -1;
    bool ended = false;
    std::string problem;
};

inline Outcome Decode(const std::string& bytes) {
    Outcome out;
    for (std::size_t at = 0; at < bytes.size();) {
        const char kind = bytes[at++];
        if (kind == 'C' && at + sizeof(int) <= bytes.size()) {
            std::memcpy(&out.lastCase, bytes.data() + at, sizeof(int));
            at += sizeof(int);
        } else if (kind == 'P' && at + 4 <= bytes.size()) {
            std::uint32_t count = 0;
            std::memcpy(&count, bytes.data() + at, 4);
            out.problem = bytes.substr(at + 4, count);
            at += 4 + count;
        } else if (kind == 'E') {
            out.ended = true;
        } else {
            break;
        }
    }
    return out;
}

inline std::string Verdict(const Outcome& out, int status, const std::string& errors, unsigned caseSeconds) {
    const bool sanitizer = errors.find("Sanitizer") != std::string::npos || errors.find("runtime error:") != std::string::npos;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && out.ended && !sanitizer) return {};
    std::string why;
    if (!out.problem.empty()) {
        why = out.problem + (errors.empty() ? "" : "\n" + errors.substr(0, 2000));
    } else if (sanitizer) {
        why = "sanitizer report:\n" + errors.substr(0, 4000);
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        why = "hung: still running after " + std::to_string(caseSeconds) + " s";
    } else if (WIFSIGNALED(status)) {
        why = std::string("crashed: ") + ::strsignal(WTERMSIG(status));
    } else {
        why = "exited with " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "\n" +
              errors.substr(0, 2000);
    }
    return "case " + std::to_string(out.lastCase) + ": " + why;
}

}  // namespace child_cases

// Runs cases 0 .. count - 1, `batch` to a child; "" when every case passed,
// else the first case that did not and why.
inline std::string RunCasesInChildren(int count, unsigned caseSeconds, const std::function<std::string(int)>& runCase,
                                      int batch = 50) {
    using namespace child_cases;
    const bool failedBefore = ::testing::Test::HasFailure();
    for (int first = 0; first < count; first += batch) {
        const int last = std::min(count, first + batch);
        int report[2], errors[2];
        if (::pipe(report) != 0 || ::pipe(errors) != 0) return "no pipe";
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) return "no fork";
        if (pid == 0) {
            ::close(report[0]);
            ::close(errors[0]);
            // gtest prints a failed check to stdout: it goes into the verdict too.
            ::dup2(errors[1], 1);
            ::dup2(errors[1], 2);
            ::close(errors[1]);
            RunBatch(report[1], first, last, caseSeconds, failedBefore, runCase);
        }
        ::close(report[1]);
        ::close(errors[1]);
        std::string reportBytes, errorText;
        Drain(report[0], errors[0], reportBytes, errorText);
        ::close(report[0]);
        ::close(errors[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string verdict = Verdict(Decode(reportBytes), status, errorText, caseSeconds);
        if (!verdict.empty()) return verdict;
    }
    return {};
}

}  // namespace orrisel::testing
