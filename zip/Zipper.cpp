/*
 * Creates or updates an archive from FilesList. Zip checks the settings and forces KeepZipOpen on
 * and archive-order sorting while Process runs. It restores both and closes the archive whether
 * Process returns or throws. Process reads any existing archive and expands the list into files
 * with stored names. It then opens a TPartWriter, carries old entries over in archive order
 * (copied or replaced), adds the remaining files, and writes the central directory and end record.
 * Finally it moves the parts to their names and rereads the result. Run holds the state of one
 * call: the writer, the new entry lists, the end record, the progress counters and the files to
 * dispose of afterwards.
 */
#include "zip/Zipper.h"

#include "platform/os/Cp949Map.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "zip/ByteOrder.h"
#include "zip/Deflate.h"
#include "zip/DirSearch.h"
#include "zip/FileUtils.h"
#include "zip/MemoryStream.h"
#include "zip/PartWriter.h"
#include "zip/Wildcard.h"
#include "zip/ZipErrors.h"
#include "zip/ZipperStreams.h"

#include <algorithm>
#include <random>
#include <unordered_map>

namespace orrisel::zip {

namespace {

// The cap AppendEntry enforces, matching the 16-bit entry counts of the end record.
constexpr int MaxEntries = 0xFFFF;
// Buffer size for copying a carried-over entry's data.
constexpr std::size_t CopyPiece = 16000;
constexpr std::uint32_t DescriptorSignature = 0x08074b50;

// Names are compared with ASCII letters folded to lower case only.
std::string Folded(const std::string& name) { return os::AsciiLowerCase(name); }

// Takes the entry by value because WriteLocal sets localHeaderOffset to the memory stream's
// position. The caller's entry keeps its real offset.
std::vector<std::uint8_t> LocalBytes(TZipHeaderInfo entry) {
    TMemoryStream stream;
    entry.WriteLocal(stream);
    return stream.Bytes();
}

std::vector<std::uint8_t> CentralBytes(const TZipHeaderInfo& entry) {
    TMemoryStream stream;
    entry.WriteCentral(stream);
    return stream.Bytes();
}

std::vector<std::uint8_t> EndBytes(const TEndCentral& end) {
    TMemoryStream stream;
    end.WriteEndCentral(stream);
    return stream.Bytes();
}

// DOS attributes of a file here: the archive bit, and read-only when we may not write it.
std::uint32_t FileAttributes(const std::string& path) {
    return 0x20u | (os::IsReadOnlyFile(path) ? 0x01u : 0u);
}

// The length of the data descriptor behind an entry's data: with or without
// its signature, with 32- or 64-bit sizes; the sizes it holds must match.
std::size_t DescriptorLength(TStream& archive, std::uint64_t at, std::uint64_t limit, const TZipHeaderInfo& entry) {
    // The buffer holds up to 24 bytes: an optional 4-byte signature, a 4-byte CRC and two 8-byte
    // sizes. The read is clipped to limit - at, so it never reads beyond the entry's bounds.
    std::uint8_t d[24] = {};
    archive.SetPosition(static_cast<std::int64_t>(at));
    const std::size_t got = archive.Read(d, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof d, limit - at)));
    // With the signature present, every field is found 4 bytes further on. The result is 12 (CRC
    // and two 32-bit sizes) or 20 (CRC and two 64-bit sizes), plus 4 with the signature. For
    // example, a signed descriptor with 32-bit sizes gives 16.
    const std::size_t skip = got >= 4 && GetU32(d) == DescriptorSignature ? 4 : 0;
    if (got >= skip + 12 && GetU32(d + skip + 4) == entry.compressedSize) return skip + 12;
    if (got >= skip + 20 && GetU64(d + skip + 4) == entry.compressedSize) return skip + 20;
    throw EBadZipFile("the data descriptor of " + entry.FullName() + " is missing");
}

}  // namespace

