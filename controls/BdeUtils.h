#pragma once
// The locate object every lookup control gets. The system's datasets have
// no key-search fast paths, so it takes the general paths; its field-type
// check makes a locate with text the key field cannot hold fail quietly.
#include "controls/DBUtils.h"

namespace orrisel::controls {

class TDBLocate : public TLocateObject {
protected:
    void CheckFieldType(data::TField& field) override;
    bool FilterApplicable() override { return true; }
};

// Makes CreateLocate give TDBLocate objects (done when the program starts).
void InstallDBLocate();

}  // namespace orrisel::controls
