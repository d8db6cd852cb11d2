#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

class SystemHealthNotifier;

// What SystemHealthBanner shows: the window's system-health hint ("none"
// while unknown, and always on the desktop) and the fix a tap asks for.
class SystemHealthBannerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged)
public:
    explicit SystemHealthBannerModel(QObject* parent = nullptr) : QObject(parent) {}

    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] QString hint() const;
    Q_INVOKABLE void fix();

signals:
    void hintChanged();

private:
    QPointer<SystemHealthNotifier> health_;
};

} // namespace tessaro
