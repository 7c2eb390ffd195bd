// A process that reserves one temporary disk table name without a private
// directory, prints it and exits normally; the tests check what is left.
#include <cstdio>

#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"

int main() {
    using namespace orrisel::engine;
    StartEngine();
    int result = 0;
    try {
        std::printf("%s\n", GetEngineSession().MakeTempTableName(false).c_str());
    } catch (const EDbEngineError& e) {
        std::printf("error %u\n", static_cast<unsigned>(e.ErrorCode()));
        result = 1;
    }
    StopEngine();
    return result;
}
