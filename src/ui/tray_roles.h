#pragma once

#include "ui/form_roles.h"

#include <array>

namespace qv::ui {

// What each named part of the tray and its hidden menus' form is for; see MainRole.
enum class TrayRole { Icon, Form, RefreshMenu, High, Medium, Low, RightMenu, Show, Exit };

// A menu's text is its title, an item's its caption; none has a place or a font.
using TrayControl = FormControl<TrayRole>;

namespace tray_form {

constexpr std::array kControls = {
    TrayControl{TrayRole::Icon, "trayIcon", {}},
    TrayControl{TrayRole::Form, "Form1", {}},
    TrayControl{TrayRole::RefreshMenu, "mnurefresh", {}, "Refresh"},
    TrayControl{TrayRole::High, "mnuHigh", {}, "High"},
    TrayControl{TrayRole::Medium, "mnuMed", {}, "Medium"},
    TrayControl{TrayRole::Low, "mnuLow", {}, "Low"},
    TrayControl{TrayRole::RightMenu, "mnuright", {}, "Right"},
    TrayControl{TrayRole::Show, "mnuShow", {}, "Show"},
    TrayControl{TrayRole::Exit, "mnuExit", {}, "Exit"},
};

} // namespace tray_form

template <> struct FormTable<TrayRole> { static constexpr const auto& controls = tray_form::kControls; };
static_assert(rolesInOrder(tray_form::kControls) && tray_form::kControls.back().role == TrayRole::Exit);

} // namespace qv::ui
