/*
 * Extracts entries from an archive. It reads the central directory, or rebuilds it by scanning, or
 * joins a multi-part set into one stream, and keeps the entries in entries_ with an optional
 * sorted view_. UnZip calls ReadZip and then UnZipFiles, and closes the archive afterwards unless
 * KeepZipOpen is set. For each selected entry, ExtractInto checks the name, creates the folders,
 * decodes into a temporary file in the target folder, checks size and CRC-32, and renames the file
 * over the target. Failures of a single entry are recorded through Skip; user cancels and other
 * errors leave through the caller. The callbacks can rename or skip an entry, supply passwords and
 * decide overwrites.
 */
#include "zip/Unzipper.h"

#include "platform/os/Cp949Map.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "platform/os/TempNames.h"
#include "zip/BufferStream.h"
#include "zip/Decompress.h"
#include "zip/EntryStreams.h"
#include "zip/FileUtils.h"
#include "zip/MessageService.h"
#include "zip/MultiPartStream.h"
#include "zip/SafePath.h"
#include "zip/Wildcard.h"
#include "zip/ZipDirectory.h"
#include "zip/ZipErrors.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace orrisel::zip {

namespace {

constexpr int ScanStartOfSelfExtractor = 14000;

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
    // Only the text side is lowercased, so `tail` must be passed in lowercase.
    return text.size() >= tail.size() && os::AsciiLowerCase(text.substr(text.size() - tail.size())) == tail;
}

std::string MethodText(std::uint16_t method) { return "unsupported compression method " + std::to_string(method); }

// The permission bits a file gets: the stored Unix mode when the entry was
// made on Unix (never set-id or sticky bits), read-only when the DOS
// attribute says so; never more than the fresh file already allows, but
// execute where reading is allowed.
void ApplyAttributes(const std::string& path, const TZipHeaderInfo& entry) {
    const std::string system = os::SystemPath(path);
    struct stat st {};
    if (stat(system.c_str(), &st) != 0) return;
    const mode_t created = st.st_mode & 0777;
    // Example: a fresh file with 0644 gives allowed 0755, so a stored 0777 becomes 0755. A stored
    // mode of 0 keeps 0644.
    const mode_t allowed = created | ((created & 0444) >> 2);
    mode_t mode = created;
    const mode_t unixMode = (entry.externalAttributes >> 16) & 0777;
    if ((entry.versionMadeBy >> 8) == 3 && unixMode != 0) mode = unixMode & allowed;
    if (entry.externalAttributes & 0x01) mode &= ~mode_t{0222};
    chmod(system.c_str(), mode);
}

void RemoveQuietly(const std::string& path) {
    // Errors during cleanup are swallowed, so they cannot replace the error that led to the
    // cleanup.
    try {
        os::DeleteFile(path);
    } catch (const Exception&) {
    }
}

}  // namespace

struct TUnzipper::EntryRun {
    int index = 0;
    TZipHeaderInfo entry;
    std::string directory;  // of the target, ending in a separator
    std::string target;
    std::uint64_t dataOffset = 0;
    // Set only by CheckEncryption once a password passes the header check; TEntryInput uses it to
    // decrypt.
    std::optional<TZipKeys> keys;
    std::uint32_t calcCrc = 0;
    // calcCrc and written are filled in by Decode and reported when the data does not check.
    std::uint64_t written = 0;
};

TUnzipper::TUnzipper()
    : entries_(std::make_unique<TSortedZip>(TDuplicates::Error)) {}

TUnzipper::~TUnzipper() = default;

void TUnzipper::SetZipName(const std::string& value) {
    // The same name in other letter case keeps the directory that was already read and only
    // updates the spelling.
    if (os::AsciiLowerCase(value) == os::AsciiLowerCase(zipName_)) {
        zipName_ = value;
        return;
    }
    std::string name = value;
    if (name.ends_with('?')) {
        // "dir\?" asks the user, starting in that folder when it exists.
        const std::size_t cut = name.find_last_of("\\/");
        const std::string folder = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
        const auto chosen = ZipChooseFileToOpen(
            "Open a Zip File", "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files (*.*)|*.*",
            !folder.empty() && os::DirectoryExists(folder) ? folder : os::CurrentDirectory());
        if (!chosen) throw EUserCanceled("User canceled setting zip file name.");
        name = *chosen;
    }
    zipName_ = name;
    // A new name drops the entries, the open stream and the stamp, so the next ReadZip reads the
    // new file from scratch.
    DropDirectory();
    archive_.reset();
    fileStamp_ = {};
}

