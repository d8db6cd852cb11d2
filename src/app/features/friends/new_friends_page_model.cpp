#include "features/friends/new_friends_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/net/api_exception.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/router/route_location.h"
#include "core/store/session_store.h"
#include "core/ui/overlay_presenter.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/model/contact.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/friend_apply_repository.h"
#include "data/repo/pending_apply_count.h"

#include <QQmlEngine>

namespace tessaro {

namespace {
const QString kNewFriendsTag = QStringLiteral("[新朋友]");
} // namespace

int applyPageCount(qint64 total)
{
    return total > 0 ? int((total + 9) / 10) : 1;
}

void FriendApplyRows::setRows(QList<FriendApply> rows)
{
    if (rows == rows_)
        return;
    // A page is replaced whole: its rows have no identity across pages.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int FriendApplyRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant FriendApplyRows::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FriendApply& a = rows_.at(index.row());
    switch (role) {
    case UserIdRole:
        return a.userId;
    case Qt::DisplayRole:
    case TitleRole:
        return a.title();
    case AvatarRole:
        return a.avatar;
    case RemarkRole:
        return a.remark;
    case StatusRole:
        return a.status;
    case FriendIdRole:
        return a.friendId;
    default:
        return {};
    }
}

QHash<int, QByteArray> FriendApplyRows::roleNames() const
{
    return {{UserIdRole, "userId"}, {TitleRole, "title"},   {AvatarRole, "avatar"},
            {RemarkRole, "remark"}, {StatusRole, "status"}, {FriendIdRole, "friendId"}};
}

NewFriendsServices NewFriendsServices::from(WindowContainer& c)
{
    NewFriendsServices s;
    s.applies = &c.read(friendApplyRepositoryProvider);
    s.conversations = &c.read(conversationRepositoryProvider);
    s.contacts = &c.read(contactRepositoryProvider);
    s.pending = &c.read(pendingApplyCountProvider);
    s.session = &c.read(sessionStoreProvider);
    s.basics = ScreenBasics::from(c);
    return s;
}

NewFriendsPageModel::NewFriendsPageModel(QObject* parent) : QObject(parent) {}

void NewFriendsPageModel::setServices(NewFriendsServices services)
{
    services_ = std::move(services);
    if (services_.basics.i18n)
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit changed();
        });
    emit changed();
}

void NewFriendsPageModel::componentComplete()
{
    if (services_.applies)
        return;
    std::optional<NewFriendsServices> services = windowServices<NewFriendsServices>(this, kNewFriendsTag);
    if (!services)
        return;
    WindowContainer& c = *detail::windowContainerOf(this);
    // Owned by the engine, so a dialog still open when the page goes answers
    // into a presenter that exists.
    overlay_ =
        new OverlayPresenter(*services->basics.i18n, c.read(schedulerProvider), qmlEngine(this));
    overlay_->setDesktopFeatures(c.read(desktopFeaturesProvider));
    QPointer<OverlayPresenter> overlay = overlay_;
    QPointer<QQuickItem> view = view_;
    QPointer<QQmlComponent> content = answerContent_;
    const ScreenBasics basics = services->basics;
    services->askAnswer = [overlay, view, content, basics]() -> QCoro::Task<std::optional<bool>> {
        if (!overlay || !view || !content)
            co_return std::nullopt;
        const QList<VelicDialogAction> actions{
            {basics.text(QStringLiteral("friend.refuse")), QStringLiteral("refuse"),
             VelicDialogTone::plain, {}},
            {basics.text(QStringLiteral("friend.agree")), QStringLiteral("agree"),
             VelicDialogTone::primary, {}}};
        const std::optional<QVariant> answer =
            co_await overlay->showVelicDialog(view.data(), content.data(), actions);
        if (!answer)
            co_return std::nullopt;
        co_return answer->toString() == u"agree";
    };
    setServices(std::move(*services));
}

bool NewFriendsPageModel::circleAvatar() const
{
    return services_.session && services_.session->state().setting.circleAvatar;
}

QString NewFriendsPageModel::t(const QString& key) const
{
    return services_.basics.text(key);
}

QString NewFriendsPageModel::tr(const QString& key) const
{
    return t(key);
}

QString NewFriendsPageModel::mainLineBefore() const
{
    return tab_ == ApplyTab::sent ? t(QStringLiteral("friend.apply")) + u' ' : QString();
}

QString NewFriendsPageModel::mainLineAfter() const
{
    return u' '
           + t(tab_ == ApplyTab::sent ? QStringLiteral("friend.forFriend")
                                      : QStringLiteral("friend.applyFriend"));
}

