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
#include <tuple>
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

// One row per box of an array of boxes (the octets of an address, the bytes of a MAC), named in
// order; the names must cover the array:
//     T55_BOXES(gatewayMacOctets, "EditMac7", "EditMac8", "EditMac9", "EditMac10", "EditMac11",
//               "EditMac12"),
// gives the rows of gatewayMacOctets[0] to gatewayMacOctets[5], as T55_CONTROL would.
#define T55_BOX_ROW(objectName, field, index, count)                                       \
    {                                                                                      \
        objectName, #field "[" #index "]",                                                 \
            [](const Controls& c) -> QObject* {                                            \
                static_assert(                                                             \
                    std::tuple_size_v<std::remove_cvref_t<decltype(c.field)>> == (count),  \
                    "T55_BOXES names every box of " #field " once");                       \
                return c.field[index];                                                     \
            },                                                                             \
            &::t55::ui::detail::PointeeOf<                                                 \
                decltype(std::declval<const Controls&>().field[index])>::staticMetaObject, \
            nullptr, nullptr                                                               \
    }
#define T55_BOXES_2(f, n, a, b) T55_BOX_ROW(a, f, 0, n), T55_BOX_ROW(b, f, 1, n)
#define T55_BOXES_3(f, n, a, b, c) T55_BOXES_2(f, n, a, b), T55_BOX_ROW(c, f, 2, n)
#define T55_BOXES_4(f, n, a, b, c, d) T55_BOXES_3(f, n, a, b, c), T55_BOX_ROW(d, f, 3, n)
#define T55_BOXES_5(f, n, a, b, c, d, e) T55_BOXES_4(f, n, a, b, c, d), T55_BOX_ROW(e, f, 4, n)
#define T55_BOXES_6(f, n, a, b, c, d, e, g) \
    T55_BOXES_5(f, n, a, b, c, d, e), T55_BOX_ROW(g, f, 5, n)
#define T55_BOXES_7(f, n, a, b, c, d, e, g, h) \
    T55_BOXES_6(f, n, a, b, c, d, e, g), T55_BOX_ROW(h, f, 6, n)
#define T55_BOXES_8(f, n, a, b, c, d, e, g, h, i) \
    T55_BOXES_7(f, n, a, b, c, d, e, g, h), T55_BOX_ROW(i, f, 7, n)
#define T55_BOXES_PICK(_1, _2, _3, _4, _5, _6, _7, _8, picked, ...) picked
#define T55_BOXES(field, ...)                                                                    \
    T55_BOXES_PICK(__VA_ARGS__, T55_BOXES_8, T55_BOXES_7, T55_BOXES_6, T55_BOXES_5, T55_BOXES_4, \
                   T55_BOXES_3, T55_BOXES_2, )                                                   \
    (field, T55_BOXES_PICK(__VA_ARGS__, 8, 7, 6, 5, 4, 3, 2, ), __VA_ARGS__)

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