void TUnzipper::SetDestDir(const std::string& dir) {
    if (dir == "?") {
        const auto chosen =
            ZipChooseDirectory(!destDir_.empty() && os::DirectoryExists(destDir_) ? destDir_ : os::CurrentDirectory());
        if (!chosen) throw EUserCanceled("User canceled Set Desination Directory");
        destDir_ = *chosen;
    } else {
        destDir_ = dir;
    }
    // Only one trailing separator is removed, and "/" or "\" alone is kept as the root.
    if (destDir_.size() > 1 && (destDir_.back() == '\\' || destDir_.back() == '/')) destDir_.pop_back();
}

void TUnzipper::SetRootDir(const std::string& dir) {
    rootDir_ = dir;
    SlashToBackslash(rootDir_);
    // The trailing '\' makes the prefix test in TargetDirectoryParts match whole folder names:
    // "a\" does not match "ab\x\".
    if (!rootDir_.empty() && rootDir_.back() != '\\') rootDir_ += '\\';
}

TStream& TUnzipper::Archive() {
    if (archive_) return *archive_;
    // The stream is opened lazily. A non-empty partNames_ means the parts are read as one stream.
    if (partNames_.empty()) archive_ = std::make_unique<TLFNFileStream>(zipName_, TFileMode::OpenRead);
    else archive_ = std::make_unique<TMultiPartStream>(partNames_);
    return *archive_;
}

void TUnzipper::CheckCancel() {
    if (DoProcessMessages) ZipProcessMessages();
    if (cancel_) {
        // The flag is cleared before throwing, so the next operation does not abort at once.
        cancel_ = false;
        throw EUserCanceled("User Aborted Operation");
    }
}

int TUnzipper::UnZip() {
    cancel_ = false;
    report_ = {};
    int extracted = 0;
    try {
        ReadZip();
        extracted = UnZipFiles();
    } catch (...) {
        CloseZip();
        cancel_ = false;
        throw;
    }
    CloseZip();
    cancel_ = false;
    return extracted;
}

void TUnzipper::ReadZip() {
    Archive();
    // Archive() opens the file first, so a missing file fails here. The directory is read again
    // only when nothing is held or the file's time, size or inode has changed.
    if (entries_->Count() == 0 || StampOf(zipName_) != fileStamp_) ReadZipDirectory();
}

TUnzipper::FileStamp TUnzipper::StampOf(const std::string& name) {
    struct stat st {};
    // A file that cannot be examined gives the empty stamp.
    if (stat(os::SystemPath(os::ResolvePath(name)).c_str(), &st) != 0) return {};
    return {static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<std::int64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino)};
}

void TUnzipper::CloseZip() {
    if (!KeepZipOpen) archive_.reset();
}

void TUnzipper::DropDirectory() {
    // view_ holds pointers into entries_ without owning them, so it is dropped before entries_ is
    // replaced.
    view_.reset();
    entries_ = std::make_unique<TSortedZip>(TDuplicates::Error);
    endCentral_.Clear();
    bounds_ = TEntryBounds();
    partNames_.clear();
}

void TUnzipper::ClearZip() {
    archive_.reset();
    DropDirectory();
    fileStamp_ = {};
    numberOfParts_ = 1;
    MultiMode = TMultiMode::mmNone;
    zipName_.clear();
}

void TUnzipper::RebuildOrFail() {
    entries_ = std::make_unique<TSortedZip>(TDuplicates::Error);
    // For an .exe name, the scan for local headers starts 14000 bytes in.
    const std::int64_t start = EndsWithNoCase(zipName_, ".exe") ? ScanStartOfSelfExtractor : 0;
    bool found = false;
    try {
        // A bad-file error raised during the scan counts the same as finding nothing.
        found = RebuildByScanning(Archive(), start, endCentral_, *entries_, [this] { CheckCancel(); });
    } catch (const EBadZipFile&) {
    }
    if (!found) {
        // ClearZip also empties zipName_, so the handler in ReadZipDirectory does not clear a
        // second time.
        ClearZip();
        throw EBadZipFile("no local header found");
    }
}

