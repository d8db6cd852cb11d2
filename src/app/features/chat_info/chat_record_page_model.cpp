/*
 * Shows one conversation's history page by page, filtered by type or keyword, and opens what a
 * tapped message carries. Once the services are set, a zero-delay timer runs prepare(), which
 * looks the conversation up and loads page 1; tabs, keywords and page turns then go through
 * load(). A load replaces messages_ and rebuilds rows_ from it, so a row number from the view also
 * finds its message. A search hit opens a second model, which holds the messages around it and
 * grows at either end. The flows are coroutines that wrap their service calls in an OwnerGuard, as
 * the page may be gone before an answer comes.
 */
#include "features/chat_info/chat_record_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/media/media_saver.h"
#include "core/net/api_exception.h"
#include "core/router/app_router.h"
#include "core/util/busy_flag.h"
#include "core/util/clock.h"
#include "core/util/media_format.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/search_repository.h"
#include "domain/chat/message_payloads.h"
#include "domain/melodeck/music_card.h"
#include "domain/news/news_card_of.h"
#include "features/chat_info/record_content_tap.h"
#include "features/chat_info/record_row.h"
#include "features/message_media/file_preview.h"
#include "features/message_media/message_media_view.h"

#include <QSet>
#include <QTimer>

#include <optional>

namespace tessaro {

namespace {

const QString kChatRecordTag = QStringLiteral("[聊天记录]");

struct RecordTab {
    const char16_t* type;
    const char16_t* key;
};
// The tabs in display order. The same table is the list of types switchTab() accepts, so a new tab
// needs only an entry here and a translation for its key.
constexpr RecordTab kTabs[] = {{u"all", u"common.all"},
                               {u"text", u"common.text"},
                               {u"image", u"common.image"},
                               {u"video", u"common.video"},
                               {u"file", u"common.file"}};

Translate translateOf(const ChatInfoServices& services)
{
    return services.basics.safeTranslate();
}

// Makes one row per message in the same order, which is what lets tapContent() and openContext()
// use a row number as an index into the messages. Without a clock there are no rows, even when
// there are messages.
QList<ChatRow> rowsOf(const QList<Message>& messages, const ChatInfoServices& services,
                      const QString& myUserId)
{
    QList<ChatRow> rows;
    if (!services.clock)
        return rows;
    const Translate translate = translateOf(services);
    rows.reserve(messages.size());
    QSet<QString> keys;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // Keys are made unique with the place: if messages 0 and 3 both have the id "a7", their
        // keys are "ia7" and "ia7#3".
        QString key = recordKeyOf(messages.at(i), i);
        // A page that repeats a message still gets one row per entry.
        if (keys.contains(key))
            key += u'#' + QString::number(i);
        keys.insert(key);
        rows.append(recordRowOf(messages.at(i), key, myUserId, translate, *services.clock));
    }
    return rows;
}

} // namespace

// The prefix keeps the three sources apart: a message id "12" gives "i12", a server id 12 gives
// "s12" and place 12 gives "p12". An empty message id counts as missing. A place key belongs to
// the position, so it passes to another message when entries are put in front.
QString recordKeyOf(const Message& message, qsizetype place)
{
    if (message.msgId && !message.msgId->isEmpty())
        return QStringLiteral("i") + *message.msgId;
    if (message.serverId)
        return QStringLiteral("s") + QString::number(*message.serverId);
    return QStringLiteral("p") + QString::number(place);
}

ChatRecordPageModel::ChatRecordPageModel(QObject* parent) : QObject(parent) {}

ChatRecordPageModel::~ChatRecordPageModel() = default;

void ChatRecordPageModel::setServices(ChatInfoServices services)
{
    services_ = std::move(services);
    // tr() is a plain call without a notify signal. A binding that reads revision beside it is
    // evaluated again when this callback runs.
    followTranslations(this, services_.basics.i18n, [this] {
        ++revision_;
        emit revisionChanged();
    });
    // Tells componentComplete() that services are already here, so it does not replace them with
    // the window's.
    completed_ = true;
    // After the page's first frame, with every route property set.
    QTimer::singleShot(0, this, [this] { start(); });
}

