#pragma once
// The component that reads zip archives: it loads an archive's directory,
// answers questions about its entries, and extracts the selected entries
// to disk (decrypting, checking sizes and CRC-32, restoring dates and
// attributes). Every file is written to a temporary file beside its target
// and renamed over the target only once it is complete and sound, so an
// entry that fails never harms a file that was there before.
#include "platform/os/Money.h"
#include "zip/EndCentral.h"
#include "zip/EntryBounds.h"
#include "zip/MultiZipInfo.h"
#include "zip/SortedZip.h"
#include "zip/ZipCrypt.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orrisel::zip {

class TStream;

enum class TUZOverwriteMode { Prompt, Always, Never, ifNewer, ifOlder };
enum class TIncompleteZipMode { izAssumeMulti, izAssumeBad };

// Why an entry was not extracted. The first four are the component's
// events' own; the rest name failures that would otherwise pass unseen.
enum class TSkipReason {
    BadPassword = 0,
    NotOverwritten = 1,
    CannotOpen = 2,
    CannotCreate = 3,
    UnsafeName = 4,
    UnsupportedMethod = 5,
    Damaged = 6,       // bad CRC-32, wrong size, bad local header, overlapping data, bad data
    SkippedByHandler = 7,
};

struct TUnzipFailure {
    int index = -1;  // in the sorted view
    std::string name;  // stored directory + file name
    TSkipReason reason = TSkipReason::Damaged;
    std::string message;
};

// What one extraction run did.
struct TUnzipReport {
    int selected = 0;
    int extracted = 0;
    std::vector<TUnzipFailure> failures;
};

class TUnzipper {
public:
    static constexpr std::int32_t Version = 218;

    TUnzipper();
    virtual ~TUnzipper();
    TUnzipper(const TUnzipper&) = delete;
    TUnzipper& operator=(const TUnzipper&) = delete;

    // Properties.
    const std::string& ZipName() const noexcept { return zipName_; }
    // A name ending in '?' asks the user for the archive (EUserCanceled when
    // the choice is cancelled); a new name drops the loaded directory.
    virtual void SetZipName(const std::string& name);
    const std::string& DestDir() const noexcept { return destDir_; }
    // "?" asks the user for the folder (EUserCanceled when cancelled).
    void SetDestDir(const std::string& dir);
    const std::string& RootDir() const noexcept { return rootDir_; }
    void SetRootDir(const std::string& dir);
    TZipSortMode SortMode() const noexcept { return sortMode_; }
    bool RecreateDirs = false;
    TUZOverwriteMode OverwriteMode = TUZOverwriteMode::Prompt;
    std::vector<std::string> FilesList;
    bool DoAll = false;
    TIncompleteZipMode IncompleteZipMode = TIncompleteZipMode::izAssumeMulti;
    bool KeepZipOpen = false;
    bool DoProcessMessages = true;
    bool RetainAttributes = true;
    bool ReplaceReadOnly = false;
    std::int32_t ThisVersion() const noexcept { return Version; }
    std::string Password;
    TMultiMode MultiMode = TMultiMode::mmNone;
    bool CheckDiskLabels = true;

    // Events.
    std::function<void(TUnzipper&, int numFiles, std::int64_t totalBytes, bool& stopNow)> OnStartUnZipInfo;
    std::function<void(TUnzipper&, int fileIndex, std::string& fName, bool& skip)> OnStartUnZip;
    std::function<void(TUnzipper&, bool& overWriteIt, int fileIndex, std::string& fName)> OnPromptForOverwrite;
    std::function<void(TUnzipper&, TSkipReason reason, const std::string& fName, int fileIndex)> OnSkippingFile;
    std::function<void(TUnzipper&, int fileIndex, std::string& newPassword)> OnBadPassword;
    std::function<void(TUnzipper&, std::uint32_t calcCrc, std::uint32_t storedCrc, int fileIndex)> OnBadCRC;
    std::function<void(TUnzipper&, int fileIndex, const std::string& fName)> OnEndUnZip;
    std::function<void(TUnzipper&, int percent)> OnFilePercentDone;
    std::function<void(TUnzipper&, int percent)> OnTotalPercentDone;
    std::function<void(TUnzipper&, TIncompleteZipMode& mode)> OnInCompleteZip;
    std::function<void(TUnzipper&, int fileCount)> OnUnZipComplete;
    // Names part `nextDisk` (from 1) of a multi-part archive; fName starts as
    // the archive name, and an empty one cancels. Unset: the block part name.
    std::function<void(TUnzipper&, int nextDisk, std::string& fName)> OnGetNextDisk;

    // Operations.
    int UnZip();
    void ReadZip();
    void CloseZip();
    void ClearZip();
    void Sort(TZipSortMode mode);
    // Asks a running operation to stop before its next piece of input.
    void Cancel() noexcept { cancel_ = true; }

    // Queries into the sorted view; EListError "Index %d is out of range".
    int Count() const;
    const TZipHeaderInfo& Entry(int index) const;
    std::string FileName(int index) const;
    TDateTime GetDateTime(int index) const;
    std::string GetFileComment(int index);
    std::string GetZipComment();
    void SetFileComment(int index, const std::string& comment);
    void SetZipComment(const std::string& comment);

    const TEndCentral& EndCentral() const noexcept { return endCentral_; }
    int NumberOfParts() const noexcept { return numberOfParts_; }
    const TUnzipReport& LastReport() const noexcept { return report_; }

protected:
    TSortedZip& Entries() { return *entries_; }
    TStream& Archive();
    const TEntryBounds& Bounds() const noexcept { return bounds_; }
    void ReadZipDirectory();
    int UnZipFiles();
    void CheckCancel();
    void ResetCancel() noexcept { cancel_ = false; }

private:
    struct EntryRun;
    bool IsSelected(const TZipHeaderInfo& entry) const;
    void ExtractEntry(int index);
    void ExtractInto(EntryRun& run);
    void Skip(EntryRun& run, TSkipReason reason, const std::string& fName, const std::string& message);
    std::string TargetDirectoryParts(const TZipHeaderInfo& entry) const;
    bool CheckEncryption(EntryRun& run);
    bool MayOverwrite(EntryRun& run);
    bool Decode(EntryRun& run, const std::string& temp);
    void FinishFile(const EntryRun& run, const std::string& temp);
    void RebuildView();
    void DropDirectory();
    void RebuildOrFail();
    void OpenParts();
    void ReadPartsDirectory();

    std::string zipName_, destDir_, rootDir_;
    TZipSortMode sortMode_ = TZipSortMode::ByNone;
    std::unique_ptr<TSortedZip> entries_;
    std::unique_ptr<TSortedZip> view_;  // null while the view is the entry list itself
    TEndCentral endCentral_;
    TEntryBounds bounds_;
    std::unique_ptr<TStream> archive_;
    std::vector<std::string> partNames_;  // of a multi-part archive, else empty
    // The archive file as it was when its directory was read: a rewrite
    // within the two seconds of a DOS date must still be noticed.
    struct FileStamp {
        std::int64_t modifiedNs = 0, size = -1;
        std::uint64_t inode = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    static FileStamp StampOf(const std::string& name);
    FileStamp fileStamp_;
    int numberOfParts_ = 1;
    std::atomic<bool> cancel_ = false;
    std::int64_t totalBytes_ = 0;
    std::int64_t doneBytes_ = 0;
    TUnzipReport report_;
};

}  // namespace orrisel::zip
