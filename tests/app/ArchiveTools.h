#pragma once
// For the backup and restore tests: commands, file contents, and zip
// archives made and read by Python's zipfile, so the ledger's archives are
// checked by another implementation and damaged ones made on purpose.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orrisel::app::testing {

namespace fs = std::filesystem;

// A command's standard output and exit status.
inline std::pair<std::string, int> RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {out, -1};
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    return {out, pclose(pipe)};
}

inline std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Every file below `root` with its bytes, by path relative to it.
inline std::map<std::string, std::string> FilesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& file : fs::recursive_directory_iterator(root))
        if (file.is_regular_file()) files[fs::relative(file.path(), root).generic_string()] = Bytes(file.path());
    return files;
}

// An archive of the given entries, deflated; the entry named `damaged` is
// stored and one byte of its data changed afterwards, so its CRC-32 fails.
inline void WriteZip(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& entries,
                     const std::string& damaged = {}) {
    const fs::path sources = archive.string() + ".sources";
    fs::create_directories(sources);
    std::string args;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        WriteBytes(sources / std::to_string(i), entries[i].second);
        args += " '" + entries[i].first + "' '" + (sources / std::to_string(i)).string() + "'";
    }
    const std::string script =
        "import sys, zipfile\n"
        "a, damaged, rest = sys.argv[1], sys.argv[2], sys.argv[3:]\n"
        "with zipfile.ZipFile(a, 'w') as z:\n"
        "    for name, src in zip(rest[::2], rest[1::2]):\n"
        "        method = zipfile.ZIP_STORED if name == damaged else zipfile.ZIP_DEFLATED\n"
        "        z.writestr(zipfile.ZipInfo(name, (2024, 3, 6, 10, 0, 0)), open(src, 'rb').read(), method)\n"
        "if damaged:\n"
        "    info = zipfile.ZipFile(a).getinfo(damaged)\n"
        "    data = bytearray(open(a, 'rb').read())\n"
        "    start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)\n"
        "    data[start + info.compress_size // 2] ^= 0xFF\n"
        "    open(a, 'wb').write(data)\n";
    std::ofstream(sources / "make.py") << script;
    RunCommand("python3 '" + (sources / "make.py").string() + "' '" + archive.string() + "' '" + damaged + "'" + args);
    fs::remove_all(sources);
}

// The entries of an archive with their bytes, as Python's zipfile reads them.
inline std::map<std::string, std::string> ArchiveEntries(const fs::path& archive) {
    auto [out, status] = RunCommand(
        "python3 -c 'import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
        "for n in z.namelist(): print(n, z.read(n).hex())' '" + archive.string() + "'");
    std::map<std::string, std::string> entries;
    if (status != 0) return entries;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = out.substr(start, end - start);
        const std::size_t space = line.rfind(' ');
        std::string bytes;
        for (std::size_t i = space + 1; i + 1 < line.size(); i += 2)
            bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        entries[line.substr(0, space)] = bytes;
    }
    return entries;
}

}  // namespace orrisel::app::testing
