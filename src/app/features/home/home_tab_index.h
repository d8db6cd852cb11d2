#pragma once

#include "core/platform/provider.h"

#include <QObject>

namespace tessaro {

// The selected home tab of one window: the home shell and the desktop
// frame's rail read and write it; it outlives both. Always 0 … 3.
class HomeTabIndex final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] int index() const { return index_; }
    void setIndex(int index);

signals:
    void indexChanged(int index);

private:
    int index_ = 0;
};

extern const Provider<HomeTabIndex> homeTabIndexProvider;

} // namespace tessaro
