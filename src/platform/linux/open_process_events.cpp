#include "platform/linux/open_process_events.h"

#include "platform/linux/connector_events.h"
#include "platform/linux/pid_poll_events.h"

namespace qv {

std::unique_ptr<ProcessEventSource> openProcessEvents() {
    if (auto connector = std::make_unique<ConnectorEvents>(); connector->start()) {
        return connector;
    }
    if (auto poll = std::make_unique<PidPollEvents>(); poll->start()) {
        return poll;
    }
    return nullptr;
}

} // namespace qv
