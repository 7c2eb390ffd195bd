#pragma once
// The text a query hands to the engine and its parameters, kept up to date
// as the query's SQL lines change.
//
// Promise: after each change of the lines, Text() and the parameters are
// exactly what a scan of the whole text would leave: every name a parameter
// in the order met, each taking the whole of the first parameter that stood
// before the change under exactly its name (type, value, bound), or a new
// one of unknown type. The ledger builds its statements line by line, so a
// change that only adds lines after those scanned before scans just the
// added lines; any other change (or parameters renamed, added or removed
// since by the caller, or a quote left open) scans the whole text again.
#include <string>
#include <vector>

#include "engine/dataset/QueryParamNames.h"
#include "platform/data/StringList.h"

namespace orrisel::engine {

class TDbParams;

class TQueryText {
public:
    // After a change of `lines`: the text with markers and `params` rebuilt.
    void Update(const data::TStringList& lines, TDbParams& params);
    // A text used as it is (markers already "?", parameters left alone);
    // the next Update scans the whole text.
    void SetPlain(std::string text);

    const std::string& Text() const { return scan_.text; }

private:
    bool OnlyAdded(const data::TStringList& lines, const TDbParams& params) const;
    void ScanAdded(const data::TStringList& lines, TDbParams& params);
    void ScanWhole(const data::TStringList& lines, TDbParams& params);

    TParamNameScan scan_;
    std::string source_;  // the lines scanned, each ended by a line feed
    int lines_ = 0;       // how many
    // scan_ and source_ describe the lines as the last change left them
    // (a new query's are none, and so are its parameters).
    bool scanned_ = true;
};

}  // namespace orrisel::engine
