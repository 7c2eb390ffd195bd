/*
 * Every mutating method edits lines_ first and then calls Changed, which either fires OnChange
 * right away or, while an update is open, only marks the notice as owed for EndUpdate.
 */
#include "platform/data/StringList.h"

namespace orrisel::data {

TStringList& TStringList::operator=(const TStringList& other) {
    if (&other != this) Assign(other.lines_);
    return *this;
}

// The limit is inclusive: Insert passes Count() so a line can go at the very end, while reads, Put
// and Delete pass Count() - 1.
void TStringList::CheckIndex(int index, int limit) const {
    if (index < 0 || index > limit) throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStringList::operator[](int index) const {
    CheckIndex(index, Count() - 1);
    return lines_[static_cast<std::size_t>(index)];
}

int TStringList::Add(const std::string& line) {
    lines_.push_back(line);
    Changed();
    return Count() - 1;
}

void TStringList::Insert(int index, const std::string& line) {
    CheckIndex(index, Count());
    lines_.insert(lines_.begin() + index, line);
    Changed();
}

void TStringList::Delete(int index) {
    CheckIndex(index, Count() - 1);
    lines_.erase(lines_.begin() + index);
    Changed();
}

void TStringList::Put(int index, const std::string& line) {
    CheckIndex(index, Count() - 1);
    lines_[static_cast<std::size_t>(index)] = line;
    Changed();
}

void TStringList::Clear() {
    // Clearing a list that is already empty sends no notice.
    if (lines_.empty()) return;
    lines_.clear();
    Changed();
}

// Notifies even when the new lines equal the old ones.
void TStringList::Assign(const std::vector<std::string>& lines) {
    lines_ = lines;
    Changed();
}

std::string TStringList::Text() const {
    std::string text;
    for (const std::string& line : lines_) text += line + '\n';
    return text;
}

void TStringList::SetText(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // A CR directly followed by LF counts as one break, so "a\r\n\nb" gives "a", "", "b"; a
        // final break adds no empty line, so SetText(Text()) keeps the lines.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    Assign(lines);
}

void TStringList::EndUpdate() {
    // An EndUpdate with no open BeginUpdate is ignored instead of driving the count below zero.
    if (updateCount_ > 0 && --updateCount_ == 0 && pending_) Changed();
}

void TStringList::Changed() {
    if (updateCount_ > 0) {
        pending_ = true;
        return;
    }
    pending_ = false;
    if (OnChange) OnChange(*this);
}

}  // namespace orrisel::data
