/*
 * Turns a message into a flat map of plain values for QML to draw. mediaViewOf() picks a branch by
 * the message's type; the branch reads the payload, fills in fallback texts and filters addresses
 * before they enter the map. Whether a local path may stay is decided once, from the sender and
 * the status, and handed down to the branches that need it. Nothing is kept between calls, so a
 * changed status shows only when the map is built again.
 */
#include "features/message_media/message_media_view.h"

#include "core/util/media_format.h"
#include "core/util/time_format.h"
#include "data/news/news_feed.h"
#include "domain/chat/message_actions.h"
#include "domain/chat/message_payloads.h"
#include "domain/melodeck/music_card.h"
#include "domain/news/news_card_of.h"
#include "features/message_media/media_boxes.h"

#include <QUrl>

namespace tessaro {

namespace {

// Each map built here carries this key, because its value tells QML which other keys to expect.
const QString kView = QStringLiteral("view");

// For texts without parameters. The keys passed in are ASCII literals, so the Latin-1 conversion
// loses nothing.
QString tr(const Translate& t, const char* key)
{
    return t(QString::fromLatin1(key), {});
}

// A peer's addresses are used only over the web; one's own message that has
// not gone out yet still names the local copy it was made from.
QString usableAddress(const QString& address, bool localAllowed)
{
    if (isWebAddress(address))
        return address;
    return localAllowed ? address : QString();
}

QVariantMap imageView(const Message& message, bool local)
{
    const ImagePayload image = imagePayloadOf(message);
    // "local" goes out beside the address, since the address alone does not say whether a local
    // file is allowed.
    return {{kView, QStringLiteral("image")},
            {QStringLiteral("url"), usableAddress(image.url, local)},
            {QStringLiteral("local"), local},
            {QStringLiteral("fixMode"), image.fixMode},
            {QStringLiteral("width"), image.width},
            {QStringLiteral("height"), image.height}};
}

QVariantMap videoView(const Message& message, bool local)
{
    const VideoPayload video = videoPayloadOf(message);
    // A negative length counts as unknown: -5 becomes 0, and durationText then stays empty instead
    // of showing a zero time.
    const qint64 duration = std::max<qint64>(video.duration, 0);
    return {{kView, QStringLiteral("video")},
            {QStringLiteral("url"), usableAddress(video.url, local)},
            {QStringLiteral("poster"), usableAddress(video.poster, local)},
            {QStringLiteral("local"), local},
            {QStringLiteral("duration"), duration},
            {QStringLiteral("durationText"), duration > 0 ? durationText(duration) : QString()},
            {QStringLiteral("width"), video.width},
            {QStringLiteral("height"), video.height}};
}

QVariantMap voiceView(const Message& message, bool local)
{
    const VoicePayload voice = voicePayloadOf(message);
    // Clamped before voiceWidth() uses it, so a bubble's width is not worked out from a negative
    // length.
    const qint64 duration = std::max<qint64>(voice.duration, 0);
    return {{kView, QStringLiteral("voice")},
            {QStringLiteral("url"), usableAddress(voice.url, local)},
            {QStringLiteral("duration"), duration},
            {QStringLiteral("widthRpx"), voiceWidth(duration)}};
}

// The map holds no address, only what describes the file. A size of 0 or less gives an empty text,
// and a missing name falls back to the translated word.
QVariantMap fileView(const Message& message, const Translate& t)
{
    const FilePayload file = filePayloadOf(message);
    const FileBadge badge = fileBadgeOf(file.extension);
    return {{kView, QStringLiteral("file")},
            {QStringLiteral("name"), file.name.isEmpty() ? tr(t, "common.file") : file.name},
            {QStringLiteral("size"), file.size > 0 ? fileSize(file.size) : QString()},
            {QStringLiteral("badgeText"), badge.text},
            {QStringLiteral("badgeColor"), badge.color}};
}

QVariantMap newsView(const Message& message, const Translate& t, const Clock& clock)
{
    const NewsCard card = newsCardOf(message);
    QStringList meta;
    // A source that matches no feed adds nothing. The separator is put only between parts that
    // exist: a feed name and a time give "name · time", one of them alone stands without a dot.
    if (const auto feed = newsFeedByKey(card.source))
        meta.append(t(feed->nameKey, {}));
    if (card.published) {
        const QString when = timeFormat(card.published->toMSecsSinceEpoch(), t, clock);
        // An empty entry would leave a separator hanging at the end of the line.
        if (!when.isEmpty())
            meta.append(when);
    }
    return {{kView, QStringLiteral("news")},
            {QStringLiteral("title"), card.title.isEmpty() ? tr(t, "news.title") : card.title},
            {QStringLiteral("meta"), meta.join(QStringLiteral(" · "))},
            {QStringLiteral("image"), isWebAddress(card.image) ? card.image : QString()},
            {QStringLiteral("feature"), tr(t, "news.title")}};
}

} // namespace

bool isWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == u"http" || url.scheme() == u"https");
}

QVariantMap mediaViewOf(const Message& message, bool mine, const Translate& t, const Clock& clock)
{
    // Both conditions must hold. Once the status is statusSent a local path turns into an empty
    // address, so the message has to carry its web address by then.
    const bool local = mine && message.status != Message::statusSent;
    const QString& type = message.type;
    if (type == u"image")
        return imageView(message, local);
    // A sticker has no payload to parse: the whole content is its address.
    if (type == u"emoji")
        return {{kView, QStringLiteral("sticker")},
                {QStringLiteral("url"), usableAddress(message.content, local)},
                {QStringLiteral("local"), local}};
    if (type == u"video")
        return videoView(message, local);
    if (type == u"voice")
        return voiceView(message, local);
    if (type == u"file")
        return fileView(message, t);
    if (type == u"location") {
        const LocationPayload place = locationPayloadOf(message);
        return {{kView, QStringLiteral("location")},
                {QStringLiteral("name"), place.name},
                {QStringLiteral("address"), place.address}};
    }
    // The avatar is checked with isWebAddress() directly, so a local path is dropped here even in
    // one's own unsent message.
    if (type == u"contact") {
        const ContactPayload contact = contactPayloadOf(message);
        return {{kView, QStringLiteral("contact")},
                {QStringLiteral("name"), contact.name},
                {QStringLiteral("avatar"), isWebAddress(contact.avatar) ? contact.avatar : QString()},
                {QStringLiteral("label"), tr(t, "chat.userIDcard")}};
    }
    if (type == u"webrtc") {
        const CallPayload call = callPayloadOf(message);
        return {{kView, QStringLiteral("call")},
                {QStringLiteral("text"), call.record},
                {QStringLiteral("video"), call.isVideo()}};
    }
    if (type == u"melodeck") {
        const MusicCard card = musicCardOf(message);
        return {{kView, QStringLiteral("music")},
                {QStringLiteral("name"), card.name.isEmpty() ? tr(t, "melodeck.title") : card.name},
                {QStringLiteral("singer"), card.singer},
                {QStringLiteral("cover"), card.safeCover()},
                {QStringLiteral("feature"), tr(t, "melodeck.title")},
                // What a tap hands the music player.
                {QStringLiteral("card"), message.ext.toVariantMap()}};
    }
    if (type == u"news")
        return newsView(message, t, clock);
    // Reached by a type that matched no branch above, so a new type needs its own branch before
    // this line to be drawn.
    return {{kView, QStringLiteral("unsupported")},
            {QStringLiteral("text"), t(unsupportedKeyOf(type), {})}};
}

} // namespace tessaro
