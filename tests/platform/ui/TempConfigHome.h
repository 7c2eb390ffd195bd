#pragma once
// A temporary folder that stands as the user's settings folder
// ($XDG_CONFIG_HOME) for the life of a test; removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace orrisel::ui::testing {

class TempConfigHome {
public:
    TempConfigHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orrisel-config-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_ = old != nullptr;
        old_ = old ? old : "";
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    ~TempConfigHome() {
        if (had_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempConfigHome(const TempConfigHome&) = delete;
    TempConfigHome& operator=(const TempConfigHome&) = delete;

    const std::string& Dir() const { return dir_; }

private:
    std::string dir_, old_;
    bool had_ = false;
};

}  // namespace orrisel::ui::testing
