// A second process for the file sharing tests: opens and locks one file as
// told on stdin, one command per line, and answers each on stdout.
//   open ro|rw shared|excl   -> ok | sharing | error <message>
//   lock OFFSET LENGTH       -> ok | refused
//   unlock OFFSET LENGTH     -> ok | refused
//   closeother               -> ok   (opens the file once more and closes that)
//   close                    -> ok
//   quit
#include "platform/os/File.h"
#include "platform/os/OsError.h"

#include <iostream>
#include <sstream>
#include <string>

using namespace orrisel::os;

namespace {

std::string Open(File& file, const std::string& path, const std::string& access, const std::string& share) {
    try {
        file = File::Open(path, access == "ro" ? FileAccess::ReadOnly : FileAccess::ReadWrite,
                          share == "excl" ? ShareMode::Exclusive : ShareMode::DenyNone);
        return "ok";
    } catch (const EOSError& e) {
        return e.IsSharingViolation() ? "sharing" : "error " + e.Message();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: oslock FILE (commands on stdin)\n";
        return 2;
    }
    const std::string path = argv[1];
    File file;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command, a, b;
        in >> command >> a >> b;
        std::string reply;
        if (command == "quit") break;
        if (command == "open") {
            reply = Open(file, path, a, b);
        } else if (command == "lock" || command == "unlock") {
            std::uint64_t offset = std::stoull(a), length = std::stoull(b);
            bool done = command == "lock" ? file.LockRange(offset, length) : file.UnlockRange(offset, length);
            reply = done ? "ok" : "refused";
        } else if (command == "closeother") {
            File::Open(path, FileAccess::ReadOnly, ShareMode::DenyNone).Close();
            reply = "ok";
        } else if (command == "close") {
            file.Close();
            reply = "ok";
        } else {
            reply = "error unknown command " + command;
        }
        std::cout << reply << std::endl;
    }
    return 0;
}