void TUnzipper::ReadZipDirectory() {
    fileStamp_ = StampOf(zipName_);
    if (!partNames_.empty()) archive_.reset();  // the set may be a single file now
    DropDirectory();
    TStream& archive = Archive();
    try {
        if (!endCentral_.FindEndCentral(archive)) {
            // With no end record, the handler may change the mode. Assuming a multi-part set gives
            // up; any other mode scans for local headers.
            TIncompleteZipMode mode = IncompleteZipMode;
            if (OnInCompleteZip) OnInCompleteZip(*this, mode);
            if (mode == TIncompleteZipMode::izAssumeMulti) {
                ClearZip();
                throw EIncompleteZip("Incomplete Zip File");
            }
            RebuildOrFail();
        } else if (endCentral_.thisDisk > 0 || endCentral_.centralStartDisk > 0) {
            ReadPartsDirectory();
        } else if (endCentral_.totalEntries > 0 && !CentralDirectoryPresent(archive, endCentral_)) {
            RebuildOrFail();
        } else {
            ReadCentralDirectory(archive, endCentral_, *entries_);
        }
    } catch (const EBadZipFile&) {
        if (!zipName_.empty()) ClearZip();
        throw;
    }
    bounds_ = TEntryBounds(*entries_, endCentral_.centralOffset);
    // After a multi-part read, thisDisk is the one the joined stream confirmed, so it still counts
    // the parts.
    numberOfParts_ = endCentral_.thisDisk + 1;
    RebuildView();
}

// Parts 1 to n - 1 are named by OnGetNextDisk (or the block part naming);
// the archive itself is the last. A missing part is an error at once:
// asking again could never end.
void TUnzipper::OpenParts() {
    // Example: thisDisk 2 asks for parts 1 and 2, and the archive itself becomes the third name.
    const int count = endCentral_.thisDisk + 1;
    std::vector<std::string> names;
    for (int n = 1; n < count; ++n) {
        std::string name = zipName_;
        if (OnGetNextDisk) OnGetNextDisk(*this, n, name);
        else name = PartFileName(zipName_, n);
        if (name.empty()) throw EUserCanceled("User canceled loading new disk.");
        if (!DoesFileExist(name))
            throw EIncompleteZip("Part " + std::to_string(n) + " of the multi-part archive is missing: " + name);
        names.push_back(name);
    }
    names.push_back(zipName_);
    archive_.reset();
    // partNames_ is set only after every part was found, so a missing part leaves the earlier set
    // in place.
    partNames_ = names;
    MultiMode = TMultiMode::mmBlocks;
}

// The parts are read as one stream: offsets within a part become offsets in
// the whole, and every entry then counts as being on part 0.
void TUnzipper::ReadPartsDirectory() {
    OpenParts();
    auto& parts = static_cast<TMultiPartStream&>(Archive());
    const std::uint16_t lastDisk = endCentral_.thisDisk;
    // The end record must show up again in the joined stream with the same disk number, and its
    // central directory must start on a part that exists.
    if (!endCentral_.FindEndCentral(parts) || endCentral_.thisDisk != lastDisk ||
        endCentral_.centralStartDisk >= parts.PartCount())
        throw EBadZipFile("the parts do not form one archive");
    const auto whole = [&](std::uint16_t disk, std::uint32_t offset) {
        if (disk >= parts.PartCount()) throw EBadZipFile("an entry names a missing part");
        // Example: a part starting at 1000 in the whole and an offset of 20 within it give 1020,
        // which must fit in 32 bits.
        const std::int64_t position = parts.PartStart(disk) + offset;
        if (position > 0xFFFFFFFF) throw EBadZipFile("parts larger than 4 GiB in all");
        return static_cast<std::uint32_t>(position);
    };
    endCentral_.centralOffset = whole(endCentral_.centralStartDisk, endCentral_.centralOffset);
    if (endCentral_.totalEntries > 0 && !CentralDirectoryPresent(parts, endCentral_)) return RebuildOrFail();
    ReadCentralDirectory(parts, endCentral_, *entries_);
    for (int i = 0; i < entries_->Count(); ++i) {
        TZipHeaderInfo& entry = *entries_->Entry(i);
        entry.localHeaderOffset = whole(entry.diskNumberStart, entry.localHeaderOffset);
        entry.diskNumberStart = 0;
    }
}

