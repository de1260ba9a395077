/*
 * Builds the Qt views before the monitor that draws on them, and records every exit code the
 * monitor asks for, passing each to the handler when one is set.
 */
#include "ui/qt_monitor.h"

namespace qv::ui {

QtMonitor::QtMonitor(const app::Services& services, const app::FrontEnd& frontEnd, app::Places places,
                     const app::Timings& timings)
    : m_views(services.iconFiles)
    , m_monitor(services, frontEnd, m_views.views(), std::move(places), timings, [this](int code) {
        m_finishedWith.push_back(code);
        if (m_onFinished) {
            m_onFinished(code);
        }
    }) {}

} // namespace qv::ui
