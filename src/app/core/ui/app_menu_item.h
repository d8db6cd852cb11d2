#pragma once

#include <QString>
#include <QVariant>

namespace tessaro {

// One entry of a pop-up context menu: its label and the value the menu
// answers with when it is chosen (an action of the caller's own kind).
template<typename T = QVariant>
struct AppMenuItem {
    T value;
    QString label;
};

} // namespace tessaro
