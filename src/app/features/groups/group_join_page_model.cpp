/*
 * Holds the group that the join page shows and carries out its button. Information can be handed
 * in before the first frame; firstFrameShown() then starts the one automatic load, and later loads
 * come through reload(). Loads are numbered in latest_, and a reply that is not from the newest is
 * dropped. press() reads the current information to choose between opening the chat and sending a
 * join request, and a join that succeeds opens the chat as well.
 */
#include "features/groups/group_join_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/net/api_exception.h"
#include "core/router/route_location.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/group_admin_repository.h"

namespace tessaro {

namespace {
const QString kGroupJoinTag = QStringLiteral("[群资料]");
} // namespace

QString groupJoinTitle(const GroupJoinInfo& info)
{
    if (info.memberCount >= 1)
        return info.name + QStringLiteral(" (") + QString::number(info.memberCount) + u')';
    return info.name;
}

GroupJoinPageModel::GroupJoinPageModel(QObject* parent) : QObject(parent) {}

void GroupJoinPageModel::setServices(PeopleServices services)
{
    services_ = std::move(services);
    if (services_.basics.i18n)
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            // tr() has no change signal, so a binding must also read revision to run again with
            // the new texts.
            ++revision_;
            emit changed();
        });
    emit changed();
}

void GroupJoinPageModel::componentComplete()
{
    // Services given earlier through setServices() are kept.
    if (services_.groups)
        return;
    if (std::optional<PeopleServices> services = windowServices<PeopleServices>(this, kGroupJoinTag))
        setServices(std::move(*services));
}

QString GroupJoinPageModel::tr(const QString& key) const
{
    return services_.basics.text(key);
}

void GroupJoinPageModel::setGroupId(const QString& id)
{
    if (id == groupId_)
        return;
    groupId_ = id;
    emit changed();
}

QVariant GroupJoinPageModel::joinInfoValue() const
{
    return info_ ? QVariant::fromValue(*info_) : QVariant();
}

void GroupJoinPageModel::setJoinInfo(const QVariant& info)
{
    // Once the first load has started, a value handed in late is ignored, so it cannot replace
    // what the server sent. An empty QVariant or one of another type is ignored too.
    if (info.metaType() != QMetaType::fromType<GroupJoinInfo>() || started_)
        return;
    info_ = info.value<GroupJoinInfo>();
    hadInitialInfo_ = true;
    loading_ = false;
    emit changed();
}

void GroupJoinPageModel::firstFrameShown()
{
    if (started_)
        return;
    started_ = true;
    spawn(load(), kGroupJoinTag);
}

void GroupJoinPageModel::reload()
{
    spawn(load(), kGroupJoinTag);
}

QCoro::Task<> GroupJoinPageModel::load()
{
    if (!services_.groups)
        co_return;
    OwnerGuard guard(this);
    const quint64 request = ++latest_;
    errorText_.clear();
    // Every way out of this load ends the spinner, a reply that went without
    // an answer too, unless a newer load holds it.
    const BusyFlag busy(this, loading_, [this] { emit changed(); },
                        [this, request] { return request == latest_; });
    if (groupId_.trimmed().isEmpty())
        co_return; // nothing to ask about
    try {
        const GroupJoinInfo fresh =
            co_await guard(services_.groups->joinInfo(groupId_, !hadInitialInfo_));
        if (request != latest_)
            co_return;
        info_ = fresh;
    } catch (const OwnerGone&) {
        // The page is gone, so nothing further may touch its members.
        throw;
    } catch (const ApiException& e) {
        logEvent(kGroupJoinTag, QStringLiteral("拉取失败：") + e.message());
        if (request != latest_)
            co_return;
        // Only setJoinInfo() sets this flag. With handed-in information a failure is just logged
        // and that information stays; without it, even a failed reload after a good load sets the
        // text.
        if (!hadInitialInfo_)
            errorText_ = e.message();
    }
}

void GroupJoinPageModel::press()
{
    if (joined())
        openChat();
    else
        spawn(join(), kGroupJoinTag);
}

QCoro::Task<> GroupJoinPageModel::join()
{
    if (!info_ || joining_ || !services_.groups)
        co_return;
    if (!info_->inviteOpen) {
        if (services_.basics.toast)
            services_.basics.toast(tr(QStringLiteral("group.closeJoin")));
        co_return;
    }
    // Set before the request: a second press meanwhile sends nothing.
    const BusyFlag busy(this, joining_, [this] { emit changed(); });
    // The wait below has no owner guard, so this code can go on after the page is gone. What it
    // needs from then on is held in locals, and self tells whether the page is still there.
    QPointer<GroupJoinPageModel> self(this);
    const GroupJoinInfo info = *info_;
    GroupAdminRepository* groups = services_.groups;
    const auto toast = services_.basics.toast;
    try {
        co_await groups->join(groupId_,
                              QJsonObject{{QStringLiteral("id"), info.id},
                                          {QStringLiteral("displayName"), info.name},
                                          {QStringLiteral("avatar"), info.avatar}},
                              info.inviteUid);
        if (self)
            openChat();
    } catch (const ApiException& e) {
        // Logged with or without the page; the toast is shown only while the page exists.
        logEvent(kGroupJoinTag, QStringLiteral("加群失败：") + e.message());
        if (self && toast)
            toast(e.message());
    }
}

void GroupJoinPageModel::openChat()
{
    if (groupId_.isEmpty())
        return;
    services_.basics.push(
        routeLocationOf(QStringLiteral("/message/chat"), {{QStringLiteral("id"), groupId_}}));
}

} // namespace tessaro
