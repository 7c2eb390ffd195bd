// Second process for the file handler's sharing tests. Prints one answer:
//   FileHandlerProbe open PATH shared|exclusive   -> status code, 0 when opened
//   FileHandlerProbe lock PATH OFFSET LENGTH      -> 1 when the range locked, else 0
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/base/FileHandler.h"

int main(int argc, char** argv) {
    using namespace orrisel::engine;
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s open PATH shared|exclusive | lock PATH OFFSET LENGTH\n", argv[0]);
        return 2;
    }
    StartEngine();
    TFileHandler file;
    file.SetFileName(argv[2]);
    const bool lock = std::strcmp(argv[1], "lock") == 0;
    if (lock && argc < 5) return 2;
    file.SetExclusive(!lock && std::strcmp(argv[3], "exclusive") == 0);
    try {
        file.Open();
    } catch (const EDbEngineError& e) {
        std::printf("%d\n", static_cast<int>(e.ErrorCode()));
        return 0;
    }
    if (lock) std::printf("%d\n", file.LockRegion(std::atoll(argv[3]), std::atoll(argv[4]), true) ? 1 : 0);
    else std::printf("0\n");
    return 0;
}