void ChatRecordPageModel::componentComplete()
{
    if (completed_)
        return;
    if (std::optional<ChatInfoServices> services = windowServices<ChatInfoServices>(this, kChatRecordTag))
        setServices(std::move(*services));
}

// prepared_ is never reset, so a second setServices() does not look the conversation up again.
void ChatRecordPageModel::start()
{
    if (prepared_)
        return;
    prepared_ = true;
    spawn(prepare(), QStringLiteral("chatRecord.prepare"));
}

// Only stores the id. prepare() and load() read it when they run, so a change after the start
// reloads nothing by itself.
void ChatRecordPageModel::setConversationId(const QString& id)
{
    if (id == conversationId_)
        return;
    conversationId_ = id;
    emit stateChanged();
}

void ChatRecordPageModel::setIsGroup(int flag)
{
    if (flag == isGroup_)
        return;
    isGroup_ = flag;
    emit stateChanged();
}

// Rounds up and never goes below 1. With 10 messages a page, a total of 0 gives 1 page, 10 gives 1
// and 11 gives 2.
int ChatRecordPageModel::pages() const
{
    return int(std::max<qint64>(1, (total_ + recordPageSize - 1) / recordPageSize));
}

bool ChatRecordPageModel::circleAvatar() const
{
    return services_.circleAvatar && services_.circleAvatar();
}

QVariantList ChatRecordPageModel::tabs()
{
    QVariantList out;
    for (const RecordTab& tab : kTabs)
        out.append(QVariantMap{{QStringLiteral("type"), QString::fromUtf16(tab.type)},
                               {QStringLiteral("key"), QString::fromUtf16(tab.key)}});
    return out;
}

QObject* ChatRecordPageModel::contextModelObject() const
{
    return contextModel_.data();
}

QString ChatRecordPageModel::myUserId() const
{
    return services_.myUserId ? services_.myUserId() : QString();
}

QCoro::Task<> ChatRecordPageModel::prepare()
{
    const OwnerGuard guard(this);
    std::optional<Conversation> stored;
    if (services_.conversations && !conversationId_.isEmpty())
        stored = co_await guard(services_.conversations->find(conversationId_));
    // A missing repository, an empty id and an unknown conversation all end here, before any
    // history is requested.
    if (!stored) {
        services_.toast(tr(QStringLiteral("group.noContact")));
        if (services_.router)
            services_.router->go(QStringLiteral("/"));
        co_return;
    }
    // The stored row knows best whether this is a group.
    setIsGroup(int(stored->isGroup));
    // Comes after setIsGroup() because the request carries isGroup_.
    co_await load(1);
}

// Keeps messages_ and rows_ in step, so both must be changed through here. It emits nothing
// itself; load() passes stateChanged to its BusyFlag.
void ChatRecordPageModel::showMessages(const QList<Message>& messages)
{
    messages_ = messages;
    rows_.apply(rowsOf(messages_, services_, myUserId()));
}

// Loads the given page, or page_ again when none is given. Tab changes and searches may start a
// load while another is waiting, so answers can arrive out of order.
QCoro::Task<> ChatRecordPageModel::load(std::optional<int> page)
{
    if (!services_.search)
        co_return;
    const OwnerGuard guard(this);
    // Each load takes a number. If a tab is switched while load 4 waits, load 5 starts, and the
    // late answer to 4 no longer equals request_ and is dropped before it changes the total, the
    // page or the rows.
    const quint64 request = ++request_;
    if (page)
        page_ = *page;
    // The page turns are refused while a page loads: every way out of this
    // load frees them, unless a newer load holds them by then.
    const BusyFlag busy(this, loading_, [this] { emit stateChanged(); },
                        [this, request] { return request == request_; });
    try {
        // Only the request gets the trimmed keyword; keyword_ keeps the text as it was typed.
        const MessageRecordPage result = co_await guard(services_.search->recordPage(
            conversationId_, isGroup_, keyword_.trimmed(), page_, type_));
        if (request != request_)
            co_return;
        // The total is stored first because the page is then clamped against it: the history may
        // have changed its length since the page was asked for.
        total_ = result.total;
        page_ = clampRecordPage(page_, total_);
        showMessages(result.messages);
    } catch (const ApiException& e) {
        logEvent(kChatRecordTag, QStringLiteral("拉取失败：") + e.message());
        if (request != request_)
            co_return;
        // A failed load empties the list instead of leaving rows that belong to another tab,
        // keyword or page.
        total_ = 0;
        showMessages({});
    }
}

