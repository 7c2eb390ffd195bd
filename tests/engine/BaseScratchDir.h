#pragma once
// A started engine and an empty directory of the test's own, both gone
// after the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/base/DbSession.h"

namespace orrisel::engine {

template <typename Base = ::testing::Test>
class EngineScratchTest : public Base {
protected:
    void SetUp() override {
        StartEngine();
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '-');  // parameterized names
        dir_ = std::filesystem::temp_directory_path() / ("orrisel-" + test + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        StopEngine();
        std::filesystem::remove_all(dir_);
    }
    std::string Name(const char* leaf) const { return (dir_ / leaf).string(); }

    std::filesystem::path dir_;
};

}  // namespace orrisel::engine
