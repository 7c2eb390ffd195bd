#pragma once
// A TableProbe process (tests/tools) started on the engine's files, its
// output read line by line; killed when it goes out of scope.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace orrisel::engine {

class TProbe {
public:
    explicit TProbe(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string program = std::string(ORRISEL_BIN_DIR) + "/TableProbe";
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = ::fdopen(fds[0], "r");
    }
    ~TProbe() {
        Kill();
        if (out_) std::fclose(out_);
    }
    // The next line without its end; empty at the end of the output.
    std::string Line() {
        char line[128] = {};
        if (!out_ || !std::fgets(line, sizeof line, out_)) return {};
        return std::string(line, std::strcspn(line, "\n"));
    }
    int Wait() {
        if (pid_ <= 0) return -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        Wait();
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

}  // namespace orrisel::engine
