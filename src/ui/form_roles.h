#pragma once

#include "ui/form_style.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <optional>

namespace qv::ui {

// A font as a form's table gives it.
struct FormFontSpec {
    Face face;
    double points;
    bool bold = false;
};

inline QFont formFont(const FormFontSpec& spec) {
    return formFont(spec.face, spec.points, spec.bold);
}

// A control of a form as its table gives it: what it is for, the name it goes by (objectName, which
// tests, the picture makers and accessibility tools look it up by), its place in pixels, its caption,
// tooltip, accessible name and font (none: the form's).
template <typename Role> struct FormControl {
    Role role;
    const char* name;
    QRect place;
    const char* text = nullptr;
    const char* tip = nullptr;
    const char* accessibleName = nullptr;
    std::optional<FormFontSpec> font = std::nullopt;
};

// Whether a table lists its roles in their order, so that a role is its row.
template <typename Table> constexpr bool rolesInOrder(const Table& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].role) != i) {
            return false;
        }
    }
    return true;
}

// Each form's table, in its roles' order: FormTable<Role>::controls.
template <typename Role> struct FormTable;

template <typename Role> constexpr const FormControl<Role>& control(Role role) {
    return FormTable<Role>::controls[static_cast<std::size_t>(role)];
}

template <typename Role> QString objectName(Role role) {
    return QString::fromLatin1(control(role).name);
}

// The control's caption, empty for none.
template <typename Role> QString textOf(Role role) {
    const char* text = control(role).text;
    return text == nullptr ? QString() : QString::fromLatin1(text);
}

// Gives a widget its table's name, tip, accessible name and font.
template <typename Role> void dress(QWidget* widget, Role role) {
    const FormControl<Role>& form = control(role);
    widget->setObjectName(QString::fromLatin1(form.name));
    if (form.tip != nullptr) {
        widget->setToolTip(QString::fromLatin1(form.tip));
    }
    if (form.accessibleName != nullptr) {
        widget->setAccessibleName(QString::fromLatin1(form.accessibleName));
    }
    if (form.font) {
        widget->setFont(formFont(*form.font));
    }
}

// Dresses a widget and puts it in its table's place.
template <typename Role> void dressAndPlace(QWidget* widget, Role role) {
    dress(widget, role);
    widget->setGeometry(control(role).place);
}

} // namespace qv::ui
