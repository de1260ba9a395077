#pragma once

#include "panel/actions.h"

#include <string>

namespace qv::test {

// The panel's target as a click on a row of `path` leaves it; a `fileRoot` puts the program in the
// mount namespace of that name, as FakeProcesses does, running a file of its own there.
inline PanelTarget panelTarget(const std::string& path, FourthAction fourthAction,
                               const std::string& fileRoot = {}) {
    PanelTarget target;
    target.path = path;
    target.fileRoot = fileRoot;
    target.mountNamespace = fileRoot;
    target.entry = fileRoot.empty() ? std::string() : std::string(kContainerEntryPrefix) + path;
    target.fourthAction = fourthAction;
    return target;
}

} // namespace qv::test
