// The control table of a window: for every control, the object name it carries, the member of
// the window's control record that holds it, and the handler its signal runs. The object names
// are the controls' historical names ("Edit2", "Button27"), kept so that notes and issues naming
// a control can be traced to its code in one step; nothing else in the code uses them.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QMetaObject>
#include <QObject>
#include <QWidget>
#include <span>
#include <type_traits>
#include <utility>

#include "ui/Facilities.h"

namespace t55::ui {

template <class Window, class Controls>
struct ControlEntry {
    const char* objectName;  // "Button27"
    const char* member;      // "readButton", as written in the control record
    QObject* (*widget)(const Controls&);
    const QMetaObject* type;              // the member's class, e.g. QPushButton
    void (Window::*handler)() = nullptr;  // run on click (buttons, check boxes) or activation
    const char* handlerName = nullptr;    // "readCardBlocks"
};

namespace detail {
template <class Pointer>
using PointeeOf = std::remove_pointer_t<std::remove_cvref_t<Pointer>>;
}  // namespace detail

// Table rows. Inside a table, `Controls` and `Window` name the record and the window class:
//     using Controls = MainWindowControls;
//     using Window = MainWindow;
//     T55_CONTROL("Edit2", machineNumberEdit),
//     T55_HANDLED("Button27", readButton, readCardBlocks),
#define T55_CONTROL(objectName, field)                                              \
    {                                                                               \
        objectName, #field, [](const Controls& c) -> QObject* { return c.field; },  \
            &::t55::ui::detail::PointeeOf<                                          \
                decltype(std::declval<const Controls&>().field)>::staticMetaObject, \
            nullptr, nullptr                                                        \
    }
#define T55_HANDLED(objectName, field, handlerFunction)                             \
    {                                                                               \
        objectName, #field, [](const Controls& c) -> QObject* { return c.field; },  \
            &::t55::ui::detail::PointeeOf<                                          \
                decltype(std::declval<const Controls&>().field)>::staticMetaObject, \
            &Window::handlerFunction, #handlerFunction                              \
    }

// Connects every handled control of a table to its handler: a button or check box on click, a
// combo box on activation. Each handler runs inside the guard, after `before` (when given).
template <class Window, class Controls, class Before>
void connectHandlers(Window* window, const Controls& controls,
                     std::span<const ControlEntry<Window, Controls>> table, Prompter& prompter,
                     Before before) {
    for (const auto& entry : table) {
        if (entry.handler == nullptr) {
            continue;
        }
        const auto handler = entry.handler;
        auto run = [window, handler, &prompter, before] {
            before();
            guarded(prompter, window, [window, handler] { (window->*handler)(); });
        };
        QObject* control = entry.widget(controls);
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            QObject::connect(button, &QAbstractButton::clicked, window, run);
        } else if (auto* list = qobject_cast<QComboBox*>(control)) {
            QObject::connect(list, &QComboBox::activated, window, run);
        }
    }
}

template <class Window, class Controls>
void connectHandlers(Window* window, const Controls& controls,
                     std::span<const ControlEntry<Window, Controls>> table, Prompter& prompter) {
    connectHandlers(window, controls, table, prompter, [] {});
}

}  // namespace t55::ui
