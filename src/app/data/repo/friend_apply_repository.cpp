/*
 * Fetches friend applications a page at a time and sends the user's answer to one of them. Both
 * calls go straight to the friend api and hold no state between them, so an answered application
 * shows its new state only when its page is fetched again.
 */
#include "data/repo/friend_apply_repository.h"

#include "core/net/api_exception.h"
#include "core/platform/window_container.h"
#include "core/util/json_value.h"
#include "data/api/friend_api.h"

#include <QJsonObject>

namespace tessaro {

QCoro::Task<ApplyPageResult> FriendApplyRepository::page(int page, ApplyTab tab)
{
    const ApiPage answer = co_await friends_.applyPage(
        QJsonObject{{QStringLiteral("page"), page}, {QStringLiteral("limit"), pageLimit}, {QStringLiteral("is_mine"), applyTabCode(tab)}});
    // The total comes from the server's count and not from the rows, which hold one page only: 23
    // applications fill pages of 10, 10 and 3.
    co_return ApplyPageResult{parseApplyRows(answer.rows), answer.count, page};
}

QCoro::Task<QString> FriendApplyRepository::respond(bool accept, QString friendId)
{
    if (friendId.isEmpty())
        throw UnknownApiException(QStringLiteral("这条申请缺少 friend_id，无法处理"));
    // Status 1 accepts and 0 refuses.
    co_return co_await friends_.acceptApply(QJsonObject{
        {QStringLiteral("friend_id"), QJsonValue::fromVariant(idValue(friendId))}, {QStringLiteral("status"), accept ? 1 : 0}});
}

const Provider<FriendApplyRepository> friendApplyRepositoryProvider{
    QStringLiteral("friendApplyRepository"), [](WindowContainer& c) {
        return std::make_unique<FriendApplyRepository>(c.read(friendApiProvider));
    }};

} // namespace tessaro
