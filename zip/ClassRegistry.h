#pragma once
// Classes known by name, so that object lists can be written to a stream
// and read back. The system registers none; a caller may.
#include "zip/ObjectList.h"

#include <functional>
#include <string>

namespace orrisel::zip {

struct tRegisterRec {
    std::string className;
    std::function<TZipObject*()> create;
    std::function<void(TZipObject&, TStream&)> read;
    std::function<void(const TZipObject&, TStream&)> write;
};

// A name registered already keeps its first registration.
void RegisterZipClass(tRegisterRec record);
void UnregisterZipClass(const std::string& className);
// nullptr when the name is not registered.
const tRegisterRec* FindZipClass(const std::string& className);

}  // namespace orrisel::zip
