#include "engine/dataset/QueryText.h"

#include <string_view>
#include <utility>

#include "engine/dataset/DbParams.h"

namespace orrisel::engine {

namespace {

// The first parameter before `limit` named exactly `name`; `limit` if none.
int FirstNamed(const TDbParams& params, const std::string& name, int limit) {
    for (int i = 0; i < limit; ++i)
        if (params[i].Name == name) return i;
    return limit;
}

}  // namespace

void TQueryText::Update(const data::TStringList& lines, TDbParams& params) {
    if (OnlyAdded(lines, params)) ScanAdded(lines, params);
    else ScanWhole(lines, params);
}

void TQueryText::SetPlain(std::string text) {
    scan_ = TParamNameScan{};
    scan_.text = std::move(text);
    source_.clear();
    lines_ = 0;
    scanned_ = false;
}

// The lines scanned before still lead the list, the scan ended outside a
// quote, and the parameters are still those it named.
bool TQueryText::OnlyAdded(const data::TStringList& lines, const TDbParams& params) const {
    if (!scanned_ || scan_.quoted || lines.Count() < lines_) return false;
    if (params.Count() != static_cast<int>(scan_.names.size())) return false;
    for (int i = 0; i < params.Count(); ++i)
        if (params[i].Name != scan_.names[static_cast<std::size_t>(i)]) return false;
    std::string_view rest = source_;
    for (int i = 0; i < lines_; ++i) {
        const std::string& line = lines[i];
        if (rest.size() <= line.size() || rest.compare(0, line.size(), line) != 0 || rest[line.size()] != '\n')
            return false;
        rest.remove_prefix(line.size() + 1);
    }
    return true;
}

void TQueryText::ScanAdded(const data::TStringList& lines, TDbParams& params) {
    const int before = params.Count();
    // A whole scan gives every later use of a name the first one's whole
    // parameter: a value given to a later one since is not kept.
    for (int i = 1; i < before; ++i) {
        const int first = FirstNamed(params, params[i].Name, i);
        if (first < i) params[i] = params[first];
    }
    const std::size_t start = source_.size();
    std::size_t added = 0;
    for (int i = lines_; i < lines.Count(); ++i) added += lines[i].size() + 1;
    MakeTextRoom(source_, added);
    for (int i = lines_; i < lines.Count(); ++i) {
        source_ += lines[i];
        source_ += '\n';
    }
    lines_ = lines.Count();
    // The added lines are one piece of the whole text: a quote one of them
    // leaves open runs on into the next, as the whole scan reads it.
    scan_.Scan(std::string_view(source_).substr(start));
    params.Reserve(static_cast<int>(scan_.names.size()));
    for (std::size_t i = static_cast<std::size_t>(before); i < scan_.names.size(); ++i) {
        const std::string& name = scan_.names[i];
        TDbParam& added = params.CreateParam(data::ftUnknown, name, data::ptUnknown);
        const int first = FirstNamed(params, name, before);
        if (first < before) added = params[first];
    }
}

void TQueryText::ScanWhole(const data::TStringList& lines, TDbParams& params) {
    scan_ = TParamNameScan{};
    source_ = lines.Text();
    lines_ = lines.Count();
    scan_.Scan(source_);
    TDbParams list;
    for (const std::string& name : scan_.names) list.CreateParam(data::ftUnknown, name, data::ptUnknown);
    list.AssignValues(params);
    params = std::move(list);
    scanned_ = true;
}

}  // namespace orrisel::engine
