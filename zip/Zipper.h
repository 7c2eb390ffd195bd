#pragma once
// The component that creates and updates zip archives. One call, Zip, runs
// a whole operation: it expands the file list (wildcards, recursion, the
// exclude list), carries the entries of an existing archive over or
// replaces them by newer files, compresses the new files, and writes the
// central directory and the end record. The new archive is built in
// temporary files in the archive's own folder, flushed, and only then
// renamed over the old one: whatever fails, the old archive stays as it was
// and no temporary file is left.
#include "zip/MultiZipInfo.h"
#include "zip/StoredName.h"
#include "zip/Unzipper.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orrisel::zip {

enum class TZipAction { zaUpdate, zaReplace, zaFreshen };

// What one Zip call did: the files added or replaced, and every file that
// was named or found but could not be added, with the reason.
struct TZipReport {
    int added = 0;
    std::vector<TUnzipFailure> failures;
};

class TZipper : public TUnzipper {
public:
    TZipper();
    ~TZipper() override;

    // Properties.
    int PackLevel = 6;  // 0 stores every file
    bool Recurse = false;
    bool Dispose = false;  // delete each added file after a successful operation
    TZipAction ZipAction = TZipAction::zaUpdate;
    std::vector<std::string> ExcludeList;
    std::vector<std::string> NoCompressList;
    bool StorePaths() const noexcept { return storePaths_; }
    bool RelativePaths() const noexcept { return relativePaths_; }
    bool StoreVolumes() const noexcept { return storeVolumes_; }
    // False also clears RelativePaths and StoreVolumes.
    void SetStorePaths(bool value);
    // True also sets StorePaths and Recurse.
    void SetRelativePaths(bool value);
    // True also sets StorePaths.
    void SetStoreVolumes(bool value);
    const TMultiZipInfo& MultiZipInfo() const noexcept { return multiZipInfo_; }
    void SetMultiZipInfo(const TMultiZipInfo& info) { multiZipInfo_.Assign(info); }

    // Events.
    std::function<void(TZipper&, int numFiles, std::int64_t totalBytes, TEndCentral& endCentralRecord, bool& stopNow)>
        OnStartZipInfo;
    std::function<void(TZipper&, const std::string& fName, TZipHeaderInfo& zipHeader, bool& skip)> OnStartZip;
    std::function<void(TZipper&, const std::string& fName, std::uint32_t uncompressedSize,
                       std::uint32_t compressedSize, std::int64_t currentZipSize)>
        OnEndZip;
    std::function<void(TZipper&, const std::string& fName, bool& skip)> OnDisposeFile;
    std::function<void(TZipper&, const std::string& fName)> OnNoSuchFile;
    std::function<void(TZipper&, int fileCount)> OnZipComplete;

    // Runs the operation; returns the number of files added or replaced.
    int Zip();
    // With a changed comment still unwritten, the archive is rewritten with
    // it before the name changes.
    void SetZipName(const std::string& name) override;

    const TZipReport& LastZipReport() const noexcept { return zipReport_; }

private:
    struct TFileItem {
        std::string path;
        std::string stored;
        bool consumed = false;
    };
    struct Run;

    TStoredNameRules NameRules() const;
    std::vector<TFileItem> ExpandFileList(Run& run);
    void ExpandNamed(Run& run, std::string name, std::vector<TFileItem>& files);
    void ExpandWildcard(Run& run, std::string pattern, std::vector<TFileItem>& files);
    bool Wanted(Run& run, const std::string& path, std::vector<TFileItem>& files);
    bool IsArchiveFile(const std::string& path) const;
    void Fail(TSkipReason reason, const std::string& name, const std::string& message);
    // Fires OnSkippingFile and records the failure.
    void Skipped(TSkipReason reason, const std::string& name, const std::string& message);

    int Process(Run& run);
    void CarryOver(Run& run, std::vector<TFileItem>& files);
    void CopyEntry(Run& run, TZipHeaderInfo entry);
    bool ZipEntry(Run& run, const TFileItem& item);
    bool Admit(Run& run, TZipHeaderInfo& entry, const std::string& path);
    void Compress(Run& run, TZipHeaderInfo& entry, TStream& in, const std::string& path);
    TZipKeys WriteEncryptionHeader(Run& run, std::uint32_t crc);
    void WriteLocalRecord(Run& run, TZipHeaderInfo& entry, const std::vector<std::uint8_t>& extra);
    void AppendEntry(Run& run, const TZipHeaderInfo& entry);
    void WriteDirectory(Run& run);
    void PutInPlace(Run& run);
    void DisposeFiles(const Run& run);

    bool storePaths_ = false, relativePaths_ = false, storeVolumes_ = false;
    TMultiZipInfo multiZipInfo_;
    TZipReport zipReport_;
};

}  // namespace orrisel::zip