// Ignores the current tab and any type that is not in kTabs, so no other string reaches the
// request. The keyword stays in force under the new tab, and loading starts at page 1 because the
// old page number means nothing in another result set.
void ChatRecordPageModel::switchTab(const QString& type)
{
    if (type == type_)
        return;
    bool known = false;
    for (const RecordTab& tab : kTabs)
        known = known || type == QString::fromUtf16(tab.type);
    if (!known)
        return;
    type_ = type;
    spawn(load(1), QStringLiteral("chatRecord.tab"));
}

// Entering search mode changes no results. Leaving it drops the keyword and loads page 1 of the
// current tab again.
void ChatRecordPageModel::toggleSearch()
{
    searchMode_ = !searchMode_;
    emit stateChanged();
    if (searchMode_)
        return;
    keyword_.clear();
    spawn(load(1), QStringLiteral("chatRecord.search"));
}

// The same text may be searched again, as there is no check for a change. A search still under way
// is overtaken through request_.
void ChatRecordPageModel::search(const QString& text)
{
    if (!searchMode_)
        return;
    keyword_ = text;
    spawn(load(1), QStringLiteral("chatRecord.search"));
}

// Unlike tabs and searches, a page turn is refused while a load runs. The number is sent as given
// and only clamped in load(), once the new total is known.
void ChatRecordPageModel::gotoPage(int page)
{
    if (page == page_ || loading_)
        return;
    spawn(load(page), QStringLiteral("chatRecord.page"));
}

void ChatRecordPageModel::tapContent(int row)
{
    if (row >= 0 && row < messages_.size())
        spawn(openContent(messages_.at(row)), QStringLiteral("chatRecord.open"));
}

