#pragma once

#include "core/i18n/fallback_translate.h"
#include "core/i18n/translate.h"
#include "core/notify/push_data.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace tessaro {

class Clock;
class MessageNotificationPresenter;

// The calls whose ring notifications were shown last. A cancel compares its
// call id with these, so they belong to the whole process rather than to
// one handler: the background entry makes a new handler for every push.
struct PushCallIds {
    // The one-to-one call whose ring was shown last.
    QString incomingCallId;
    // The group call whose invitation was shown last.
    QString groupCallId;
};

// The process's one PushCallIds.
[[nodiscard]] PushCallIds& processPushCallIds();

// Turns one push data message into a call ring, a call cancel, a group-call
// invitation, a group-call end or a message notification, each through a
// presenter made for that one action. A failing presenter is logged and
// never reaches the caller.
class PushNotificationHandler {
public:
    // Makes the presenter of one action; it is given the handler's
    // translations (with an empty fallback).
    using PresenterFactory =
        std::function<std::unique_ptr<MessageNotificationPresenter>(const Translate&)>;

    struct Parts {
        // The signed-in user's id, empty when there is none.
        std::function<QString()> myUserId;
        FallbackTranslate translate;
        // Opens the preference store and loads the translations; run before
        // the first push is handled. May fail.
        std::function<QCoro::Task<>()> prepare;
        const Clock& clock;
        // The desktop's presenter (it shows nothing) unless replaced.
        PresenterFactory presenters = localPresenters();
        PushCallIds* callIds = &processPushCallIds();
    };

    explicit PushNotificationHandler(Parts parts);

    // Never throws for a failing presenter.
    QCoro::Task<> handle(QVariantMap data);

    [[nodiscard]] static PresenterFactory localPresenters();

private:
    QCoro::Task<> prepareOnce();
    QCoro::Task<> showIncomingCall(PushData push);
    QCoro::Task<> showGroupCallRing(PushData push);
    QCoro::Task<> cancelIncomingCall(QString callId);
    QCoro::Task<> cancelGroupCallRing(QString callId);
    QCoro::Task<> showMessage(PushData push);

    // The handler's translations with an empty fallback, as a Translate.
    [[nodiscard]] Translate plainTranslate() const;
    [[nodiscard]] QString sendTimeText(qint64 ms) const;

    Parts parts_;
    bool prepared_ = false;
};

} // namespace tessaro
