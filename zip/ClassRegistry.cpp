/*
 * Keeps registered records in a map keyed by class name. The map is a function-local static built
 * on the first call, so registering from another static initializer finds it ready. A pointer
 * returned by find stays valid until that name is unregistered.
 */
#include "zip/ClassRegistry.h"

#include <map>

namespace orrisel::zip {

namespace {
std::map<std::string, tRegisterRec>& Registry() {
    static std::map<std::string, tRegisterRec> registry;
    return registry;
}
}  // namespace

void RegisterZipClass(tRegisterRec record) {
    const std::string name = record.className;
    Registry().emplace(name, std::move(record));
}

void UnregisterZipClass(const std::string& className) { Registry().erase(className); }

const tRegisterRec* FindZipClass(const std::string& className) {
    const auto found = Registry().find(className);
    return found == Registry().end() ? nullptr : &found->second;
}

}  // namespace orrisel::zip
