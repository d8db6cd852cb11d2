#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tessaro {

class Clock;
class MessageNotificationPresenter;
class Scheduler;
class WindowContainer;

// A group-call invitation from a tapped notification, or from the one that
// launched the application, opens the group-call page: once per invitation,
// only while fresh and with a conversation to open. The desktop presenter
// never taps and has no launch payload, so here it stays idle.
class GroupCallPushDelivery : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    struct Parts {
        std::function<QString()> userId;
        MessageNotificationPresenter* presenter = nullptr;
        Scheduler* scheduler = nullptr;
        const Clock* clock = nullptr;
        // A one-to-one call is active.
        std::function<bool()> callBusy;
        std::function<void(const QString& route)> push;
        std::function<void(const QString& key)> toast;

        [[nodiscard]] static Parts from(WindowContainer& container);
    };

    static constexpr int kUserChecks = 20;
    static constexpr qint64 kUserCheckMs = 100;

    explicit GroupCallPushDelivery(QObject* parent = nullptr);
    ~GroupCallPushDelivery() override;

    // Takes the presenter's tap callback, then delivers its launch payload.
    void start(Parts parts);
    QCoro::Task<> deliver(QString payload);

protected:
    void classBegin() override {}
    void componentComplete() override;

private:
    QCoro::Task<> deliverLaunchPayload();

    Parts parts_;
    // Invitation keys seen, opened or not, for the host's lifetime.
    QSet<QString> handled_;
};

} // namespace tessaro
