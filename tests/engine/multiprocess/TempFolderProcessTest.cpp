#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os/TempNames.h"

namespace orrisel::engine {
namespace {

// Without a private directory a process's temporary tables go to a folder
// of its own under the temporary directory, never the current folder, and
// the folder goes when the process ends.
TEST(TempFolderProcessTest, TemporaryTablesOfAProcessGoWithIt) {
    const std::string program = std::string(ORRISEL_BIN_DIR) + "/TempTableProbe";
    FILE* out = ::popen(program.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    const int status = ::pclose(out);
    ASSERT_TRUE(read);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
    const std::string name(line, std::strcspn(line, "\n"));
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    EXPECT_EQ(name.rfind(os::TempDirectory() + "orrisel-", 0), 0u) << name;
    EXPECT_NE(folder, std::filesystem::current_path());
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

}  // namespace
}  // namespace orrisel::engine
