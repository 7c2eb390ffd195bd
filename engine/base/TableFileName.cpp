#include "engine/base/TableFileName.h"

#include <algorithm>
#include <cctype>

#include "engine/base/BaseRoutines.h"
#include "platform/os/FileSystem.h"

namespace orrisel::engine {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// How much of the trimmed name stays before the forced extension: all of
// it when it has the extension already, in any letter case.
struct TForcedName {
    std::string_view kept;
    bool extended;  // the extension follows `kept`
};

TForcedName SplitForExtension(std::string_view name, std::string_view extension) {
    const std::string_view trimmed = TrimmedChar(name, ' ');
    const std::string_view stem = trimmed.substr(0, FileExtensionStart(trimmed));
    if (EqualsIgnoringCase(trimmed.substr(stem.size()), extension)) return {trimmed, false};
    return {stem, true};
}

}  // namespace

// Every open and create names its files through here: the name is cut
// where it stands and copied once.
std::string ForceFileExtension(std::string_view name, std::string_view extension) {
    std::string forced;
    ForceFileExtensionInto(forced, name, extension);
    return forced;
}

void ForceFileExtensionInto(std::string& into, std::string_view name, std::string_view extension) {
    const TForcedName forced = SplitForExtension(name, extension);
    const std::string_view added = forced.extended ? extension : std::string_view();
    // One allocation at most, none when the room is there.
    into.reserve(forced.kept.size() + added.size());
    into.assign(forced.kept).append(added);
}

bool SpeltWithExtension(std::string_view spelt, std::string_view name, std::string_view extension) {
    const TForcedName forced = SplitForExtension(name, extension);
    if (!forced.extended) return spelt == forced.kept;
    return spelt.size() == forced.kept.size() + extension.size() && spelt.starts_with(forced.kept) &&
           spelt.ends_with(extension);
}

bool FileExistsAsSpelt(const std::string& name) {
    // Every open of a table asks for its journal: a plain stat, without a
    // path object parsed into its components first.
    return os::FileExistsAsSpelt(name);
}

std::string SiblingFileName(const std::string& diskName, const std::string& askedName, std::string_view extension) {
    std::string derived = ForceFileExtension(diskName, extension);
    return FileExistsAsSpelt(derived) ? derived : ForceFileExtension(askedName, extension);
}

std::string TFileNameCache::Kept(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto kept = spellings_.find(name);
    return kept != spellings_.end() ? kept->second : std::string();
}

bool TFileNameCache::NamesAs(const std::string& name, const std::string& spelling) {
    std::lock_guard lock(mutex_);
    const auto kept = spellings_.find(name);
    return spelling == (kept != spellings_.end() && !kept->second.empty() ? kept->second : name);
}

std::string TFileNameCache::Resolve(const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        const auto kept = spellings_.find(name);
        if (kept != spellings_.end()) {
            if (FileExistsAsSpelt(kept->second)) return kept->second;
            spellings_.erase(kept);
        }
    }
    std::string resolved = os::ResolvePath(name);
    // A name spelt as on disk already resolves with one stat.
    if (resolved == os::NormalizeSeparators(name) || !FileExistsAsSpelt(resolved)) return resolved;
    std::lock_guard lock(mutex_);
    if (spellings_.size() >= MaxNames) spellings_.clear();
    spellings_.insert_or_assign(name, resolved);
    return resolved;
}

}  // namespace orrisel::engine
