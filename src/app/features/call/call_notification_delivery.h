#pragma once

#include "core/notify/message_notification_presenter.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tessaro {

class Clock;
class Scheduler;
class WindowContainer;

// What the deliveries of call notifications share, a one-to-one call's or
// a group call's: in the main window only, they take the presenter's taps
// of their kind of notification and the payload that launched the
// application, wait up to 2 s for the signed-in user, read the payload as a
// JSON object and act on each call once. The desktop presenter never taps
// and has no launch payload, so on the desktop they stay idle.
class CallNotificationDelivery : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS

public:
    // What every delivery reaches of its window.
    struct Reach {
        std::function<QString()> userId;
        MessageNotificationPresenter* presenter = nullptr;
        Scheduler* scheduler = nullptr;
        const Clock* clock = nullptr;

        void fillFrom(WindowContainer& container);
    };

    static constexpr int kUserChecks = 20;
    static constexpr qint64 kUserCheckMs = 100;

    ~CallNotificationDelivery() override;

    virtual QCoro::Task<> deliver(QString payload) = 0;

protected:
    // The kind of notification a delivery takes, and its log lines.
    struct Kind {
        QStringView tag;
        // Names the delivery's background tasks.
        QString name;
        void (MessageNotificationPresenter::*setTap)(MessageNotificationPresenter::TapCallback);
        QCoro::Task<std::optional<QString>> (MessageNotificationPresenter::*takeLaunch)();
        // The window's services could not be read.
        QString unavailableLine;
        // Reading the launch payload failed (the error follows).
        QString launchFailedLine;
        // Nobody signed in after the wait.
        QString noUserLine;
    };

    CallNotificationDelivery(Kind kind, QObject* parent);

    void classBegin() override {}
    void componentComplete() override;
    // The delivery's own start from the main window's services.
    virtual void startIn(WindowContainer& container) = 0;

    // Takes the taps, then delivers the launch payload.
    void listen(Reach reach);
    // Waits until a user is signed in, or gives up after kUserChecks checks
    // with a log line and goes on.
    QCoro::Task<> awaitUser();
    // Text that is no JSON object reads as the empty map.
    [[nodiscard]] static QJsonObject payloadMap(const QString& payload);
    // True the first time a key comes; it is kept for the delivery's life.
    bool firstTime(const QString& key);
    [[nodiscard]] QString userId() const { return reach_.userId ? reach_.userId() : QString(); }

private:
    QCoro::Task<> deliverLaunchPayload();

    Kind kind_;
    Reach reach_;
    QSet<QString> handled_;
};

} // namespace tessaro
