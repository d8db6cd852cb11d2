#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// The box rules for QML: {width, height, fit} in px, a side of 0 left to the
// picture.
class MediaBoxRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QVariantMap imageBox(double fixMode, double width, double height,
                                     double layoutWidth) const;
    Q_INVOKABLE QVariantMap videoBox(double width, double height, double layoutWidth) const;
};

} // namespace tessaro