void TUnzipper::RebuildView() {
    if (sortMode_ == TZipSortMode::ByNone) {
        view_.reset();
        return;
    }
    // The view accepts duplicates because different entries can have equal sort keys. entries_
    // keeps archive order and owns the entries.
    view_ = std::make_unique<TSortedZip>(TDuplicates::Accept, sortMode_);
    view_->OwnsObjects = false;
    for (int i = 0; i < entries_->Count(); ++i) view_->Add(entries_->Entry(i));
}

void TUnzipper::Sort(TZipSortMode mode) {
    sortMode_ = mode;
    RebuildView();
}

// Indexes refer to the sorted view when there is one, so an index can point to another entry after
// Sort.
int TUnzipper::Count() const { return (view_ ? *view_ : *entries_).Count(); }

const TZipHeaderInfo& TUnzipper::Entry(int index) const { return *(view_ ? *view_ : *entries_).Entry(index); }

std::string TUnzipper::FileName(int index) const { return Entry(index).FileName(); }

TDateTime TUnzipper::GetDateTime(int index) const { return DosDateTimeToDateTime(Entry(index).dosDateTime); }

std::string TUnzipper::GetFileComment(int index) {
    // Comments are loaded on first request and cached in the entry itself, so the const entry is
    // written through a cast.
    auto& entry = const_cast<TZipHeaderInfo&>(Entry(index));
    if (!entry.comment) {
        std::string text;
        if (entry.HasComment()) {
            TStream& archive = Archive();
            archive.SetPosition(entry.centralRecordOffset);
            TZipHeaderInfo record;
            if (!record.ReadCentral(archive)) throw EBadZipFile("central record of the comment is damaged");
            // The comment is read from the fileCommentLength bytes just before the point where
            // ReadCentral stops.
            archive.Seek(-static_cast<std::int64_t>(record.fileCommentLength), TSeekOrigin::Current);
            text.resize(record.fileCommentLength);
            archive.ReadBuffer(text.data(), text.size());
        }
        entry.comment = text;
    }
    return *entry.comment;
}

std::string TUnzipper::GetZipComment() {
    if (!endCentral_.comment) {
        // A comment length of 0 caches "" without touching the archive.
        std::string text(endCentral_.commentLength, '\0');
        if (!text.empty()) {
            Archive().SetPosition(endCentral_.commentOffset);
            Archive().ReadBuffer(text.data(), text.size());
        }
        endCentral_.comment = text;
    }
    return *endCentral_.comment;
}

void TUnzipper::SetFileComment(int index, const std::string& comment) {
    if (GetFileComment(index) == comment) return;
    const_cast<TZipHeaderInfo&>(Entry(index)).SetComment(comment);
    // The flag is set only when the text really changed, because the comparison above returns
    // early otherwise.
    endCentral_.commentChanged = true;
}

void TUnzipper::SetZipComment(const std::string& comment) {
    if (GetZipComment() == comment) return;
    endCentral_.SetComment(comment);
    endCentral_.commentChanged = true;
}

bool TUnzipper::IsSelected(const TZipHeaderInfo& entry) const {
    // A directory entry, which has an empty file name, is selected only with RecreateDirs. File
    // patterns are matched against the whole stored name.
    if (entry.FileName().empty() && !RecreateDirs) return false;
    if (DoAll) return true;
    for (std::string pattern : FilesList) {
        SlashToBackslash(pattern);
        if (IsMatch(pattern, entry.FullName())) return true;
    }
    return false;
}

int TUnzipper::UnZipFiles() {
    report_ = {};
    totalBytes_ = doneBytes_ = 0;
    // The first pass marks and totals the selected entries, so the total percentage has a base
    // before any bytes are written.
    for (int i = 0; i < Count(); ++i) {
        auto& entry = const_cast<TZipHeaderInfo&>(Entry(i));
        entry.selected = IsSelected(entry);
        if (!entry.selected) continue;
        ++report_.selected;
        totalBytes_ += entry.uncompressedSize;
    }
    bool stopNow = false;
    // The handler can set stopNow, and then nothing is extracted.
    if (OnStartUnZipInfo) OnStartUnZipInfo(*this, report_.selected, totalBytes_, stopNow);
    try {
        for (int i = 0; !stopNow && i < Count(); ++i) {
            if (Entry(i).selected) ExtractEntry(i);
        }
    } catch (...) {
        // The completion handler runs on the error path as well, before the error goes on.
        if (OnUnZipComplete) OnUnZipComplete(*this, report_.extracted);
        throw;
    }
    if (OnUnZipComplete) OnUnZipComplete(*this, report_.extracted);
    return report_.extracted;
}

