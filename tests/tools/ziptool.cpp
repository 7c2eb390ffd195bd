// Drives the zip library as an application would:
//   ziptool list ARCHIVE
//   ziptool test ARCHIVE [--password P]
//   ziptool extract ARCHIVE DESTDIR [--password P] [--overwrite]
//   ziptool create ARCHIVE [--level N] [--password P] [--recurse] [--relative]
//                  [--block-size BYTES] PATTERN...
// Names on the command line and in the output are UTF-8; the library's are CP949.
#include "platform/os/Cp949.h"
#include "platform/os/FileSystem.h"
#include "platform/os/TempNames.h"
#include "zip/Unzipper.h"
#include "zip/ZipErrors.h"
#include "zip/Zipper.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

using namespace orrisel;

namespace {

struct Options {
    std::vector<std::string> positional;
    std::string password;
    bool overwrite = false;
    int level = 6;
    bool recurse = false;
    bool relative = false;
    long long blockSize = 0;
};

// Parses the whole argument as a number. std::stoll already throws on no digits or overflow, and
// the length check also rejects a trailing remainder, so "6x" (used 1 of 2) is refused.
long long Number(const std::string& text) {
    std::size_t used = 0;
    const long long value = std::stoll(text, &used);
    if (used != text.size()) throw std::invalid_argument("not a number: " + text);
    return value;
}

// A flag that wants a value but comes last fails its i + 1 < argc test and is kept as a positional
// argument. For list, test and extract that makes the count wrong, so main prints usage. The
// --level range is checked only in Create.
Options Parse(int argc, char** argv) {
    Options o;
    // Starts at argv[2] because argv[1] is the command, which main reads itself.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--password" && i + 1 < argc) o.password = argv[++i];
        else if (arg == "--overwrite") o.overwrite = true;
        else if (arg == "--level" && i + 1 < argc) o.level = static_cast<int>(Number(argv[++i]));
        else if (arg == "--recurse") o.recurse = true;
        else if (arg == "--relative") o.relative = true;
        else if (arg == "--block-size" && i + 1 < argc) o.blockSize = Number(argv[++i]);
        else o.positional.push_back(arg);
    }
    return o;
}

// Takes its argument by value so backslashes can become forward slashes before conversion. When
// CP949 decoding throws, ASCII bytes are kept and each byte of 0x80 or above is written as \xNN,
// so 0xB0 shows as "\xb0". hex holds those four characters plus the terminator.
std::string ToUtf8(std::string cp949) {
    for (char& c : cp949) c = c == '\\' ? '/' : c;
    try {
        return os::Cp949ToUtf8(cp949);
    } catch (const os::EEncodingError&) {
        std::string shown;
        char hex[5];
        for (unsigned char c : cp949) {
            if (c < 0x80) {
                shown += static_cast<char>(c);
            } else {
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                shown += hex;
            }
        }
        return shown;
    }
}

// The return after the switch answers any value outside the listed enumerators.
const char* ReasonText(zip::TSkipReason reason) {
    switch (reason) {
        case zip::TSkipReason::BadPassword: return "wrong password";
        case zip::TSkipReason::NotOverwritten: return "exists, not overwritten";
        case zip::TSkipReason::CannotOpen: return "cannot open";
        case zip::TSkipReason::CannotCreate: return "cannot create";
        case zip::TSkipReason::UnsafeName: return "unsafe name";
        case zip::TSkipReason::UnsupportedMethod: return "unsupported method";
        case zip::TSkipReason::Damaged: return "damaged";
        case zip::TSkipReason::SkippedByHandler: return "skipped";
    }
    return "failed";
}

// The directory must be read before Count and Entry are used. Each line is name, uncompressed
// size, compressed size, method and the CRC as eight lowercase hex digits, separated by tabs.
// Errors arrive as exceptions, so the result here is always 0.
int List(zip::TUnzipper& unzip) {
    unzip.ReadZip();
    for (int i = 0; i < unzip.Count(); ++i) {
        const zip::TZipHeaderInfo& e = unzip.Entry(i);
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", e.crc32);
        std::cout << ToUtf8(e.FullName()) << '\t' << e.uncompressedSize << '\t' << e.compressedSize << '\t'
                  << e.method << '\t' << crc << '\n';
    }
    return 0;
}

// Extracts every entry; `label` names the outcome of a sound entry.
int Extract(zip::TUnzipper& unzip, const std::string& dest, const std::string& label) {
    unzip.SetDestDir(dest);
    // DoAll selects every entry, and the report's selected count is the total that extraction is
    // measured against.
    unzip.DoAll = true;
    unzip.RecreateDirs = true;
    // The lambda captures label by reference, which stays valid because UnZip runs inside this
    // call.
    unzip.OnEndUnZip = [&](zip::TUnzipper& u, int index, const std::string&) {
        std::cout << label << ' ' << ToUtf8(u.Entry(index).FullName()) << '\n';
    };
    const int extracted = unzip.UnZip();
    const zip::TUnzipReport& report = unzip.LastReport();
    for (const zip::TUnzipFailure& f : report.failures)
        std::cout << "FAILED " << ToUtf8(f.name) << ": " << ReasonText(f.reason) << " (" << ToUtf8(f.message) << ")\n";
    std::cout << (label == "OK" ? "tested " : "extracted ") << extracted << " of " << report.selected << '\n';
    // Exit status 0 only when every selected entry came out. One reported failure among 5 selected
    // gives 1.
    return extracted == report.selected ? 0 : 1;
}