struct TZipper::Run {
    bool hasOld = false;
    std::unique_ptr<TPartWriter> out;
    // entries owns each entry. byName holds the same pointers without owning them (OwnsObjects is
    // cleared in Process), so each entry is deleted once.
    std::unique_ptr<TSortedZip> entries;  // archive order, owning
    std::unique_ptr<TSortedZip> byName;   // the same entries, to find a name already taken
    // Maps the folded full name of each old entry to its index. emplace keeps the first index when
    // folded names repeat. Only the keys are consulted.
    std::unordered_map<std::string, int> oldNames;  // folded stored names of the old archive
    TEndCentral end;
    std::int64_t totalBytes = 0;
    std::int64_t doneBytes = 0;
    std::vector<std::string> disposals;
    std::vector<std::string> finalNames;
    TDeflater deflater;
};

TZipper::TZipper() = default;
TZipper::~TZipper() = default;

// These setters keep the options consistent. Turning store paths off also turns off relative paths
// and volumes. Turning either of those on turns store paths on, and relative paths also turn on
// Recurse.
void TZipper::SetStorePaths(bool value) {
    storePaths_ = value;
    if (!value) relativePaths_ = storeVolumes_ = false;
}

void TZipper::SetRelativePaths(bool value) {
    relativePaths_ = value;
    if (value) storePaths_ = Recurse = true;
}

void TZipper::SetStoreVolumes(bool value) {
    storeVolumes_ = value;
    if (value) storePaths_ = true;
}

void TZipper::SetZipName(const std::string& name) {
    // When switching to a different archive while the current one's comment is marked changed, an
    // empty Zip run rewrites the current archive first. That run copies every entry and writes the
    // new comment into it.
    if (Folded(name) != Folded(ZipName()) && EndCentral().commentChanged && !ZipName().empty()) {
        FilesList.clear();
        Zip();
    }
    TUnzipper::SetZipName(name);
}

TStoredNameRules TZipper::NameRules() const { return {RootDir(), storePaths_, relativePaths_, storeVolumes_}; }

void TZipper::Fail(TSkipReason reason, const std::string& name, const std::string& message) {
    zipReport_.failures.push_back({-1, name, reason, message});
}

// Skipped tells the OnSkippingFile handler and then records the failure. Fail only records it,
// with index -1.
void TZipper::Skipped(TSkipReason reason, const std::string& name, const std::string& message) {
    if (OnSkippingFile) OnSkippingFile(*this, reason, name, -1);
    Fail(reason, name, message);
}