void TUnzipper::Skip(EntryRun& run, TSkipReason reason, const std::string& fName, const std::string& message) {
    // The skipped size leaves the total, so the total percentage can still reach 100.
    totalBytes_ -= run.entry.uncompressedSize;
    report_.failures.push_back({run.index, run.entry.FullName(), reason, message});
    // A skip the handler chose itself is not reported back to it.
    if (reason != TSkipReason::SkippedByHandler && OnSkippingFile) OnSkippingFile(*this, reason, fName, run.index);
}

std::string TUnzipper::TargetDirectoryParts(const TZipHeaderInfo& entry) const {
    if (!RecreateDirs) return {};
    std::string directory = entry.Directory();
    // The root is matched with ASCII case ignored. Without RecreateDirs every file lands directly
    // in destDir_.
    if (!rootDir_.empty() && os::AsciiLowerCase(directory).starts_with(os::AsciiLowerCase(rootDir_)))
        directory.erase(0, rootDir_.size());
    return directory;
}

void TUnzipper::ExtractEntry(int index) {
    EntryRun run;
    run.index = index;
    // A copy of the entry, so the view can change during handler callbacks without touching this
    // run.
    run.entry = Entry(index);
    // Whatever the file system refuses fails this entry, not the run.
    try {
        ExtractInto(run);
    } catch (const os::EOSError& e) {
        // The target is named when one was chosen; otherwise the stored name is.
        Skip(run, TSkipReason::CannotCreate, run.target.empty() ? run.entry.FullName() : run.target, e.Message());
    }
}

