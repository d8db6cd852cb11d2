#pragma once

#include "core/i18n/translate.h"
#include "core/notify/incoming_call_notification.h"
#include "core/notify/message_notification.h"
#include "core/platform/provider.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace tessaro {

// Shows and withdraws the system's notifications (new messages, incoming
// calls, group-call invitations), tells which conversation or call a
// notification brought the application up with, and holds the callbacks for
// taps on call notifications.
class MessageNotificationPresenter {
public:
    // Takes the "payload" text of the tapped call notification.
    using TapCallback = std::function<void(const QString& payload)>;

    virtual ~MessageNotificationPresenter() = default;

    // Prepares notifications; the conversation whose notification started the
    // application, if any.
    virtual QCoro::Task<std::optional<QString>> initialize() = 0;
    // Whether notifications may be shown.
    virtual QCoro::Task<bool> enabled() = 0;
    // Asks the user to allow notifications; whether they are allowed.
    virtual QCoro::Task<bool> requestPermission() = 0;
    // The incoming-call payload that started the application, given once.
    virtual QCoro::Task<std::optional<QString>> takeLaunchIncomingCall() = 0;
    // The group-call payload that started the application, given once.
    virtual QCoro::Task<std::optional<QString>> takeLaunchGroupCall() = 0;

    virtual QCoro::Task<> show(MessageNotification notification) = 0;
    // Withdraws that conversation's notifications (the chat was opened).
    virtual QCoro::Task<> cancelConversation(QString conversationId) = 0;
    // Withdraws every notification (the account changed).
    virtual QCoro::Task<> cancelAll() = 0;
    virtual QCoro::Task<> showIncomingCall(IncomingCallNotification notification) = 0;
    virtual QCoro::Task<> cancelIncomingCall() = 0;
    virtual QCoro::Task<> showGroupCallRing(IncomingCallNotification notification) = 0;
    virtual QCoro::Task<> cancelGroupCallRing() = 0;

    // Set by the hosts that open a call from a tapped notification.
    void setOnIncomingCallTap(TapCallback callback) { onIncomingCallTap_ = std::move(callback); }
    void setOnGroupCallTap(TapCallback callback) { onGroupCallTap_ = std::move(callback); }
    [[nodiscard]] const TapCallback& onIncomingCallTap() const { return onIncomingCallTap_; }
    [[nodiscard]] const TapCallback& onGroupCallTap() const { return onGroupCallTap_; }

private:
    TapCallback onIncomingCallTap_;
    TapCallback onGroupCallTap_;
};

// The desktop build's presenter: it shows and withdraws nothing, never
// started the application from a notification, and allows notifications.
class LocalMessageNotificationPresenter final : public MessageNotificationPresenter {
public:
    // A presenter that renders would name its texts through translate; this
    // one renders nothing.
    explicit LocalMessageNotificationPresenter(Translate translate = {});

    QCoro::Task<std::optional<QString>> initialize() override;
    QCoro::Task<bool> enabled() override;
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<std::optional<QString>> takeLaunchIncomingCall() override;
    QCoro::Task<std::optional<QString>> takeLaunchGroupCall() override;

    QCoro::Task<> show(MessageNotification notification) override;
    QCoro::Task<> cancelConversation(QString conversationId) override;
    QCoro::Task<> cancelAll() override;
    QCoro::Task<> showIncomingCall(IncomingCallNotification notification) override;
    QCoro::Task<> cancelIncomingCall() override;
    QCoro::Task<> showGroupCallRing(IncomingCallNotification notification) override;
    QCoro::Task<> cancelGroupCallRing() override;

private:
    Translate translate_;
    // The payloads of a call notification that started the application;
    // nothing on the desktop sets them.
    std::optional<QString> launchIncomingCall_;
    std::optional<QString> launchGroupCall_;
};

extern const Provider<MessageNotificationPresenter> messageNotificationPresenterProvider;

} // namespace tessaro
