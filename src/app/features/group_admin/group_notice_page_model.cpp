/*
 * Reads a group's stored notice once and writes an edited one back, in coroutines that guard
 * against the page going away. Services arrive through setServices, called directly or from
 * componentComplete, and a zero timer then starts load, which hands the text over in the loaded
 * signal. Saving goes through runSave, which refuses to start while a load or another save runs
 * and pops the page on success.
 */
#include "features/group_admin/group_notice_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/net/api_exception.h"
#include "core/router/app_router.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/group_admin_repository.h"

#include <QTimer>

#include <optional>

namespace tessaro {

namespace {
const QString kGroupNoticeTag = QStringLiteral("[群公告]");
} // namespace

GroupNoticePageModel::GroupNoticePageModel(QObject* parent) : QObject(parent) {}

void GroupNoticePageModel::setServices(ChatInfoServices services)
{
    services_ = std::move(services);
    if (services_.basics.i18n)
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit revisionChanged();
        });
    completed_ = true;
    // Texts read before the services came were keys.
    ++revision_;
    emit revisionChanged();
    // The route's properties are all set by now: read the notice once.
    QTimer::singleShot(0, this, [this] {
        // A second setServices call queues another timer, but started_ lets just the first one
        // load.
        if (!started_) {
            started_ = true;
            spawn(load(), QStringLiteral("groupNotice.load"));
        }
    });
}

void GroupNoticePageModel::componentComplete()
{
    // Services handed in before completion win; the window's are looked up only when none came.
    if (completed_)
        return;
    if (std::optional<ChatInfoServices> services = windowServices<ChatInfoServices>(this, kGroupNoticeTag))
        setServices(std::move(*services));
}

void GroupNoticePageModel::setConversationId(const QString& id)
{
    if (id == conversationId_)
        return;
    conversationId_ = id;
    emit stateChanged();
}

void GroupNoticePageModel::setEditable(bool on)
{
    if (on == editable_)
        return;
    editable_ = on;
    emit stateChanged();
}

QCoro::Task<> GroupNoticePageModel::load()
{
    const OwnerGuard guard(this);
    // Every way out ends the spinner, a store that failed to read included.
    std::optional<BusyFlag> busy(std::in_place, this, loading_, [this] { emit stateChanged(); });
    QString notice;
    if (services_.conversations && !conversationId_.isEmpty()) {
        const std::optional<Conversation> stored =
            co_await guard(services_.conversations->find(conversationId_));
        if (stored) {
            // A missing or non-string value gives an empty notice, as does an unknown
            // conversation.
            const QJsonValue value = stored->extra.value(QStringLiteral("notice"));
            notice = value.isString() ? value.toString() : QString();
        }
    }
    // Ended before the signal, so a receiver of loaded finds the page no longer loading.
    busy.reset();
    emit loaded(notice);
}

void GroupNoticePageModel::save(const QString& text)
{
    spawn(runSave(text), QStringLiteral("groupNotice.save"));
}

// Takes the text by value, since the coroutine can outlive the caller's string.
QCoro::Task<> GroupNoticePageModel::runSave(QString text)
{
    if (saving_ || loading_ || !editable_ || !services_.groups)
        co_return;
    const OwnerGuard guard(this);
    BusyFlag busy(this, saving_, [this] { emit stateChanged(); });
    try {
        co_await services_.groups->setNotice(conversationId_, text.trimmed());
    } catch (const ApiException& e) {
        // Logging needs no member, so it happens even when the page is gone; the toast uses
        // services_ and must wait for the alive test.
        logEvent(kGroupNoticeTag, QStringLiteral("保存失败：") + e.message());
        if (guard.alive())
            services_.toast(e.message());
        co_return;
    }
    // The page may have been destroyed during the request, so no member is touched before this
    // check.
    guard.check();
    // The page closes: a second press meanwhile saves nothing.
    busy.keep();
    services_.toast(tr(QStringLiteral("common.saveOk")));
    if (services_.router)
        services_.router->pop();
}

} // namespace tessaro