void TUnzipper::ExtractInto(EntryRun& run) {
    const int index = run.index;
    const TZipHeaderInfo& entry = run.entry;
    const std::string stored = entry.FullName();
    if (!entry.nameHeldExactly)
        return Skip(run, TSkipReason::UnsafeName, stored, "name holds characters the system cannot store");
    // Both name checks come before any handler call or folder creation.
    if (const auto why = UnsafeNameReason(stored)) return Skip(run, TSkipReason::UnsafeName, stored, *why);

    const std::vector<std::string> parts = NameParts(TargetDirectoryParts(entry));
    std::string shownDirectory = destDir_.empty() ? std::string() : destDir_ + "\\";
    for (const std::string& part : parts) shownDirectory += part + "\\";
    // Example: destDir_ "out", parts {"a","b"} and file "c.txt" give "out\a\b\c.txt".
    std::string fName = shownDirectory + entry.FileName();
    if (entry.FileName().empty()) {
        bool skip = false;
        if (OnStartUnZip) OnStartUnZip(*this, index, fName, skip);
        if (skip) return Skip(run, TSkipReason::SkippedByHandler, fName, "skipped by the caller");
        // The folders are made only below destDir_, and only as real directories, as a directory
        // entry has no data.
        if (!MakeDirectoriesUnder(destDir_, parts, run.directory))
            return Skip(run, TSkipReason::CannotCreate, fName, "cannot create the folder");
        ++report_.extracted;
        if (OnEndUnZip) OnEndUnZip(*this, index, run.directory);
        return;
    }
    // Refused before anything on disk is touched.
    if (!IsSupportedMethod(entry.method)) {
        ZipMessageBox("Unknown Compression Method", "Zip Error", TMessageButtons::Ok);
        return Skip(run, TSkipReason::UnsupportedMethod, stored, MethodText(entry.method));
    }
    // data.offset is the start of the entry's data, including any encryption header.
    const TEntryData data = LocateEntryData(Archive(), entry, bounds_);
    if (data.problem) return Skip(run, TSkipReason::Damaged, stored, *data.problem);
    run.dataOffset = data.offset;

    bool skip = false;
    const std::string offered = fName;
    if (OnStartUnZip) OnStartUnZip(*this, index, fName, skip);
    if (skip) return Skip(run, TSkipReason::SkippedByHandler, fName, "skipped by the caller");
    // An unchanged name keeps the link-checked folder creation; a name the handler changed is
    // created with ForceDirectoryTree instead.
    if (fName == offered) {
        if (!MakeDirectoriesUnder(destDir_, parts, run.directory))
            return Skip(run, TSkipReason::CannotCreate, fName, "cannot create the folder");
        run.target = os::ResolvePath(run.directory + entry.FileName());
    } else {
        // The caller chose the place itself.
        const std::size_t cut = fName.find_last_of("\\/");
        run.directory = cut == std::string::npos ? "./" : fName.substr(0, cut + 1);
        if (!ForceDirectoryTree(run.directory))
            return Skip(run, TSkipReason::CannotCreate, fName, "cannot create the folder");
        run.target = os::ResolvePath(fName);
    }
    // The password is checked before the existing file is considered, so a wrong password never
    // deletes or prompts for anything.
    if (entry.IsEncrypted() && !CheckEncryption(run)) return;
    if (!MayOverwrite(run)) return;

    for (;;) {
        std::string temp;
        bool sound = false;
        try {
            // The temporary file sits in the target's own folder, so the rename stays within one
            // file system and replaces the target in one step.
            os::UniqueFile unique = os::CreateUniqueFile(run.directory, ".unzip-", ".tmp");
            temp = unique.path;
            // Decode opens the temporary file again by its name.
            unique.file.Close();
            sound = Decode(run, temp);
            if (sound) FinishFile(run, temp);
        } catch (const EUserCanceled&) {
            if (!temp.empty()) RemoveQuietly(temp);
            throw;
        } catch (const os::EOSError& e) {
            if (!temp.empty()) RemoveQuietly(temp);
            return Skip(run, TSkipReason::CannotCreate, run.target, e.Message());
        } catch (const Exception& e) {
            RemoveQuietly(temp);
            return Skip(run, TSkipReason::Damaged, stored, e.Message());
        }
        if (sound) {
            ++report_.extracted;
            if (OnEndUnZip) OnEndUnZip(*this, index, run.target);
            return;
        }
        RemoveQuietly(temp);
        // Unencrypted data that fails the check cannot improve on a retry, so only the CRC handler
        // runs.
        if (!entry.IsEncrypted()) {
            if (OnBadCRC) OnBadCRC(*this, run.calcCrc, entry.crc32, index);
            return Skip(run, TSkipReason::Damaged, stored,
                        run.written != entry.uncompressedSize ? "size does not match" : "CRC-32 does not match");
        }
        std::string newPassword = Password;
        if (OnBadPassword) OnBadPassword(*this, index, newPassword);
        // A handler that returns the same password ends the retries; a new one is tried against
        // the header and then the whole entry is decoded again.
        if (newPassword == Password)
            return Skip(run, TSkipReason::BadPassword, stored, "wrong password (the data does not check)");
        Password = newPassword;
        if (!CheckEncryption(run)) return;
    }
}

bool TUnzipper::CheckEncryption(EntryRun& run) {
    std::uint8_t header[EncryptionHeaderSize];
    Archive().SetPosition(run.dataOffset);
    Archive().ReadBuffer(header, sizeof header);
    // The check byte comes from the flags, the raw DOS time and the CRC-32, and CheckPassword
    // compares the decrypted header against it.
    const std::uint8_t check = PasswordCheckByte(run.entry.flags, run.entry.rawDosDateTime, run.entry.crc32);
    for (;;) {
        TZipKeys keys;
        if (CheckPassword(header, Password, check, keys)) {
            run.keys = keys;
            return true;
        }
        std::string newPassword = Password;
        if (OnBadPassword) OnBadPassword(*this, run.index, newPassword);
        // An unchanged password from the handler ends the loop, as it would fail the same way
        // again.
        if (newPassword == Password) {
            Skip(run, TSkipReason::BadPassword, run.entry.FullName(), "wrong password");
            return false;
        }
        Password = newPassword;
    }
}

