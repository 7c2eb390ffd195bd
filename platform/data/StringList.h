#pragma once
// A list of text lines with a change notice, as components keep their
// multi-line properties (a query's SQL). Every change that completes
// (outside BeginUpdate/EndUpdate) calls OnChange once.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/Exception.h"

namespace orrisel::data {

class EStringListError : public Exception {
public:
    using Exception::Exception;
};

class TStringList {
public:
    TStringList() = default;
    TStringList(const TStringList& other) : lines_(other.lines_) {}
    // Takes the lines, not the handler.
    TStringList& operator=(const TStringList& other);

    int Count() const { return static_cast<int>(lines_.size()); }
    // "List index out of bounds (%d)" outside the lines.
    const std::string& operator[](int index) const;
    const std::vector<std::string>& Lines() const { return lines_; }

    int Add(const std::string& line);
    void Insert(int index, const std::string& line);
    void Delete(int index);
    void Put(int index, const std::string& line);
    void Clear();
    void Assign(const std::vector<std::string>& lines);

    // The lines, each ended by a line feed.
    std::string Text() const;
    // Splits at CR LF, LF or CR; a last line without an end counts.
    void SetText(std::string_view text);

    // Changes between these notify once, at the outermost EndUpdate.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();

    std::function<void(TStringList&)> OnChange;

private:
    void Changed();
    void CheckIndex(int index, int limit) const;

    std::vector<std::string> lines_;
    int updateCount_ = 0;
    bool pending_ = false;
};

}  // namespace orrisel::data
