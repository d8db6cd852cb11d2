#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace tessaro {

// The colour of a dialog button's label: near black, muted blue, red.
enum class VelicDialogTone { plain, primary, danger };

// One button of a dialog. Tapping it closes the dialog with value (an invalid
// value closes it with nothing), or runs onTap instead when there is one.
struct VelicDialogAction {
    QString label;
    QVariant value;
    VelicDialogTone tone = VelicDialogTone::plain;
    std::function<void()> onTap;
};

} // namespace tessaro
