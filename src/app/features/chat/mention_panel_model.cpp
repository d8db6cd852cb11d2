/*
 * Fills the mention panel with one read of the message store. QML completes the component, which
 * finds its services and spawns the load; the load turns each message into a name, time and text
 * map, then announces rows and loaded together.
 */
#include "features/chat/mention_panel_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/util/emoji_text.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "core/util/time_format.h"
#include "data/repo/message_repository.h"

#include <QQmlEngine>
#include <QVariantMap>

namespace tessaro {

MentionPanelModel::MentionPanelModel(QObject* parent) : QObject(parent) {}

void MentionPanelModel::setServices(MessageRepository& messages, AppI18n* i18n, const Clock& clock)
{
    messages_ = &messages;
    i18n_ = i18n;
    clock_ = &clock;
    // A binding that reads revision is evaluated again on this change, so its texts are translated
    // anew.
    ++revision_;
    emit changed();
}

// Runs once QML has assigned the initial properties, so the load sees the conversation and user
// ids. Services set beforehand win over the window's.
void MentionPanelModel::componentComplete()
{
    if (!messages_) {
        if (auto* context = WindowContext::of(qmlEngine(this)))
            setServices(context->container().read(messageRepositoryProvider),
                        &context->container().read(appI18nProvider),
                        context->container().read(clockProvider));
    }
    if (messages_)
        spawn(load(), QStringLiteral("chat.mentionPanel"));
}

QString MentionPanelModel::t(const QString& key) const
{
    // Until the translations are loaded the key itself is returned.
    return i18n_ && i18n_->isLoaded() ? i18n_->t(key) : key;
}

QCoro::Task<> MentionPanelModel::load()
{
    if (started_ || !messages_)
        co_return;
    // Set before the first suspension, so a second call during the read returns at once. It is
    // never reset: a failed read is not retried.
    started_ = true;
    const OwnerGuard guard(this);
    QList<Message> found;
    try {
        found = co_await guard(messages_->mentioning(conversationId_, userId_));
    } catch (const OwnerGone&) {
        // Must stand before the catch-all, which would otherwise swallow the signal that the model
        // is gone.
        throw;
    } catch (...) {
        // The spinner stays; nothing else to say.
        co_return;
    }
    rows_.clear();
    for (const Message& message : found) {
        const QString text = message.type == Message::defaultType
                                 ? typedPreviewText(message.content)
                                 : QStringLiteral("[") + t(QStringLiteral("common.photo")) +
                                       QStringLiteral("]");
        rows_.append(QVariantMap{
            {QStringLiteral("name"), message.fromUserName},
            {QStringLiteral("time"),
             dateFormat(QStringLiteral("Y-m-d H:i"), message.sendTime, *clock_)},
            {QStringLiteral("text"), text},
        });
    }
    loaded_ = true;
    emit changed();
}

} // namespace tessaro
