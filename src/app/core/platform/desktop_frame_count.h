#pragma once

#include "core/platform/provider.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// How many full-window desktop frames (the three-column frame, the desktop
// login view, the wide group-call page) are on screen in one window. The
// desktop shell narrows the pages to a phone column only while it is 0.
class DesktopFrameCount : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it through DesktopFlags.frames")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit DesktopFrameCount(QObject* parent = nullptr) : QObject(parent) {}

    [[nodiscard]] int count() const { return count_; }
    // Frame scopes count themselves in (+1) and out (-1).
    void add(int delta);

signals:
    void countChanged();

private:
    int count_ = 0;
};

// One count per window, starting at 0.
extern const Provider<DesktopFrameCount> desktopFrameActiveProvider;

} // namespace tessaro
