#pragma once
// The names of a table's three files share everything but the extension.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orrisel::engine {

// The name with blanks trimmed and its extension replaced by `extension`
// (".DAT", ".IDX", ".BLB") unless it already has it in any letter case.
std::string ForceFileExtension(std::string_view name, std::string_view extension);
// The same name spelt over what `into` held (`name` must not lie in it): a
// name made again at every open of a table reuses the room the last left.
void ForceFileExtensionInto(std::string& into, std::string_view name, std::string_view extension);
// Whether ForceFileExtension(name, extension) spells `spelt`, told without
// making it.
bool SpeltWithExtension(std::string_view spelt, std::string_view name, std::string_view extension);

// Whether a file of exactly this spelling exists: one stat, no search of
// the folder for another letter case.
bool FileExistsAsSpelt(const std::string& name);

// The `extension` file of a table whose data file was found as `diskName`:
// the data file's spelling with that extension when such a file exists
// (one stat), else `askedName` with it, to be found as any name is.
std::string SiblingFileName(const std::string& diskName, const std::string& askedName, std::string_view extension);

// The disk spelling of names that resolved to another letter case, kept so
// a name asked for again costs one stat instead of a folder search. A kept
// spelling that no longer names a file (renamed or deleted meanwhile, by
// this process or another) is dropped and the name resolved afresh.
// Safe to share between threads.
class TFileNameCache {
public:
    // The name spelt as on disk, as os::ResolvePath gives it.
    std::string Resolve(const std::string& name);
    // The spelling kept for `name`, unchecked (empty when none): for a caller
    // whose open tells whether it still names the file. Resolve then drops it.
    std::string Kept(const std::string& name);
    // Whether `spelling` is the one kept for `name`, or `name` itself when
    // none is kept: Kept's answer compared where it lies, without a copy
    // (every reopen of a kept file asks).
    bool NamesAs(const std::string& name, const std::string& spelling);

private:
    static constexpr std::size_t MaxNames = 256;  // a ledger opens a handful
    std::mutex mutex_;
    std::unordered_map<std::string, std::string> spellings_;
};

}  // namespace orrisel::engine
