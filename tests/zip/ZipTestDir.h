#pragma once
// A fresh directory per test (the platform tests' fixture). The zip tests
// name files as they are on disk (UTF-8), so their helpers take raw paths.
#include "platform/FileFixture.h"

namespace orrisel::zip::testing {

class ZipTestDir : public os::testing::TempDirTest {
protected:
    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
};

}  // namespace orrisel::zip::testing
