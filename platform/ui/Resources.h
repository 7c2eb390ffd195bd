#pragma once
// Pictures and cursors drawn for this program, kept in the Qt resource
// file and found by name without regard to case.
#include <QCursor>
#include <QImage>
#include <string>

#include "platform/os/Exception.h"

namespace orrisel::ui {

class EResNotFound : public Exception {
public:
    using Exception::Exception;
    static EResNotFound ForName(const std::string& name) { return EResNotFound("Resource " + name + " not found"); }
    static EResNotFound ForId(int id) { return ForName(std::to_string(id)); }
};

bool HasResource(const std::string& name);
// Throws EResNotFound when no picture has that name.
QImage LoadResourceImage(const std::string& name);
QCursor LoadResourceCursor(const std::string& name, int hotX, int hotY);

}  // namespace orrisel::ui