void NewFriendsPageModel::firstFrameShown()
{
    if (started_)
        return;
    started_ = true;
    spawn(load(1), kNewFriendsTag);
}

void NewFriendsPageModel::reload()
{
    spawn(load(page_), kNewFriendsTag);
}

void NewFriendsPageModel::previousPage()
{
    if (page_ > 1)
        spawn(load(page_ - 1), kNewFriendsTag);
}

void NewFriendsPageModel::nextPage()
{
    if (page_ < pages())
        spawn(load(page_ + 1), kNewFriendsTag);
}

void NewFriendsPageModel::switchTab(int tab)
{
    const ApplyTab next = tab == 1 ? ApplyTab::sent : ApplyTab::received;
    if (next == tab_)
        return;
    tab_ = next;
    emit changed();
    spawn(load(1), kNewFriendsTag);
}

QCoro::Task<> NewFriendsPageModel::load(int page)
{
    if (!services_.applies)
        co_return;
    OwnerGuard guard(this);
    const quint64 request = ++latestLoad_;
    // Every way out of this load ends the spinner, a reply that went without
    // an answer too, unless a newer load (another tab or page) holds it.
    const BusyFlag busy(this, loading_, [this] { emit changed(); },
                        [this, request] { return request == latestLoad_; });
    std::optional<ApplyPageResult> result;
    try {
        result = co_await guard(services_.applies->page(page, tab_));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(kNewFriendsTag, QStringLiteral("列表加载失败：") + QString::fromUtf8(e.what()));
    }
    // An answer to an older request (another tab or page) is dropped.
    if (request != latestLoad_)
        co_return;
    if (result) {
        rows_.setRows(result->rows);
        total_ = result->total;
        page_ = result->page;
    } else {
        rows_.setRows({});
        total_ = 0;
        page_ = 1;
    }
}

std::optional<FriendApply> NewFriendsPageModel::rowAt(int row) const
{
    if (row < 0 || row >= rows_.rows().size())
        return std::nullopt;
    return rows_.rows().at(row);
}

void NewFriendsPageModel::respond(int row)
{
    if (const auto apply = rowAt(row))
        spawn(runRespond(*apply), kNewFriendsTag);
}

QCoro::Task<> NewFriendsPageModel::runRespond(FriendApply apply)
{
    if (!services_.askAnswer || !services_.applies)
        co_return;
    OwnerGuard guard(this);
    const std::optional<bool> accept = co_await guard(services_.askAnswer());
    if (!accept)
        co_return;
    // The answer reaches the server even if the page closes meanwhile.
    FriendApplyRepository* applies = services_.applies;
    ContactRepository* contacts = services_.contacts;
    QPointer<PendingApplyCount> pending = services_.pending;
    const auto toast = services_.basics.toast;
    QPointer<NewFriendsPageModel> self(this);
    try {
        const QString message = co_await applies->respond(*accept, apply.friendId);
        if (!message.isEmpty() && self && toast)
            toast(message);
        if (pending)
            pending->refresh();
        // The server lists the new friend now: the contacts list shows them
        // at once instead of at some later sync.
        if (*accept && contacts)
            spawn(contacts->syncFromServer(), kNewFriendsTag);
    } catch (const ApiException& e) {
        logEvent(kNewFriendsTag, QStringLiteral("处理申请失败：") + e.message());
        if (self && toast)
            toast(e.message());
    }
    if (!self)
        co_return;
    co_await load(page_);
}

void NewFriendsPageModel::openChat(int row)
{
    if (const auto apply = rowAt(row))
        spawn(runOpenChat(*apply), kNewFriendsTag);
}

QCoro::Task<> NewFriendsPageModel::runOpenChat(FriendApply apply)
{
    if (apply.userId.isEmpty() || !services_.conversations)
        co_return;
    OwnerGuard guard(this);
    Contact contact;
    contact.id = apply.userId;
    contact.displayName = apply.title();
    contact.avatar = apply.avatar;
    co_await guard(services_.conversations->ensureFromContact(contact));
    services_.basics.push(
        routeLocationOf(QStringLiteral("/message/chat"), {{QStringLiteral("id"), apply.userId}}));
}

void NewFriendsPageModel::openDetail(int row)
{
    const auto apply = rowAt(row);
    if (apply && !apply->userId.isEmpty())
        services_.basics.push(
            routeLocationOf(QStringLiteral("/contacts/detail"), {{QStringLiteral("id"), apply->userId}}));
}

void NewFriendsPageModel::openUserSearch()
{
    services_.basics.push(QStringLiteral("/contacts/search"));
}

} // namespace tessaro
