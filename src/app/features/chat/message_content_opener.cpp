/*
 * Turns a tap on a message into a route, a pushed page, a sheet or an address handed to the
 * system. open() picks the handler by the message's type, while openAvatar() is a separate entry
 * that looks at the sender alone. Files and locations are coroutines, since they wait for a sheet,
 * a download or the system; the other handlers finish at once. The context item doubles as the
 * sign that the page is still there, and toast() and the file sheet's result are dropped once it
 * is gone.
 */
#include "features/chat/message_content_opener.h"

#include "core/media/media_saver.h"
#include "core/model/news_card.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_window_service.h"
#include "core/router/app_router.h"
#include "core/ui/notice_bus.h"
#include "core/util/log.h"
#include "core/util/media_format.h"
#include "core/util/owner_guard.h"
#include "domain/chat/message_payloads.h"
#include "domain/news/news_card_of.h"
#include "features/message_media/file_preview.h"
#include "features/message_media/message_media_view.h"

#include <QQuickWindow>
#include <QUrl>

namespace tessaro {

namespace {

constexpr QStringView openerTag = u"[聊天]";

// Everything but unreserved characters is escaped, so an id such as "a&b" becomes "a%26b" and
// cannot start another query parameter. The escaped form is plain ASCII, which makes the Latin-1
// conversion lossless.
QString percentEncoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

MessageContentOpener::MessageContentOpener(const ChatServices& services, QObject* parent)
    : QObject(parent), services_(services)
{
}

// Takes a text key, not a finished text; services_.t() looks it up.
void MessageContentOpener::toast(const QString& key)
{
    if (services_.notices && shown())
        services_.notices->toast(services_.t(key));
}

void MessageContentOpener::openAvatar(const Message& message,
                                      const std::optional<Conversation>& conversation,
                                      const QString& userId)
{
    if (message.fromUserId.isEmpty() || !services_.router)
        return;
    if (message.isMine(userId)) {
        services_.router->push(QStringLiteral("/mine/profile"));
        return;
    }
    QString location = QStringLiteral("/contacts/detail?id=") + percentEncoded(message.fromUserId);
    // The group id goes along just for a group conversation; without a stored conversation the
    // detail page opens for the user alone.
    if (conversation && conversation->isGroup == 1)
        location += QStringLiteral("&group_id=") + percentEncoded(conversation->id);
    services_.router->push(location);
}

// The arguments are taken by value because the coroutine can outlive the caller's objects. type
// refers into message, so the branches that move message away must not read type afterwards. A
// type not listed here opens nothing.
QCoro::Task<> MessageContentOpener::open(Message message, QList<Message> shown, QString userId)
{
    const QString& type = message.type;
    if (type == u"image" || type == u"emoji")
        openPreview(message, shown);
    else if (type == u"video")
        openVideo(message, userId);
    else if (type == u"file")
        co_await openFile(std::move(message), std::move(userId));
    else if (type == u"location")
        co_await openLocation(std::move(message));
    else if (type == u"contact")
        openContactCard(message);
    else if (type == u"news")
        openNewsCard(message);
}

QStringList MessageContentOpener::pictureRefsOf(const QList<Message>& shown)
{
    QStringList refs;
    for (const Message& m : shown) {
        if ((m.type == u"image" || m.type == u"emoji") && !m.content.isEmpty())
            refs.append(m.content);
    }
    return refs;
}

void MessageContentOpener::openPreview(const Message& message, const QList<Message>& shown)
{
    if (message.content.isEmpty() || !services_.router)
        return;
    const QStringList refs = pictureRefsOf(shown);
    // The position is found by address, so a sticker sent twice opens at its first place: with
    // refs a, b, a a tap on either a gives 0. A message that is not in the shown list gives -1 and
    // opens nothing.
    const qsizetype index = refs.indexOf(message.content);
    if (index < 0)
        return;
    // The pager loads through the window's image loader, which takes web
    // addresses only: a peer's other addresses show the broken box.
    services_.router->pushPage(QStringLiteral("ImagePreviewPage"),
                               {{QStringLiteral("refs"), refs},
                                {QStringLiteral("index"), int(index)}});
}

// An address that usableMediaAddress() turns down comes back empty, and the tap then does nothing.
void MessageContentOpener::openVideo(const Message& message, const QString& userId)
{
    const QString address =
        usableMediaAddress(videoPayloadOf(message).url, message, message.isMine(userId));
    if (address.isEmpty() || !services_.router)
        return;
    services_.router->pushPage(QStringLiteral("VideoPreviewPage"),
                               {{QStringLiteral("url"), address},
                                {QStringLiteral("name"), messageFileNameOf(message)}});
}

// Settles the address first, then asks in the sheet how to open the file, and then either hands
// the address to the system or downloads it and opens the local copy. Each wait goes through the
// guard, because the code after it uses members of this object.
QCoro::Task<> MessageContentOpener::openFile(Message message, QString userId)
{
    const OwnerGuard guard(this);
    const FilePayload file = filePayloadOf(message);
    // A peer names any path it likes: only a web address is downloaded or
    // handed to the system for it.
    const QString address = usableMediaAddress(file.url, message, message.isMine(userId));
    if (address.isEmpty() || !services_.media) {
        if (!file.url.isEmpty())
            logEvent(openerTag, QStringLiteral("文件地址不是网址，不打开"));
        co_return;
    }
    const std::optional<FilePreviewChoice> choice =
        co_await guard(showFilePreviewSheet(context_, message, services_.sheet));
    // Ends when no choice was made, and also when the page closed while the sheet was up.
    if (!choice || !shown())
        co_return;
    // Audio files go to the system by address whichever choice was made, so they skip the
    // extension test and the download below.
    if (*choice == FilePreviewChoice::Online || isAudioFile(file.extension)) {
        const bool opened = co_await guard(services_.media->openUrl(address));
        if (!opened)
            toast(QStringLiteral("network.error"));
        co_return;
    }
    // Tested before the download, so a file that could not be opened afterwards is not fetched.
    if (!supportsLocalPreview(file.extension)) {
        toast(QStringLiteral("message.fileNotSupport"));
        co_return;
    }
    toast(QStringLiteral("message.fileLoading"));
    const QString name = file.name.isEmpty() ? fileNameFromUrl(address) : file.name;
    try {
        const QString path = co_await guard(services_.media->download(address, name));
        const bool opened = co_await guard(services_.media->openLocalFile(path));
        if (!opened)
            toast(QStringLiteral("message.fileNotSupport"));
    } catch (const OwnerGone&) {
        // OwnerGone is passed on ahead of the general handler, which would otherwise report a
        // failed download through this object.
        throw;
    } catch (const std::exception& e) {
        logEvent(openerTag, QStringLiteral("文件下载失败：") + QString::fromUtf8(e.what()));
        toast(QStringLiteral("network.error"));
    }
}

QCoro::Task<> MessageContentOpener::openLocation(Message message)
{
    const OwnerGuard guard(this);
    const LocationPayload place = locationPayloadOf(message);
    // Exactly 0, 0 counts as no position. A place with one zero, such as latitude 0 and longitude
    // 32.5, still opens the map.
    if (place.latitude == 0 && place.longitude == 0) {
        toast(QStringLiteral("common.noData"));
        co_return;
    }
    if (!services_.media)
        co_return;
    const QString name = place.name.isEmpty() ? place.address : place.name;
    const bool opened = co_await guard(
        services_.media->openUrl(mapUrlOf(name, place.latitude, place.longitude)));
    if (!opened)
        toast(QStringLiteral("network.error"));
}

void MessageContentOpener::openContactCard(const Message& message)
{
    const QString id = contactCardTargetId(message);
    if (id.isEmpty()) {
        logEvent(openerTag, QStringLiteral("这张名片没带 id，跳不了资料页"));
        return;
    }
    if (services_.router)
        services_.router->push(QStringLiteral("/contacts/detail?id=") + percentEncoded(id));
}

void MessageContentOpener::openNewsCard(const Message& message)
{
    const NewsCard card = newsCardOf(message);
    // Either a title or a link is enough to open the card.
    if (card.title.isEmpty() && card.link.isEmpty())
        return;
    const double width = realWindowWidth(context_, context_ ? context_->width() : 0);
    // A wide desktop layout shows the article through the window service; a narrow one, or a
    // missing service, takes the route, with the card itself travelling beside its id.
    if (services_.windows && desktopWideLayout(services_.desktopFeatures, width)) {
        services_.windows->openArticle(card.id, card.title, card);
        return;
    }
    if (services_.router)
        services_.router->push(QStringLiteral("/news/detail?id=") + percentEncoded(card.id),
                               QVariant::fromValue(card));
}

} // namespace tessaro