// Tests by extracting into a fresh scratch folder that is removed whether extraction returns or
// throws. mkdtemp rewrites the trailing XXXXXX in place, so the pattern's own buffer is passed.
// The UTF-8 name is kept for remove_all, and only the library gets CP949.
int Test(zip::TUnzipper& unzip) {
    std::string pattern = os::TempDirectory() + "ziptool-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    // The scratch folder starts empty, so overwrite never has to refuse there.
    unzip.OverwriteMode = zip::TUZOverwriteMode::Always;
    int result = 1;
    try {
        result = Extract(unzip, os::Utf8ToCp949(pattern), "OK");
    } catch (...) {
        std::filesystem::remove_all(pattern);
        throw;
    }
    std::filesystem::remove_all(pattern);
    return result;
}

// Runs the zipper as the ledger's backup does: paths stored, an existing
// archive updated; --relative stores them relative to the current folder.
int Create(const Options& o) {
    zip::TZipper zip;
    zip.SetZipName(os::Utf8ToCp949(o.positional[0]));
    zip.SetStorePaths(true);
    if (o.relative) {
        zip.SetRootDir(os::CurrentDirectory());
        zip.SetRelativePaths(true);
    }
    zip.Recurse = o.recurse;
    // The level is checked here, after Parse, since Parse accepts any number.
    if (o.level < 0 || o.level > 9) throw std::invalid_argument("--level takes 0 to 9");
    zip.PackLevel = o.level;
    zip.Password = o.password;
    if (o.blockSize != 0) {
        // BlockSize is an int32, so negative values and anything above INT32_MAX are refused
        // before the cast.
        if (o.blockSize < 0 || o.blockSize > INT32_MAX) throw std::invalid_argument("--block-size out of range");
        zip::TMultiZipInfo info;
        info.MultiMode = zip::TMultiMode::mmBlocks;
        // The first block gets the same size as the rest.
        info.BlockSize = info.FirstBlockSize = static_cast<std::int32_t>(o.blockSize);
        zip.SetMultiZipInfo(info);
    }
    // positional[0] is the archive, and every later argument is a pattern.
    for (std::size_t i = 1; i < o.positional.size(); ++i) zip.FilesList.push_back(os::Utf8ToCp949(o.positional[i]));
    zip.OnEndZip = [](zip::TZipper&, const std::string& name, std::uint32_t, std::uint32_t, std::int64_t) {
        std::cout << "added " << ToUtf8(name) << '\n';
    };
    const int zipped = zip.Zip();
    for (const zip::TUnzipFailure& f : zip.LastZipReport().failures)
        std::cout << "SKIPPED " << ToUtf8(f.name) << ": " << ReasonText(f.reason) << " (" << ToUtf8(f.message) << ")\n";
    std::cout << "archive " << ToUtf8(zip.ZipName()) << '\n';
    std::cout << "zipped " << zipped << '\n';
    // Any skipped file gives exit status 1, however many were zipped.
    return zip.LastZipReport().failures.empty() ? 0 : 1;
}

int Usage() {
    std::cerr << "usage: ziptool list ARCHIVE\n"
                 "       ziptool test ARCHIVE [--password P]\n"
                 "       ziptool extract ARCHIVE DESTDIR [--password P] [--overwrite]\n"
                 "       ziptool create ARCHIVE [--level N] [--password P] [--recurse] [--relative]\n"
                 "                      [--block-size BYTES] PATTERN...\n";
    // Status 2 marks misuse, apart from the 1 used for failures.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Needs at least a command and one argument.
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    try {
        const Options o = Parse(argc, argv);
        // create takes an archive and any number of patterns, possibly none.
        if (command == "create") return o.positional.empty() ? Usage() : Create(o);
        // extract wants the archive and a destination, while list and test want only the archive.
        // An unknown command also ends in usage.
        const std::size_t wanted = command == "extract" ? 2 : 1;
        if (o.positional.size() != wanted || (command != "list" && command != "test" && command != "extract"))
            return Usage();
        zip::TUnzipper unzip;
        unzip.SetZipName(os::Utf8ToCp949(o.positional[0]));
        unzip.Password = o.password;
        if (command == "list") return List(unzip);
        if (command == "test") return Test(unzip);
        // Without --overwrite, existing files are never replaced.
        unzip.OverwriteMode = o.overwrite ? zip::TUZOverwriteMode::Always : zip::TUZOverwriteMode::Never;
        return Extract(unzip, os::Utf8ToCp949(o.positional[1]), "extracted");
    } catch (const zip::EBadZipFile& e) {
        std::cerr << "ziptool: " << e.what() << " (" << ToUtf8(e.Detail()) << ")\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "ziptool: " << ToUtf8(e.what()) << '\n';
        return 1;
    }
}
