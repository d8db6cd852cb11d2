/*
 * Sends search requests to the chat API and turns the reply rows into model objects; opening a
 * chat also goes through the stored conversations. searchUsers and ensureChatWith catch
 * ApiException, log it and return an empty list or false, while recordPage and contextMessages
 * have no catch, so it reaches their caller. Both message searches parse their rows with the same
 * function and sort them by time before returning.
 */
#include "data/repo/search_repository.h"

#include "core/net/api_exception.h"
#include "core/platform/window_container.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "data/api/chat_api.h"
#include "data/model/model_json.h"
#include "data/repo/conversation_repository.h"

#include <QJsonObject>

namespace tessaro {

namespace {
constexpr QStringView kSearchTag = u"[搜索]";
} // namespace

QCoro::Task<QList<UserSearchResult>> SearchRepository::searchUsers(QString keyword)
{
    const QString trimmed = keyword.trimmed();
    if (trimmed.isEmpty())
        co_return QList<UserSearchResult>{};
    try {
        const QList<QJsonObject> rows =
            co_await api_.searchUser(QJsonObject{{QStringLiteral("keywords"), trimmed}});
        co_return parseUserSearch(rows);
    } catch (const ApiException& e) {
        logEvent(kSearchTag, QStringLiteral("搜人失败：") + e.message());
    }
    co_return QList<UserSearchResult>{};
}

QCoro::Task<bool> SearchRepository::ensureChatWith(QString userId)
{
    if (userId.isEmpty())
        co_return false;
    // A conversation that is already stored ends the call here, without a request to the server.
    if (co_await conversations_.find(userId))
        co_return true;
    // Declared outside the try so that the store calls below can use it without being covered by
    // the catch: an error of theirs is not logged as a failed user lookup.
    QJsonObject contactInfo;
    try {
        const QJsonObject detail = co_await api_.getUserInfo(QJsonObject{{QStringLiteral("user_id"), userId}});
        // The same reply the user detail page reads, which names the map
        // either way.
        contactInfo = asMap(firstNonNull(detail, {u"contactInfo", u"contact_info"}));
    } catch (const ApiException& e) {
        logEvent(kSearchTag, QStringLiteral("取用户信息失败：") + e.message());
        co_return false;
    }
    if (!contactInfo.isEmpty()) {
        co_await conversations_.ensureFromContactInfo(contactInfo);
        // A map without a usable id, or one naming another conversation,
        // makes nothing the chat could open.
        if (co_await conversations_.find(userId))
            co_return true;
    }
    logEvent(kSearchTag, QStringLiteral("getUserInfo 没给 contactInfo，进不了聊天：") + userId);
    co_return false;
}

QCoro::Task<MessageRecordPage> SearchRepository::recordPage(QString conversationId, qint64 isGroup,
                                                            QString keyword, int page, QString type)
{
    // Unlike in searchUsers, a keyword of blanks is still sent, trimmed to an empty string, so the
    // request goes out with the type and page alone to narrow it.
    const ApiPage reply = co_await api_.getMessageListPage(QJsonObject{
        {QStringLiteral("toContactId"), conversationId},
        {QStringLiteral("is_group"), isGroup},
        {QStringLiteral("type"), type},
        {QStringLiteral("keywords"), keyword.trimmed()},
        {QStringLiteral("page"), page},
        {QStringLiteral("limit"), recordPageSize},
    });
    // Sorting covers the rows of this page only, so the order across pages is still the server's.
    // The reply's count is passed on unchanged.
    co_return MessageRecordPage{sortByTime(parseRecordMessages(reply.rows, conversationId)),
                                reply.count};
}

QCoro::Task<QList<Message>> SearchRepository::contextMessages(ContextDirection direction,
                                                              qint64 isGroup, QString msgId)
{
    const QList<QJsonObject> rows = co_await api_.getMessageContextList(QJsonObject{
        {QStringLiteral("msg_id"), msgId},
        {QStringLiteral("is_group"), isGroup},
        {QStringLiteral("direction"), int(direction)},
    });
    // The caller gives no conversation id, so there is none to hand to the parser as recordPage
    // does.
    co_return sortByTime(parseRecordMessages(rows, QString()));
}

const Provider<SearchRepository> searchRepositoryProvider{
    QStringLiteral("searchRepository"), [](WindowContainer& c) {
        return std::make_unique<SearchRepository>(c.read(chatApiProvider),
                                                  c.read(conversationRepositoryProvider));
    }};

} // namespace tessaro
