#pragma once

#include "ui/form_roles.h"

#include <QString>
#include <array>

namespace qv::ui {

// What each control of the quick-start tour is for; see MainRole.
enum class TourRole { Window, Caption, Next, Page };

using TourControl = FormControl<TourRole>;

namespace tour_form {

// In stacking order, the lowest first. The window has no title text: Qt gives an empty title the
// application's name, so the title is a blank; screen readers name the window by its caption.
constexpr std::array kControls = {
    TourControl{TourRole::Window, "Form3", twips(0, 0, 9675, 6480), " ", nullptr, "Quorvane Quickstart"},
    TourControl{TourRole::Caption, "Label1", twips(120, 0, 2895, 375), "Quorvane Quickstart", nullptr,
                nullptr, FormFontSpec{Face::FranklinGothicMedium, 14.25}},
    TourControl{TourRole::Next, "Label6", twips(8880, 0, 735, 255), "Next", nullptr, nullptr,
                FormFontSpec{Face::Arial, 12, true}},
    TourControl{TourRole::Page, "Image7", twips(0, 480, 9690, 6030)},
};

} // namespace tour_form

template <> struct FormTable<TourRole> { static constexpr const auto& controls = tour_form::kControls; };
static_assert(rolesInOrder(tour_form::kControls) && tour_form::kControls.back().role == TourRole::Page);

} // namespace qv::ui
