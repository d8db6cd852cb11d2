#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// The colour and short label of a source's round badge.
struct NewsSourceStyle {
    QColor color;
    QString label;

    // Any key that is not a built-in source gets the green "N".
    [[nodiscard]] static NewsSourceStyle of(const QString& key);
    // The label's font size for a badge of this diameter.
    [[nodiscard]] double fontSize(double diameter) const;
};

// NewsSourceStyle for QML: NewsStyles.color(key), .label(key), .fontSize(key, d).
class NewsStyles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QColor color(const QString& key) const { return NewsSourceStyle::of(key).color; }
    Q_INVOKABLE QString label(const QString& key) const { return NewsSourceStyle::of(key).label; }
    Q_INVOKABLE double fontSize(const QString& key, double diameter) const
    {
        return NewsSourceStyle::of(key).fontSize(diameter);
    }
};

} // namespace tessaro
