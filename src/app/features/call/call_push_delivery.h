#pragma once

#include "features/call/call_notification_delivery.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

class CallController;
class CallControllerSlot;
class CallSyncService;
class WindowContainer;

// The incoming call of a tapped notification, or of the notification that
// launched the app, goes into the call intake as if its invitation had come
// over the socket: once per call id, only while fresh and complete. Its
// notification is withdrawn once the call leaves the ringing phase.
class CallPushDelivery : public CallNotificationDelivery {
    Q_OBJECT
    QML_ELEMENT

public:
    struct Parts : Reach {
        CallSyncService* sync = nullptr;
        CallControllerSlot* calls = nullptr;

        [[nodiscard]] static Parts from(WindowContainer& container);
    };

    explicit CallPushDelivery(QObject* parent = nullptr);

    // Takes the presenter's tap callback and its launch payload.
    void start(Parts parts);
    QCoro::Task<> deliver(QString payload) override;

protected:
    void startIn(WindowContainer& container) override;

private:
    void watchSession();
    void syncIncomingNotice();

    Parts parts_;
    bool noticePending_ = false;
    QPointer<CallController> watched_;
};

} // namespace tessaro
