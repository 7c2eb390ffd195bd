#pragma once
// Runs a peer program through the shell, with its output for failure messages.
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace orrisel::zip {

struct Outcome {
    int status = -1;
    std::string out;
};

inline Outcome Shell(const std::string& command) {
    Outcome r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace orrisel::zip
