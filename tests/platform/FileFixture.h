#pragma once
// A fresh directory per test under the temporary directory, removed after.
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "platform/os/TempNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace orrisel::os::testing {

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = TempDirectory() + "orrisel-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Names are CP949 as the program gives them; Disk() is the system's spelling.
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string Disk(const std::string& name) const { return SystemPath(Path(name)); }

    void WriteText(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(Disk(name)).parent_path());
        std::ofstream(Disk(name), std::ios::binary) << text;
    }
    std::string ReadText(const std::string& name) const {
        std::ifstream in(Disk(name), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    bool OnDisk(const std::string& name) const { return std::filesystem::exists(Disk(name)); }

    // The kind of the EOSError the action raises.
    static OsErrorKind KindOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const EOSError& e) {
            return e.Kind();
        }
        ADD_FAILURE() << "no error";
        return OsErrorKind::Other;
    }

    std::string dir_;
};

}  // namespace orrisel::os::testing