bool TUnzipper::MayOverwrite(EntryRun& run) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at the target counts as an existing file. A
    // missing target needs no decision.
    if (lstat(os::SystemPath(run.target).c_str(), &st) != 0) return true;
    if (S_ISDIR(st.st_mode)) {
        Skip(run, TSkipReason::CannotCreate, run.target, "a folder has that name");
        return false;
    }
    bool overwrite = false;
    switch (OverwriteMode) {
        case TUZOverwriteMode::Always: overwrite = true; break;
        case TUZOverwriteMode::Never: break;
        case TUZOverwriteMode::Prompt:
            if (OnPromptForOverwrite) {
                std::string fName = run.target;
                // The handler gets a copy, so any change it makes to the name is ignored.
                OnPromptForOverwrite(*this, overwrite, run.index, fName);
            } else {
                overwrite = ZipMessageBox("Replace existing file " + run.entry.FileName() + "?", "File Exists Alert",
                                          TMessageButtons::YesNo) == TMessageAnswer::Yes;
            }
            break;
        case TUZOverwriteMode::ifNewer:
            // Newer means the entry's stored time is later than the modification time of the file
            // on disk.
            overwrite = DosDateTimeToDateTime(run.entry.dosDateTime) > GetFileDateTime(run.target);
            break;
        case TUZOverwriteMode::ifOlder:
            overwrite = DosDateTimeToDateTime(run.entry.dosDateTime) < GetFileDateTime(run.target);
            break;
    }
    if (!overwrite) {
        Skip(run, TSkipReason::NotOverwritten, run.target, "existing file kept");
        return false;
    }
    if (os::IsReadOnlyFile(run.target)) {
        if (!ReplaceReadOnly) {
            Skip(run, TSkipReason::CannotCreate, run.target, "existing file is read-only");
            return false;
        }
        // Only the owner's write bit is added to the bits lstat returned.
        chmod(os::SystemPath(run.target).c_str(), (st.st_mode | S_IWUSR) & 07777);
    }
    return true;
}

bool TUnzipper::Decode(EntryRun& run, const std::string& temp) {
    const TZipHeaderInfo& entry = run.entry;
    const std::uint64_t header = entry.IsEncrypted() ? EncryptionHeaderSize : 0;
    // The data starts after the encryption header, and that header is not counted in the coded
    // length below.
    Archive().SetPosition(run.dataOffset + header);
    TFileStream out(temp, TFileMode::OpenReadWrite);
    TEntryInput in(Archive(), entry.compressedSize - header, run.keys, [this] { CheckCancel(); });
    std::uint64_t reported = 0;
    TEntryOutput output(out, entry.uncompressedSize, [&](std::uint64_t written) {
        // The callback receives the running total of bytes written. Example: 3000 written after
        // 1000 were reported adds 2000 to doneBytes_.
        doneBytes_ += static_cast<std::int64_t>(written - reported);
        reported = written;
        if (OnFilePercentDone) OnFilePercentDone(*this, Percentage64(written, entry.uncompressedSize));
        if (OnTotalPercentDone) OnTotalPercentDone(*this, Percentage64(doneBytes_, totalBytes_));
    });
    const bool decoded = Decompress(entry, in, output);
    output.Flush();
    out.Handle().Flush();
    run.calcCrc = output.Crc();
    run.written = output.Written();
    // The entry counts as sound only if decoding succeeded and both the size and the CRC-32 match
    // the directory.
    return decoded && run.written == entry.uncompressedSize && run.calcCrc == entry.crc32;
}

void TUnzipper::FinishFile(const EntryRun& run, const std::string& temp) {
    // Attributes and time are set on the temporary file, so the target gets them in the same step
    // as its name.
    if (RetainAttributes) ApplyAttributes(temp, run.entry);
    // A date that converts to 0 leaves the file's time as it is.
    if (const TDateTime when = DosDateTimeToDateTime(run.entry.dosDateTime); when != 0) os::SetFileModified(temp, when);
    // Another program holding the old file keeps it (as Windows refuses to replace an open file).
    os::File claim;
    // The claim lives until the function returns, so it is held across the rename.
    if (os::FileExists(run.target)) claim = os::File::Open(run.target, os::FileAccess::ReadOnly, os::ShareMode::Exclusive);
    // The OS error raised here is caught in ExtractInto's loop, which removes the temporary file
    // and skips the entry.
    if (std::rename(os::SystemPath(temp).c_str(), os::SystemPath(run.target).c_str()) != 0)
        os::ThrowOsError(errno, "Cannot replace", run.target);
}

}  // namespace orrisel::zip
