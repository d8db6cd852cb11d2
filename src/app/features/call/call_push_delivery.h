#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tessaro {

class CallController;
class CallControllerSlot;
class CallSyncService;
class Clock;
class MessageNotificationPresenter;
class Scheduler;
class WindowContainer;

// The incoming call of a tapped notification, or of the notification that
// launched the app, goes into the call intake as if its invitation had come
// over the socket: once per call id, only while fresh and complete. Its
// notification is withdrawn once the call leaves the ringing phase.
class CallPushDelivery : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    struct Parts {
        std::function<QString()> userId;
        CallSyncService* sync = nullptr;
        CallControllerSlot* calls = nullptr;
        MessageNotificationPresenter* presenter = nullptr;
        Scheduler* scheduler = nullptr;
        const Clock* clock = nullptr;

        [[nodiscard]] static Parts from(WindowContainer& container);
    };

    explicit CallPushDelivery(QObject* parent = nullptr);
    ~CallPushDelivery() override;

    // Takes the presenter's tap callback and its launch payload.
    void start(Parts parts);
    QCoro::Task<> deliver(QString payload);

protected:
    void classBegin() override {}
    void componentComplete() override;

private:
    QCoro::Task<> deliverLaunchPayload();
    void watchSession();
    void syncIncomingNotice();

    Parts parts_;
    QSet<QString> handled_;
    bool noticePending_ = false;
    QPointer<CallController> watched_;
};

} // namespace tessaro
