/*
 * Forwards the chat calls to the shared client, which does the sending and shapes the reply. Each
 * method builds its path with im(), moves the body on and returns a task, without being a
 * coroutine itself. A session stamp, where a method takes one, is passed through unchanged, so the
 * decision not to send for an ended session is left to the client. The class keeps only a
 * reference to that client, which must outlive it.
 */
#include "data/api/chat_api.h"
#include "core/net/api_client.h"
#include "core/platform/window_container.h"

#include "data/api/post_for_message.h"

#include <QJsonDocument>

namespace tessaro {
namespace {

// Takes the last path segment only: u"delChat" becomes "/enterprise/im/delChat". A leading slash
// in name would be doubled.
QString im(QStringView name)
{
    return QStringLiteral("/enterprise/im/") + name.toString();
}

constexpr ApiCallOptions silent{.notify = false};

} // namespace

QCoro::Task<QJsonObject> ChatApi::sendMessage(QJsonObject payload,
                                              std::optional<SessionStamp> session)
{
    // Only session is named here, so notify keeps its default and a failed send raises a notice.
    return client_.postMap(im(u"sendMessage"), std::move(payload), {.session = session});
}

QCoro::Task<QJsonObject> ChatApi::uploadFile(QJsonObject payload, QString filePath,
                                             QString fileName, ApiClient::Progress onProgress,
                                             std::optional<SessionStamp> session)
{
    MultipartForm form;
    // The form carries the payload as one text field, so the JSON object is serialised first; the
    // compact form adds no line breaks or indentation.
    form.addField(QStringLiteral("message"),
                  QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
    // addFile takes the shown name before the path, the reverse of this method's own parameters.
    // Both are QString, so a swap would compile unnoticed.
    form.addFile(QStringLiteral("file"), fileName, filePath);
    // upload gets no path from here, unlike the other calls; the address is the client's own
    // choice.
    return client_.upload(std::move(form), std::move(onProgress), session);
}

QCoro::Task<QJsonObject> ChatApi::sendToMsg(QJsonObject signal)
{
    return client_.postMap(im(u"sendToMsg"), std::move(signal), silent);
}

QCoro::Task<QJsonValue> ChatApi::turnCredentials()
{
    // The callback returns data untouched because the reply may be a map or a list; postMap or
    // postListMaps would fix one shape.
    return client_.post(im(u"turnCredentials"), std::nullopt, false,
                        [](const QJsonValue& data) { return data; });
}

QCoro::Task<QString> ChatApi::tokenLoginMessage(QJsonObject body)
{
    return postForMessage(client_, im(u"tokenLogin"), std::move(body));
}

QCoro::Task<> ChatApi::setChatTop(QJsonObject body, std::optional<SessionStamp> session)
{
    return client_.postVoid(im(u"setChatTop"), std::move(body), {.session = session});
}

QCoro::Task<> ChatApi::isNotice(QJsonObject body, std::optional<SessionStamp> session)
{
    return client_.postVoid(im(u"isNotice"), std::move(body), {.session = session});
}

QCoro::Task<> ChatApi::readAtMsg(QJsonObject body, std::optional<SessionStamp> session)
{
    // Designated initialisers must follow the declaration order of ApiCallOptions, so notify has
    // to stay before session.
    return client_.postVoid(im(u"readAtMsg"), std::move(body),
                            {.notify = false, .session = session});
}

QCoro::Task<> ChatApi::delMessage(QJsonObject body, std::optional<SessionStamp> session)
{
    return client_.postVoid(im(u"delMessage"), std::move(body), {.session = session});
}

QCoro::Task<> ChatApi::undoMessage(QJsonObject body, std::optional<SessionStamp> session)
{
    return client_.postVoid(im(u"undoMessage"), std::move(body), {.session = session});
}

QCoro::Task<> ChatApi::forwardMessage(QJsonObject body)
{
    return client_.postVoid(im(u"forwardMessage"), std::move(body));
}

QCoro::Task<> ChatApi::setMsgIsRead(QJsonObject body, std::optional<SessionStamp> session)
{
    return client_.postVoid(im(u"setMsgIsRead"), std::move(body),
                            {.notify = false, .session = session});
}

QCoro::Task<QList<QJsonObject>> ChatApi::getMessageList(QJsonObject body,
                                                       std::optional<SessionStamp> session)
{
    // Shares its path with getMessageListPage; the body and the client call make the difference.
    // This one yields just the rows, the other an ApiPage.
    return client_.postListMaps(im(u"getMessageList"), std::move(body), session);
}

QCoro::Task<ApiPage> ChatApi::getMessageListPage(QJsonObject body)
{
    return client_.postPage(im(u"getMessageList"), std::move(body));
}

QCoro::Task<QList<QJsonObject>> ChatApi::getMessageContextList(QJsonObject body)
{
    return client_.postListMaps(im(u"getMessageContext"), std::move(body));
}

QCoro::Task<QList<QJsonObject>> ChatApi::getContacts(std::optional<SessionStamp> session)
{
    // An empty object is posted rather than no body, and the same holds for the friend and group
    // lists below.
    return client_.postListMaps(im(u"getContacts"), QJsonObject(), session);
}

QCoro::Task<QList<QJsonObject>> ChatApi::getFriendList(std::optional<SessionStamp> session)
{
    return client_.postListMaps(im(u"getFriendList"), QJsonObject(), session);
}

QCoro::Task<QList<QJsonObject>> ChatApi::getGroupList(std::optional<SessionStamp> session)
{
    return client_.postListMaps(im(u"getGroupList"), QJsonObject(), session);
}

QCoro::Task<QJsonObject> ChatApi::getUserInfo(QJsonObject body)
{
    return client_.postMap(im(u"getUserInfo"), std::move(body));
}

QCoro::Task<QList<QJsonObject>> ChatApi::searchUser(QJsonObject body)
{
    return client_.postListMaps(im(u"searchUser"), std::move(body));
}

QCoro::Task<> ChatApi::delChat(QJsonObject body, std::optional<SessionStamp> session)
{
    return client_.postVoid(im(u"delChat"), std::move(body), {.session = session});
}

QCoro::Task<> ChatApi::updateUserInfo(QJsonObject body)
{
    return client_.postVoid(im(u"updateUserInfo"), std::move(body));
}

QCoro::Task<QString> ChatApi::editPasswordMessage(QJsonObject body)
{
    // This and the two account calls below go through postForMessage, so the caller receives the
    // server's text instead of a data map.
    return postForMessage(client_, im(u"editPassword"), std::move(body));
}

QCoro::Task<QString> ChatApi::editAccountMessage(QJsonObject body)
{
    return postForMessage(client_, im(u"editAccount"), std::move(body));
}

QCoro::Task<QString> ChatApi::deleteAccountMessage(QJsonObject body)
{
    return postForMessage(client_, im(u"deleteAccount"), std::move(body));
}

// The client is read from the same container, so this ChatApi shares it with the other API classes
// built there.
const Provider<ChatApi> chatApiProvider{QStringLiteral("chatApi"), [](WindowContainer& c) {
                                    return std::make_unique<ChatApi>(c.read(apiClientProvider));
                                }};

} // namespace tessaro