// The archive itself, or a block part of it, is never added to itself.
bool TZipper::IsArchiveFile(const std::string& path) const {
    const std::string file = Folded(os::ResolvePath(path));
    const std::string archive = Folded(os::ResolvePath(ZipName()));
    if (file == archive) return true;
    // Block parts are recognised by name. A path of the same length as part 0's name that matches
    // it except in its last three characters, all of them digits, counts as a part.
    const std::string base = Folded(os::ResolvePath(PartFileName(ZipName(), 0)));
    return file.size() == base.size() && file.compare(0, base.size() - 3, base, 0, base.size() - 3) == 0 &&
           std::all_of(file.end() - 3, file.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Counts a found file in unless excluded or (freshening) not in the old archive.
bool TZipper::Wanted(Run& run, const std::string& path, std::vector<TFileItem>& files) {
    if (MatchesPatternList(ExcludeList, path)) return false;
    const std::string stored = StoredNameOf(path, NameRules());
    // Freshening adds only files whose stored name is already in the old archive.
    if (ZipAction == TZipAction::zaFreshen && !run.oldNames.contains(Folded(stored))) return false;
    std::int64_t size = 0;
    try {
        // Opening the file here measures it. An unreadable file is reported and left out before
        // any zipping starts.
        size = TLFNFileStream(path, TFileMode::OpenRead).Size();
    } catch (const os::EOSError& e) {
        Skipped(TSkipReason::CannotOpen, path, e.Message());
        return false;
    }
    // Throwing here aborts the whole Zip call, not just this file.
    if (static_cast<std::uint64_t>(size) > TFileEntryInput::MaxEntrySize)
        throw EUnsupportedZip(path + " is 4 GiB or larger, which needs Zip64 (not supported)");
    files.push_back({path, stored});
    // totalBytes drives OnTotalPercentDone. ZipEntry subtracts the size again when the file is
    // skipped.
    run.totalBytes += size;
    return true;
}

void TZipper::ExpandNamed(Run& run, std::string name, std::vector<TFileItem>& files) {
    // A name without '\' (after slashes were converted) is taken relative to RootDir.
    if (name.find('\\') == std::string::npos) name = RootDir() + name;
    if (MatchesPatternList(ExcludeList, name)) return;
    if (!DoesFileExist(name)) {
        if (OnNoSuchFile) OnNoSuchFile(*this, name);
        return Fail(TSkipReason::CannotOpen, name, "no such file");
    }
    Wanted(run, name, files);
}

void TZipper::ExpandWildcard(Run& run, std::string pattern, std::vector<TFileItem>& files) {
    bool recurse = Recurse;
    // A leading '|' turns recursion off and '>' turns it on for this pattern alone, overriding
    // Recurse. For example, ">*.txt" searches subdirectories even when Recurse is false.
    if (pattern.front() == '|' || pattern.front() == '>') {
        recurse = pattern.front() == '>';
        pattern.erase(0, 1);
    }
    std::string directory = DirectoryOf(pattern);
    const std::string mask = pattern.substr(directory.size());
    if (directory.empty()) directory = RootDir();
    // A literal directory that does not exist yields no files and no report.
    if (!directory.empty() && !HasWildcards(directory) && !DoesDirectoryExist(directory)) return;
    TDirSearch search(directory, mask, recurse);
    TSearchRec record;
    std::string path;
    // NextFile signals the end with an empty path.
    for (search.NextFile(record, path); !path.empty(); search.NextFile(record, path)) {
        if (IsArchiveFile(path)) continue;
        Wanted(run, path, files);
    }
}

// Named files are expanded before any wildcard, so they come first in the returned list whatever
// their order in FilesList.
std::vector<TZipper::TFileItem> TZipper::ExpandFileList(Run& run) {
    std::vector<TFileItem> files;
    std::vector<std::string> wildcards;
    for (std::string name : FilesList) {
        SlashToBackslash(name);
        if (name.empty()) continue;
        if (HasWildcards(name)) wildcards.push_back(name);
        else ExpandNamed(run, name, files);
    }
    for (const std::string& pattern : wildcards) ExpandWildcard(run, pattern, files);
    return files;
}

int TZipper::Zip() {
    if (multiZipInfo_.MultiMode == TMultiMode::mmSpan)
        throw EUnsupportedZip("Disk spanning over removable media is not supported");
    if (multiZipInfo_.MultiMode == TMultiMode::mmBlocks &&
        std::min(multiZipInfo_.BlockSize, multiZipInfo_.FirstBlockSize) < TMultiZipInfo::MinBlockSize)
        throw EUnsupportedZip("Block sizes below " + std::to_string(TMultiZipInfo::MinBlockSize) +
                              " bytes are not supported");
    if (ZipName().empty()) throw EFatalUnzipError("No archive name given");
    ResetCancel();
    zipReport_ = {};
    // The archive stays open while its entries are copied. Sorting by none makes Entries() follow
    // archive order, which CarryOver relies on. Both settings are restored on either path below.
    const bool keepZipOpen = KeepZipOpen;
    const TZipSortMode sortMode = SortMode();
    KeepZipOpen = true;
    Sort(TZipSortMode::ByNone);
    int added = 0;
    try {
        Run run;
        added = Process(run);
        // Source files are disposed of only after Process returned, that is after the new archive
        // was put in place and reread.
        DisposeFiles(run);
    } catch (...) {
        ResetCancel();
        KeepZipOpen = keepZipOpen;
        Sort(sortMode);
        CloseZip();
        throw;
    }
    KeepZipOpen = keepZipOpen;
    Sort(sortMode);
    CloseZip();
    if (OnZipComplete) OnZipComplete(*this, added);
    return added;
}

int TZipper::Process(Run& run) {
    run.hasOld = DoesFileExist(ZipName());
    if (run.hasOld) {
        ReadZip();
        // The old end record, including its comment, is the starting point. Its counts are zeroed
        // next because AppendEntry and WriteDirectory rebuild them.
        run.end.Assign(EndCentral());
        run.end.SetComment(GetZipComment());
        for (int i = 0; i < Entries().Count(); ++i) run.oldNames.emplace(Folded(Entries().Entry(i)->FullName()), i);
    }
    run.end.thisDisk = run.end.centralStartDisk = run.end.entriesThisDisk = run.end.totalEntries = 0;
    std::vector<TFileItem> files = ExpandFileList(run);

    const bool blocks = multiZipInfo_.MultiMode == TMultiMode::mmBlocks;
    run.out = std::make_unique<TPartWriter>(DirectoryOf(os::ResolvePath(ZipName())),
                                            blocks ? multiZipInfo_.FirstBlockSize : 0,
                                            blocks ? multiZipInfo_.BlockSize : 0);
    // A split archive opens with the marker other readers look for, even
    // when it ends up in a single part.
    if (blocks) run.out->WriteRecord({0x50, 0x4b, 0x07, 0x08});
    // The archive-order list rejects duplicates. The name-sorted list accepts them and serves the
    // name lookup in Admit.
    run.entries = std::make_unique<TSortedZip>(TDuplicates::Error);
    run.byName = std::make_unique<TSortedZip>(TDuplicates::Accept, TZipSortMode::ByName);
    run.byName->OwnsObjects = false;
    if (run.hasOld) CarryOver(run, files);

    // Files consumed by CarryOver are not counted. Setting stopNow aborts before any new file is
    // written.
    const auto left = std::count_if(files.begin(), files.end(), [](const TFileItem& f) { return !f.consumed; });
    if (left > 0 && OnStartZipInfo) {
        bool stopNow = false;
        OnStartZipInfo(*this, static_cast<int>(left), run.totalBytes, run.end, stopNow);
        if (stopNow) throw EUserCanceled("User canceled Zip operation");
    }
    for (TFileItem& item : files) {
        if (item.consumed) continue;
        // Marked consumed before zipping, so a file that fails is not retried; its failure is in
        // zipReport_.
        item.consumed = true;
        if (ZipEntry(run, item)) ++zipReport_.added;
    }
    WriteDirectory(run);
    // PutInPlace must follow WriteDirectory, since it commits the finished parts and closes the
    // old archive they replace.
    PutInPlace(run);
    FilesList.clear();
    for (const TFileItem& item : files)
        if (!item.consumed) FilesList.push_back(item.path);
    return zipReport_.added;
}

// Old entries in archive order: kept, or replaced at their place by a newer
// file (any file with zaReplace). A replacement that cannot be read keeps
// the old entry rather than lose it.
void TZipper::CarryOver(Run& run, std::vector<TFileItem>& files) {
    std::unordered_map<std::string, std::size_t> byStored;
    // Walking backwards leaves each folded stored name mapped to its earliest file. For example,
    // if files 0 and 3 are both "a.txt", the map holds 0.
    for (std::size_t i = files.size(); i-- > 0;) byStored[Folded(files[i].stored)] = i;
    for (int i = 0; i < Entries().Count(); ++i) {
        // A copy, so the comment can be loaded into it without changing the listed entry.
        TZipHeaderInfo old = *Entries().Entry(i);
        if (old.HasComment()) old.comment = GetFileComment(i);
        const auto found = byStored.find(Folded(old.FullName()));
        // An old entry with no matching file is copied unchanged. So is one whose file was already
        // taken by an earlier entry of the same folded name.
        if (found == byStored.end() || files[found->second].consumed) {
            CopyEntry(run, old);
            continue;
        }
        TFileItem& item = files[found->second];
        item.consumed = true;
        // Equal times count as not newer, so an unchanged file keeps its old entry unless
        // zaReplace is set.
        const bool newer = GetFileDateTime(item.path) > DosDateTimeToDateTime(old.dosDateTime);
        if (ZipAction != TZipAction::zaReplace && !newer) {
            CopyEntry(run, old);
        } else if (ZipEntry(run, item)) {
            ++zipReport_.added;
        } else {
            CopyEntry(run, old);
        }
    }
}

// The old local extra field, the data and any data descriptor go over unchanged.
void TZipper::CopyEntry(Run& run, TZipHeaderInfo entry) {
    const TEntryData data = LocateEntryData(Archive(), entry, Bounds());
    // A problem locating the data aborts the run, since going on would drop this entry from the
    // new archive.
    if (data.problem)
        throw EBadZipFile(entry.FullName() + " cannot be carried over: " + *data.problem);
    TStream& archive = Archive();
    // The local header is read again for its own extra field, whose length may differ from the
    // central record's.
    archive.SetPosition(entry.localHeaderOffset);
    TZipHeaderInfo local;
    local.ReadLocal(archive);
    std::vector<std::uint8_t> extra(local.extraFieldLength);
    archive.ReadBuffer(extra.data(), extra.size());
    // Any data descriptor starts right after the compressed data and is copied along with it.
    const std::uint64_t dataEnd = data.offset + entry.compressedSize;
    std::uint64_t length = entry.compressedSize;
    if (entry.HasDataDescriptor()) length += DescriptorLength(archive, dataEnd, Bounds().Limit(entry.localHeaderOffset), entry);

    // The new local record declares the old local extra length, matching the extra bytes appended
    // after it.
    entry.extraFieldLength = local.extraFieldLength;
    // WriteLocalRecord moves localHeaderOffset and diskNumberStart to the new position, which the
    // central record then uses.
    WriteLocalRecord(run, entry, extra);
    archive.SetPosition(static_cast<std::int64_t>(data.offset));
    std::vector<std::uint8_t> piece(CopyPiece);
    // Copies in CopyPiece-sized pieces and checks for cancelling after each one.
    for (std::uint64_t left = length; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
        archive.ReadBuffer(piece.data(), n);
        run.out->WriteData(piece.data(), n);
        left -= n;
        CheckCancel();
    }
    AppendEntry(run, entry);
}

void TZipper::WriteLocalRecord(Run& run, TZipHeaderInfo& entry, const std::vector<std::uint8_t>& extra) {
    std::vector<std::uint8_t> record = LocalBytes(entry);
    record.insert(record.end(), extra.begin(), extra.end());
    run.out->WriteRecord(record);
    entry.diskNumberStart = static_cast<std::uint16_t>(run.out->PartNumber());
    // Both values are read after the write, so they describe the part the record ended up in. The
    // offset is the position less the record's length: 1000 after a 60-byte record gives 940.
    entry.localHeaderOffset = run.out->Position() - static_cast<std::uint32_t>(record.size());
}

// Returns the keys as the header leaves them, ready for the data.
TZipKeys TZipper::WriteEncryptionHeader(Run& run, std::uint32_t crc) {
    std::random_device random;
    std::vector<std::uint8_t> header(EncryptionHeaderSize);
    // All bytes but the last are random. The last holds the top byte of the file's CRC.
    for (std::size_t i = 0; i + 1 < header.size(); ++i) header[i] = static_cast<std::uint8_t>(random());
    header.back() = static_cast<std::uint8_t>(crc >> 24);
    TZipKeys keys(Password);
    // Encrypting each header byte advances the keys. The returned keys continue from there for the
    // data.
    for (std::uint8_t& b : header) b = keys.Encrypt(b);
    run.out->WriteData(header.data(), header.size());
    return keys;
}

// Adds one file at the output position; false (reported) when it is not added.
bool TZipper::ZipEntry(Run& run, const TFileItem& item) {
    // The file may have gone since the list was expanded.
    if (!DoesFileExist(item.path)) {
        Fail(TSkipReason::CannotOpen, item.path, "no such file");
        return false;
    }
    std::unique_ptr<TLFNFileStream> in;
    try {
        in = std::make_unique<TLFNFileStream>(item.path, TFileMode::OpenRead);
    } catch (const os::EOSError& e) {
        Skipped(TSkipReason::CannotOpen, item.path, e.Message());
        return false;
    }
    const std::int64_t size = in->Size();
    TZipHeaderInfo entry;
    entry.externalAttributes = FileAttributes(item.path);
    // Falls back to 0 when the modification time cannot be read. Both date-time fields get the
    // same value.
    entry.dosDateTime = entry.rawDosDateTime = DateTimeToDosDateTime(os::FileModified(item.path).value_or(0));
    // A provisional size for OnStartZip. Compress sets the final size, as it also does for
    // internalAttributes.
    entry.uncompressedSize = static_cast<std::uint32_t>(std::min<std::int64_t>(size, TFileEntryInput::MaxEntrySize));
    entry.SetStoredName(item.stored);
    entry.internalAttributes = 2;
    if (!Admit(run, entry, item.path)) {
        // Keeps the total percentage able to reach 100 when a file is skipped.
        run.totalBytes -= size;
        return false;
    }
    Compress(run, entry, *in, item.path);
    in.reset();
    // Appended after Compress, so the central record gets the final CRC, sizes and offset.
    AppendEntry(run, entry);
    if (OnEndZip) OnEndZip(*this, item.path, entry.uncompressedSize, entry.compressedSize, run.out->Position());
    // Disposal waits until the whole archive is written.
    if (Dispose) run.disposals.push_back(item.path);
    return true;
}

// A name already in the new archive is reported; the caller's handler may skip the file.
bool TZipper::Admit(Run& run, TZipHeaderInfo& entry, const std::string& path) {
    int at = 0;
    // Any name already in the new archive is rejected, whether carried over or newly added. A
    // replaced old entry is never appended before its replacement, so it does not block it.
    if (run.byName->Find(&entry, at)) {
        Skipped(TSkipReason::NotOverwritten, path, "a file of that name is already in the archive");
        return false;
    }
    bool skip = false;
    // The handler receives the entry by reference and may change it or set skip.
    if (OnStartZip) OnStartZip(*this, path, entry, skip);
    return !skip;
}

// Writes the local header, the data (encrypted with a password) and the
// local header again with the final CRC and sizes.
void TZipper::Compress(Run& run, TZipHeaderInfo& entry, TStream& in, const std::string& path) {
    const std::int64_t size = in.Size();
    const bool encrypt = !Password.empty();
    std::uint32_t plainCrc = 0;
    // With a password, the CRC has to go into the encryption header before the data. So the file
    // is read once for its CRC and rewound; the check after deflating catches a file that changed
    // between the two reads.
    if (encrypt) {
        plainCrc = StreamCrc32(in);
        in.SetPosition(0);
        entry.flags |= FlagEncrypted;
    }
    // The header goes out with provisional CRC and sizes, and is rewritten once they are known.
    WriteLocalRecord(run, entry, {});
    std::optional<TZipKeys> keys;
    if (encrypt) keys = WriteEncryptionHeader(run, plainCrc);

    // Stores when PackLevel is 0 or less, or when the file name matches NoCompressList. Otherwise
    // the level is clamped into 1..9, so 12 becomes 9.
    const bool store = PackLevel <= 0 || MatchesPatternList(NoCompressList, entry.FileName());
    // The callback receives a running total of bytes read. reported keeps the previous total, so
    // doneBytes grows only by the difference.
    TFileEntryInput input(in, [&, reported = std::uint64_t{0}](std::uint64_t read) mutable {
        run.doneBytes += static_cast<std::int64_t>(read - reported);
        reported = read;
        if (OnFilePercentDone) OnFilePercentDone(*this, Percentage64(static_cast<std::int64_t>(read), size));
        if (OnTotalPercentDone) OnTotalPercentDone(*this, Percentage64(run.doneBytes, run.totalBytes));
    });
    // The output encrypts with the keys when there are any, and checks for cancelling as data is
    // written.
    TArchiveEntryOutput output(*run.out, keys, [this] { CheckCancel(); });
    const TDeflateResult result = run.deflater.Deflate(input, output, store ? 0 : std::clamp(PackLevel, 1, 9));
    if (encrypt && input.Crc() != plainCrc) throw EStreamError(path + " changed while it was being read");
    const std::uint64_t compressed = result.CompressedSize + (encrypt ? EncryptionHeaderSize : 0);
    if (compressed > TFileEntryInput::MaxEntrySize)
        throw EUnsupportedZip(path + " compresses to 4 GiB or more, which needs Zip64 (not supported)");
    entry.crc32 = input.Crc();
    entry.uncompressedSize = static_cast<std::uint32_t>(input.BytesRead());
    entry.compressedSize = static_cast<std::uint32_t>(compressed);
    // The method follows what the deflater actually did, which may be storing even when
    // compression was asked for.
    entry.method = result.Stored ? 0 : 8;
    entry.internalAttributes = store ? 0 : result.InternalAttributes;
    entry.flags |= result.Flags;
    // Replaces the header where it was written, in its part and at its offset. The name and extra
    // field are unchanged, so the header keeps its length.
    run.out->Rewrite(entry.diskNumberStart, entry.localHeaderOffset, LocalBytes(entry));
}

void TZipper::AppendEntry(Run& run, const TZipHeaderInfo& entry) {
    if (run.entries->Count() >= MaxEntries)
        throw EUnsupportedZip("More than 65,535 entries need Zip64 (not supported)");
    // One heap copy is shared by both lists. release() passes ownership to the owning list without
    // a second copy.
    auto copy = std::make_unique<TZipHeaderInfo>(entry);
    run.entries->Add(copy.get());
    run.byName->Add(copy.release());
    ++run.end.totalEntries;
}

void TZipper::WriteDirectory(Run& run) {
    TPartWriter& out = *run.out;
    int part = -1;
    std::uint16_t inPart = 0;
    std::uint64_t size = 0;
    for (int i = 0; i < run.entries->Count(); ++i) {
        const std::vector<std::uint8_t> record = CentralBytes(*run.entries->Entry(i));
        out.WriteRecord(record);
        // The directory's start part and offset are those of its first record, read after the
        // write as in WriteLocalRecord.
        if (i == 0) {
            run.end.centralStartDisk = static_cast<std::uint16_t>(out.PartNumber());
            run.end.centralOffset = out.Position() - static_cast<std::uint32_t>(record.size());
        }
        // inPart counts the records in the part being written, restarting at 0 when the part
        // changes.
        if (out.PartNumber() != part) part = out.PartNumber(), inPart = 0;
        ++inPart;
        size += record.size();
    }
    out.MakeRoom(run.end.RecordSize());
    // An empty archive's directory starts where the end record will go. That is taken after
    // MakeRoom, so it is the part the end record lands in.
    if (run.entries->Count() == 0) {
        run.end.centralStartDisk = static_cast<std::uint16_t>(out.PartNumber());
        run.end.centralOffset = out.Position();
    }
    if (size > TPartWriter::MaxPartSize) throw EUnsupportedZip("The central directory would pass 4 GiB");
    run.end.centralSize = static_cast<std::uint32_t>(size);
    run.end.thisDisk = static_cast<std::uint16_t>(out.PartNumber());
    // Counts only when the end record shares the last central record's part. For example, with two
    // records in part 1, one in part 2 and the end record in part 2, this gives 1.
    run.end.entriesThisDisk = out.PartNumber() == part ? inPart : 0;
    out.WriteRecord(EndBytes(run.end));
}

// Renames the new parts over their names; a set that fitted in one part
// keeps the archive's own name. Old parts the new set does not reuse go.
void TZipper::PutInPlace(Run& run) {
    const int parts = run.out->PartCount();
    std::vector<std::string> names;
    // A set of one part takes the archive's own name. Otherwise part n is named by PartFileName,
    // and the last part takes the name the archive is reread from below.
    for (int n = 1; n <= parts; ++n) names.push_back(parts == 1 ? ZipName() : PartFileName(ZipName(), n));
    std::vector<std::string> oldNames;
    if (run.hasOld) {
        // The old set's names: its numbered parts followed by the archive's own name.
        for (int n = 1; n < NumberOfParts(); ++n) oldNames.push_back(PartFileName(ZipName(), n));
        oldNames.push_back(ZipName());
    }
    const bool keepZipOpen = KeepZipOpen;
    // Closes the old archive whatever KeepZipOpen says, so that its files can be replaced.
    KeepZipOpen = false;
    CloseZip();
    KeepZipOpen = keepZipOpen;
    run.out->Commit(names);
    for (const std::string& old : oldNames) {
        // Names are resolved and folded before comparing, so a differently written path to the
        // same file counts as reused.
        const bool reused = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return Folded(os::ResolvePath(n)) == Folded(os::ResolvePath(old));
        });
        if (!reused && DoesFileExist(old)) os::DeleteFile(old);
    }
    ClearZip();
    // The archive is reread from the last name committed, so the loaded entries match the new
    // archive.
    TUnzipper::SetZipName(names.back());
    ReadZip();
}

void TZipper::DisposeFiles(const Run& run) {
    for (const std::string& path : run.disposals) {
        bool skip = false;
        // The handler can keep a file by setting skip.
        if (OnDisposeFile) OnDisposeFile(*this, path, skip);
        if (!skip) os::DeleteFile(path);
    }
}

}  // namespace orrisel::zip
