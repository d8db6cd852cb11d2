/*
 * Sorts each push into one of five actions and carries it out through a presenter made just for
 * that action. handle parses the data, prepares once, then dispatches. The ring methods record the
 * call's id in the shared PushCallIds and the cancel methods compare against it, which is how a
 * late cancel for an earlier call leaves the current ring alone. Presenter failures end in the
 * log, while OwnerGone is passed on.
 */
#include "domain/notify/push_notification_handler.h"

#include "core/i18n/app_i18n.h"
#include "core/notify/message_notification_presenter.h"
#include "core/util/clock.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "domain/call/incoming_call_push.h"
#include "domain/group_call/group_call_push.h"
#include "domain/notify/message_notification_rules.h"
#include "core/util/owner_guard.h"

#include <QDateTime>
#include <exception>

namespace tessaro {

namespace {

constexpr QStringView kPushTag = u"[推送]";

void log(const QString& text)
{
    logEvent(kPushTag, text);
}

QString whatOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// The call a ring belongs to: the signal's "id", else its "msg_id".
QString callIdOfSignal(const QJsonObject& signal)
{
    // Trimming comes before the test, so an id of blanks counts as missing: id " " with msg_id "
    // 42 " gives "42".
    const QString id = asText(signal.value(QStringLiteral("id"))).trimmed();
    return id.isEmpty() ? asText(signal.value(QStringLiteral("msg_id"))).trimmed() : id;
}

// Binds one fallback for every key and copies both arguments, so the result can outlive them.
// Parameters are filled in after the lookup, and therefore into a fallback text as well.
Translate withFallback(const FallbackTranslate& translate, const QString& fallback)
{
    return [translate, fallback](const QString& key, const TranslateParams& params) {
        return AppI18n::fill(translate(key, fallback), params);
    };
}

} // namespace

PushCallIds& processPushCallIds()
{
    // Lives until the process ends, so the pointer that Parts holds by default stays valid for any
    // handler.
    static PushCallIds ids;
    return ids;
}

PushNotificationHandler::PushNotificationHandler(Parts parts) : parts_(std::move(parts)) {}

PushNotificationHandler::PresenterFactory PushNotificationHandler::localPresenters()
{
    return [](const Translate& translate) -> std::unique_ptr<MessageNotificationPresenter> {
        return std::make_unique<LocalMessageNotificationPresenter>(translate);
    };
}

Translate PushNotificationHandler::plainTranslate() const
{
    return withFallback(parts_.translate, {});
}

// Used for the log lines about stale calls. The time is given in the clock's zone: 0 ms at eight
// hours ahead of UTC starts with 1970-01-01T08:00:00.000.
QString PushNotificationHandler::sendTimeText(qint64 ms) const
{
    return QDateTime::fromMSecsSinceEpoch(ms, parts_.clock.timeZone()).toString(Qt::ISODateWithMs);
}

QCoro::Task<> PushNotificationHandler::handle(QVariantMap data)
{
    const PushData push = pushDataOf(data);
    co_await prepareOnce();
    // The order decides when a push passes more than one test: the cancel and end tests come
    // before the ring tests. Whatever no test claims is treated as a message.
    if (isCallCancelPush(push))
        co_await cancelIncomingCall(pushCallIdOf(push));
    else if (isGroupCallEndPush(push))
        co_await cancelGroupCallRing(groupCallPushIdOf(push));
    else if (isGroupCallRingPush(push))
        co_await showGroupCallRing(push);
    else if (isIncomingCallPush(push))
        co_await showIncomingCall(push);
    else
        co_await showMessage(push);
}

QCoro::Task<> PushNotificationHandler::prepareOnce()
{
    if (prepared_)
        co_return;
    // Set before the await, so a push handled meanwhile does not start a second preparation. It
    // also stays set after a failure, so preparation is not retried by this handler.
    prepared_ = true;
    try {
        if (parts_.prepare)
            co_await parts_.prepare();
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        // Handling goes on after a failed preparation, with whatever texts the translate function
        // gives.
        log(QStringLiteral("后台 isolate 准备失败（用服务端预览兜底）：") + whatOf(e));
    }
}

QCoro::Task<> PushNotificationHandler::showIncomingCall(PushData push)
{
    const std::optional<IncomingCallPush> call = incomingCallFromPush(push, parts_.myUserId());
    if (!call) {
        log(QStringLiteral("这条来电认不出来（或是我自己发的），已跳过"));
        co_return;
    }
    if (!call->isFresh(parts_.clock.nowMs())) {
        log(QStringLiteral("来电已超龄（") + sendTimeText(*call->sentAt) +
            QStringLiteral("），不再响铃：") + call->peerId);
        co_return;
    }
    const Translate translate = plainTranslate();
    const MessageNotification text = call->toNotification(translate);
    // The payload is passed on as the push carried it, while title and body come from the
    // translated text.
    const IncomingCallNotification notification{text.title, text.body,
                                                push.value(QStringLiteral("payload"))};
    // Recorded before the notification is awaited, so a cancel arriving in between is compared
    // with this call and not the previous one. If the signal has no id this becomes empty, and
    // then any cancel is let through.
    parts_.callIds->incomingCallId = callIdOfSignal(call->signal);
    try {
        // The presenter is a local of the coroutine and so stays alive until the show has
        // completed.
        const auto presenter = parts_.presenters(translate);
        co_await presenter->showIncomingCall(notification);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        log(QStringLiteral("弹来电通知失败：") + whatOf(e));
    }
}

QCoro::Task<> PushNotificationHandler::showGroupCallRing(PushData push)
{
    const std::optional<GroupCallPush> invitation = groupCallFromPush(push);
    if (!invitation) {
        log(QStringLiteral("这条群通话邀请认不出来，已跳过"));
        co_return;
    }
    if (!invitation->isFresh(parts_.clock.nowMs())) {
        log(QStringLiteral("群通话邀请已超龄（") + sendTimeText(*invitation->sentAt) +
            QStringLiteral("），不再响铃：") + invitation->conversationId);
        co_return;
    }
    // The invitation gets the handler's own translate function, which takes a fallback for each
    // key, instead of the plain one with its fixed empty fallback.
    const MessageNotification text = invitation->toNotification(parts_.translate);
    const IncomingCallNotification notification{text.title, text.body, invitation->payload};
    // Group calls have their own id, so ending one never clears the one-to-one call's.
    parts_.callIds->groupCallId = invitation->callId;
    try {
        const auto presenter = parts_.presenters(plainTranslate());
        co_await presenter->showGroupCallRing(notification);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        log(QStringLiteral("弹群通话邀请失败：") + whatOf(e));
    }
}

QCoro::Task<> PushNotificationHandler::cancelIncomingCall(QString callId)
{
    // A reference into the shared ids, so clearing it below is seen by later handlers too. With
    // "7" current, a cancel for "5" is ignored, while one for "7" or with no id goes on.
    QString& current = parts_.callIds->incomingCallId;
    // An empty id on either side lets the cancel through.
    if (!current.isEmpty() && !callId.isEmpty() && callId != current) {
        log(QStringLiteral("这条收尾帧是上一通的（") + callId + QStringLiteral(" ≠ ") + current +
            QStringLiteral("），不动当前来电"));
        co_return;
    }
    // Cleared before the presenter is asked, so the id is gone even if removing the notification
    // fails. A repeated cancel then meets an empty id and goes through again.
    current.clear();
    try {
        const auto presenter = parts_.presenters(plainTranslate());
        co_await presenter->cancelIncomingCall();
        log(QStringLiteral("主叫已取消这通电话，来电通知已收掉"));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        log(QStringLiteral("收掉来电通知失败：") + whatOf(e));
    }
}

QCoro::Task<> PushNotificationHandler::cancelGroupCallRing(QString callId)
{
    // Same rule as for one-to-one calls, applied to the group id alone: an end for another group
    // call leaves the invitation standing.
    QString& current = parts_.callIds->groupCallId;
    if (!current.isEmpty() && !callId.isEmpty() && callId != current) {
        log(QStringLiteral("这条结束帧是上一通群语音的（") + callId + QStringLiteral(" ≠ ") +
            current + QStringLiteral("），不动当前邀请"));
        co_return;
    }
    current.clear();
    try {
        const auto presenter = parts_.presenters(plainTranslate());
        co_await presenter->cancelGroupCallRing();
        log(QStringLiteral("群语音已结束，邀请通知已收掉"));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        log(QStringLiteral("收掉群通话邀请失败：") + whatOf(e));
    }
}

QCoro::Task<> PushNotificationHandler::showMessage(PushData push)
{
    // Unlike in the ring methods, the try also covers building the notification, so an exception
    // from that step is logged as well.
    try {
        // The server's own text stands in where a translation is missing.
        const std::optional<MessageNotification> notification = messageNotificationFromPush(
            push, parts_.myUserId(),
            withFallback(parts_.translate, push.value(QStringLiteral("content"))));
        if (!notification) {
            log(QStringLiteral("这条推送不该弹通知，已跳过：") +
                push.value(QStringLiteral("contact_id")));
            co_return;
        }
        // The presenter's own texts get the empty fallback; the server's content stands in only
        // for the message's text above.
        const auto presenter = parts_.presenters(plainTranslate());
        co_await presenter->show(*notification);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        log(QStringLiteral("弹通知失败：") + whatOf(e));
    }
}

} // namespace tessaro
