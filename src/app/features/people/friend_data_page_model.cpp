/*
 * Shows one user's remark, motto and gender, and lets the remark be edited. Services are either
 * set from outside or read from the window once QML has completed the object. The first load waits
 * for firstFrameShown; from then on a new user id also starts one, and each answer lands in load_
 * and is announced through changed. A saved remark is noted in changed_ until the destructor hands
 * it over.
 */
#include "features/people/friend_data_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/net/api_exception.h"
#include "core/platform/window_container.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/contact_repository.h"

namespace tessaro {

namespace {
const QString kFriendDataTag = QStringLiteral("[朋友资料]");
} // namespace

QString genderKeyOf(qint64 sex)
{
    if (sex == 0)
        return QStringLiteral("common.women");
    if (sex == 1)
        return QStringLiteral("common.man");
    return QStringLiteral("common.unknown");
}

FriendDataPageModel::FriendDataPageModel(QObject* parent) : QObject(parent) {}

FriendDataPageModel::~FriendDataPageModel()
{
    // Delivered even when nothing was saved, with changed_ false, so a receiver has to look at the
    // flag.
    if (services_.friendResults)
        services_.friendResults->deliver(userId_, changed_);
}

void FriendDataPageModel::setServices(PeopleServices services)
{
    services_ = std::move(services);
    // A result of tr() has no change signal of its own; a binding that also reads revision is
    // evaluated again when this fires.
    if (services_.basics.i18n)
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit changed();
        });
    emit changed();
}

void FriendDataPageModel::componentComplete()
{
    if (services_.contacts)
        return;
    std::optional<PeopleServices> services = windowServices<PeopleServices>(this, kFriendDataTag);
    if (!services)
        return;
    // This has to come before the move below, as it fills the asks of the local copy. The four
    // sheets stay empty because the text prompt, the one question this page asks, needs only the
    // view.
    services->askThrough(*detail::windowContainerOf(this), this, PeopleSheets{view_, {}, {}, {}, {}});
    setServices(std::move(*services));
}

QString FriendDataPageModel::t(const QString& key) const
{
    return services_.basics.text(key);
}

QString FriendDataPageModel::tr(const QString& key) const
{
    return t(key);
}

void FriendDataPageModel::setUserId(const QString& id)
{
    if (id == userId_)
        return;
    userId_ = id;
    // With the details gone, shown() is false, so the remark of the previous user cannot be edited
    // under the new id.
    load_.detail.reset();
    emit changed();
    if (started_)
        spawn(load(), kFriendDataTag);
}

void FriendDataPageModel::firstFrameShown()
{
    if (started_)
        return;
    started_ = true;
    spawn(load(), kFriendDataTag);
}

void FriendDataPageModel::reload()
{
    spawn(load(), kFriendDataTag);
}

void FriendDataPageModel::back()
{
    if (services_.pop)
        services_.pop();
}

QCoro::Task<> FriendDataPageModel::load()
{
    co_await loadUserDetail(this, load_, services_.contacts, userId_, QString(), kFriendDataTag,
                            [this] { emit changed(); });
}

bool FriendDataPageModel::shown() const
{
    return load_.shown();
}

QString FriendDataPageModel::remark() const
{
    const QString nick = load_.detail ? load_.detail->nickname() : QString();
    return nick.isEmpty() ? t(QStringLiteral("common.notSet")) : nick;
}

QString FriendDataPageModel::motto() const
{
    const QString motto = load_.detail ? load_.detail->motto : QString();
    return motto.isEmpty() ? t(QStringLiteral("common.notSet")) : motto;
}

QString FriendDataPageModel::gender() const
{
    // -1 matches neither known value, so missing details read as unknown.
    return t(genderKeyOf(load_.detail ? load_.detail->sex : -1));
}

void FriendDataPageModel::setNickname()
{
    spawn(runSetNickname(), kFriendDataTag);
}

QCoro::Task<> FriendDataPageModel::runSetNickname()
{
    if (!shown() || !services_.contacts)
        co_return;
    if (!load_.detail->isFriend()) {
        if (services_.basics.toast)
            services_.basics.toast(t(QStringLiteral("friend.dontSet")));
        co_return;
    }
    if (!services_.asks.text)
        co_return;
    OwnerGuard guard(this);
    // A copy, because load_.detail can be replaced or reset while the prompt is open.
    const UserDetail detail = *load_.detail;
    const std::optional<QString> text = co_await guard(
        services_.asks.text(detail.nickname(), t(QStringLiteral("friend.inputRemark"))));
    // An empty text passes this check and clears the remark; only a dismissed prompt or a changed
    // user stops here.
    if (!text || !load_.detail || load_.detail->id != detail.id)
        co_return;
    const QString fallback = detail.name.isEmpty() ? detail.id : detail.name;
    try {
        const QString message = co_await guard(
            services_.contacts->setFriendNickname(fallback, detail.friendId(), *text, detail.id));
        if (!message.isEmpty() && services_.basics.toast)
            services_.basics.toast(message);
    } catch (const ApiException& e) {
        logEvent(kFriendDataTag, QStringLiteral("改备注失败：") + e.message());
        if (services_.basics.toast)
            services_.basics.toast(e.message());
        co_return;
    }
    // Reached only when the repository call did not throw; the load then fetches the remark as it
    // is now stored.
    changed_ = true;
    emit changed();
    co_await load();
}

} // namespace tessaro
