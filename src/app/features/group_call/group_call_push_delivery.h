#pragma once

#include "features/call/call_notification_delivery.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tessaro {

class WindowContainer;

// A group-call invitation from a tapped notification, or from the one that
// launched the application, opens the group-call page: once per invitation,
// only while fresh and with a conversation to open. The desktop presenter
// never taps and has no launch payload, so here it stays idle.
class GroupCallPushDelivery : public CallNotificationDelivery {
    Q_OBJECT
    QML_ELEMENT

public:
    struct Parts : Reach {
        // A one-to-one call is active.
        std::function<bool()> callBusy;
        std::function<void(const QString& route)> push;
        std::function<void(const QString& key)> toast;

        [[nodiscard]] static Parts from(WindowContainer& container);
    };

    explicit GroupCallPushDelivery(QObject* parent = nullptr);

    // Takes the presenter's tap callback, then delivers its launch payload.
    void start(Parts parts);
    QCoro::Task<> deliver(QString payload) override;

protected:
    void startIn(WindowContainer& container) override;

private:
    Parts parts_;
};

} // namespace tessaro