// Takes the message by value: the coroutine keeps its own copy, which stays valid when a load
// replaces messages_ during a wait.
QCoro::Task<> ChatRecordPageModel::openContent(Message message)
{
    const RecordContentTap tap = recordContentTapOf(message, messages_);
    using Kind = RecordContentTap::Kind;
    switch (tap.kind) {
    case Kind::Preview:
        if (services_.router)
            services_.router->pushPage(QStringLiteral("ImagePreviewPage"),
                                       {{QStringLiteral("refs"), tap.refs},
                                        {QStringLiteral("index"), tap.index}});
        break;
    case Kind::Video: {
        const QString link = usableAddressOf(message, tap.link);
        if (!link.isEmpty() && services_.openVideo)
            services_.openVideo(link, tap.name);
        break;
    }
    case Kind::Contact:
        // The id is escaped so that it stays one query value: "a&b" becomes "a%26b", where a bare
        // "&" would end the id after "a".
        services_.basics.push(QStringLiteral("/contacts/detail?id=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(tap.link)));
        break;
    case Kind::File:
        co_await openFile(std::move(message));
        break;
    case Kind::Location:
        co_await openLocation(std::move(message));
        break;
    case Kind::Music:
        co_await playMusic(std::move(message));
        break;
    case Kind::News: {
        const NewsCard card = newsCardOf(message);
        // A card with only a title or only a link is still opened; one with neither does nothing.
        if ((!card.title.isEmpty() || !card.link.isEmpty()) && services_.openNews)
            services_.openNews(context_, card);
        break;
    }
    case Kind::None:
        break;
    }
}

// Turns a missing saver, a refusal and an exception into the same outcome, a single network error
// toast.
QCoro::Task<> ChatRecordPageModel::openUrl(QString address)
{
    const OwnerGuard guard(this);
    bool opened = false;
    try {
        // Handlers are tried in order, so the OwnerGone one stands before std::exception: when the
        // page is gone the flow ends without a log line or a toast.
        opened = services_.saver && co_await guard(services_.saver->openUrl(address));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(kChatRecordTag, QStringLiteral("打开失败：") + QString::fromUtf8(e.what()));
    }
    if (!opened && guard.alive())
        services_.toast(tr(QStringLiteral("network.error")));
}

QString ChatRecordPageModel::usableAddressOf(const Message& message, const QString& address) const
{
    // A peer names any address it likes: only a web address (or one's own
    // file not yet sent) is played, downloaded or handed to the system.
    const QString mine = services_.myUserId ? services_.myUserId() : QString();
    const QString usable = usableMediaAddress(address, message, message.isMine(mine));
    // An address that was empty from the start is not logged, since nothing was turned down. The
    // log names the message type and leaves the address out.
    if (usable.isEmpty() && !address.isEmpty())
        logEvent(kChatRecordTag, QStringLiteral("不是网址，不打开：") + message.type);
    return usable;
}

QCoro::Task<> ChatRecordPageModel::openFile(Message message)
{
    FilePayload file = filePayloadOf(message);
    // The checked address replaces the one in the message here, so both openUrl() and the download
    // below work with it.
    file.url = usableAddressOf(message, file.url);
    if (file.url.isEmpty() || !services_.sheet)
        co_return;
    const OwnerGuard guard(this);
    const std::optional<FilePreviewChoice> choice =
        co_await guard(showFilePreviewSheet(context_, message, services_.sheet));
    if (!choice)
        co_return;
    // Audio files go to openUrl() whichever choice was made.
    if (*choice == FilePreviewChoice::Online || isAudioFile(file.extension)) {
        co_await openUrl(file.url);
        co_return;
    }
    // Tested before the download, so a type that cannot be shown costs no transfer.
    if (!supportsLocalPreview(file.extension)) {
        services_.toast(tr(QStringLiteral("message.fileNotSupport")));
        co_return;
    }
    services_.toast(tr(QStringLiteral("message.fileLoading")));
    bool opened = false;
    try {
        // Thrown so that a missing saver takes the same way out as a failed download: one log line
        // and one toast.
        if (!services_.saver)
            throw std::runtime_error("no media saver");
        const QString name = file.name.isEmpty() ? fileNameFromUrl(file.url) : file.name;
        const QString path = co_await guard(services_.saver->download(file.url, name));
        opened = co_await guard(services_.saver->openLocalFile(path));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(kChatRecordTag, QStringLiteral("文件下载失败：") + QString::fromUtf8(e.what()));
        if (guard.alive())
            services_.toast(tr(QStringLiteral("network.error")));
        co_return;
    }
    // The download worked but the file was not opened, so the toast speaks of the file type and
    // not of the network.
    if (!opened && guard.alive())
        services_.toast(tr(QStringLiteral("message.fileNotSupport")));
}

QCoro::Task<> ChatRecordPageModel::openLocation(Message message)
{
    const LocationPayload place = locationPayloadOf(message);
    // Only both coordinates at zero count as no location; latitude 0 with longitude 30 still
    // opens.
    if (place.latitude == 0 && place.longitude == 0) {
        services_.toast(tr(QStringLiteral("common.noData")));
        co_return;
    }
    const QString name = message.content.isEmpty() ? place.address : message.content;
    co_await openUrl(mapUrlOf(name, place.latitude, place.longitude));
}

QCoro::Task<> ChatRecordPageModel::playMusic(Message message)
{
    const MusicCard card = musicCardOf(message);
    if (card.audioUrl.isEmpty() || !services_.playMusic) {
        services_.toast(tr(QStringLiteral("melodeck.cardUnplayable")));
        co_return;
    }
    const OwnerGuard guard(this);
    // The player page is pushed only after this call has finished; if it throws, the page does not
    // open.
    co_await guard(services_.playMusic(card));
    services_.basics.push(QStringLiteral("/melodeck/player"));
}

void ChatRecordPageModel::openContext(int row)
{
    if (row >= 0 && row < messages_.size() && searchMode_)
        spawn(runContext(messages_.at(row)), QStringLiteral("chatRecord.context"));
}

QCoro::Task<> ChatRecordPageModel::runContext(Message hit)
{
    // The id is required because it is both the request's anchor and the base of the sheet's
    // hitKey(). A model that exists means a sheet is already open.
    if (!hit.msgId || hit.msgId->isEmpty() || !services_.search || contextModel_)
        co_return;
    const OwnerGuard guard(this);
    QList<Message> around;
    try {
        around = co_await guard(
            services_.search->contextMessages(ContextDirection::around, isGroup_, *hit.msgId));
    } catch (const ApiException& e) {
        logEvent(kChatRecordTag, QStringLiteral("取前后文失败：") + e.message());
        if (guard.alive())
            services_.toast(e.message());
        co_return;
    }
    if (around.isEmpty()) {
        services_.toast(tr(QStringLiteral("common.noData")));
        co_return;
    }
    // contextModel_ is tested again because two quick taps can both pass the first test while
    // their requests run; the later one stops here.
    if (!services_.sheet || !contextSheet_ || contextModel_)
        co_return;
    contextModel_ = new ChatRecordContextModel(
        services_, isGroup_, *hit.msgId,
        mergeContextMessages({}, around, ContextDirection::around), this);
    // Announced before the sheet is created, so that its bindings find the model at once.
    emit contextChanged();
    co_await guard(services_.sheet(context_, contextSheet_.data()));
    // deleteLater() waits for the event loop, so the object still exists when contextChanged tells
    // bindings to let go of it.
    if (contextModel_)
        contextModel_->deleteLater();
    contextModel_ = nullptr;
    emit contextChanged();
}

ChatRecordContextModel::ChatRecordContextModel(ChatInfoServices services, int isGroup,
                                               QString hitMsgId, QList<Message> first,
                                               QObject* parent)
    : QObject(parent), services_(std::move(services)), isGroup_(isGroup),
      hitMsgId_(std::move(hitMsgId)), messages_(std::move(first))
{
    rebuild();
}

// Must match what recordKeyOf() builds from a message id, or the hit's row would not be found.
// runContext() lets no hit without an id through.
QString ChatRecordContextModel::hitKey() const
{
    return QStringLiteral("i") + hitMsgId_;
}

void ChatRecordContextModel::rebuild()
{
    const QString me = services_.myUserId ? services_.myUserId() : QString();
    rows_.apply(rowsOf(messages_, services_, me));
}

// The number comes from QML, so it is checked before the cast. ContextDirection::around is not
// accepted, as it names no end to extend.
void ChatRecordContextModel::loadMore(int direction)
{
    if (direction == int(ContextDirection::older) || direction == int(ContextDirection::newer))
        spawn(runLoadMore(ContextDirection(direction)), QStringLiteral("chatRecord.more"));
}

QCoro::Task<> ChatRecordContextModel::runLoadMore(ContextDirection direction)
{
    if (loading_ || messages_.isEmpty() || !services_.search)
        co_return;
    const Message& anchor =
        direction == ContextDirection::older ? messages_.first() : messages_.last();
    if (!anchor.msgId || anchor.msgId->isEmpty())
        co_return;
    // anchor refers into messages_, so the id is copied into the coroutine before the wait.
    const QString anchorId = *anchor.msgId;
    const OwnerGuard guard(this);
    // Held in an optional so that the error path can release it before the toast; the other exits
    // release it on return.
    std::optional<BusyFlag> busy(std::in_place, this, loading_, [this] { emit changed(); });
    QList<Message> fetched;
    try {
        fetched = co_await guard(services_.search->contextMessages(direction, isGroup_, anchorId));
    } catch (const ApiException& e) {
        logEvent(kChatRecordTag, QStringLiteral("加载前后文失败：") + e.message());
        if (!guard.alive())
            co_return;
        busy.reset();
        services_.toast(e.message());
        co_return;
    }
    if (fetched.isEmpty()) {
        services_.toast(services_.t(QStringLiteral("common.noData")));
    } else {
        // The rows are rebuilt from the whole merged list, since keys made from a place or a
        // repeat depend on the position.
        messages_ = mergeContextMessages(messages_, fetched, direction);
        rebuild();
    }
}

} // namespace tessaro
