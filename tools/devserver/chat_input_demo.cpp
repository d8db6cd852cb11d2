/*
 * Gives the chat input bar its demo data on a running fake server. Four stickers are drawn once
 * and stored as fixed PNG replies, then each user in the session gets links to them. The speech
 * route and the client settings use the same path constant and the same key function, so the
 * address and key given to the client match what the route checks.
 */
#include "chat_input_demo.h"

#include "fake_messaging_server.h"
#include "fake_profile_state.h"
#include "fake_reply.h"
#include "fake_session_state.h"
#include "recorded_request.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QUuid>

using namespace tessaro::test;

namespace {

const QString kSpeechPath = QStringLiteral("/v1/stt");

// A key made for this run only; the client reads it from its settings file.
const QString& speechKey()
{
    // Created on the first call and kept until the process ends, so the route and the settings see
    // one value whichever asks first.
    static const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return key;
}

struct DemoSticker {
    const char* name;
    QColor colour;
    // UTF-8 text, as one mark lies outside Latin-1; the name is plain ASCII and doubles as the
    // file name.
    const char* mark;
};

QByteArray stickerPng(const DemoSticker& sticker)
{
    QImage image(160, 160, QImage::Format_ARGB32);
    // The corners outside the circle stay clear, which needs the alpha channel of ARGB32.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(sticker.colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(8, 8, 144, 144));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(72);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8(sticker.mark));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

void addChatInputDemo(FakeMessagingServer& server, FakeSessionState& session,
                      FakeProfileState& profile)
{
    const DemoSticker stickers[] = {
        {"ok", QColor(0x07, 0xC1, 0x60), "OK"},
        {"hi", QColor(0x03, 0x89, 0xFB), "Hi"},
        {"wow", QColor(0xF3, 0x7B, 0x1D), "!"},
        {"love", QColor(0xE5, 0x4D, 0x42), "\xE2\x99\xA5"},
    };
    for (const DemoSticker& sticker : stickers) {
        // For "ok" this is /static/sticker/ok.png. The loop over the users builds the same path
        // again for its links, so the two must change together.
        const QString path = QStringLiteral("/static/sticker/%1.png").arg(QLatin1String(sticker.name));
        server.setReply(path, FakeReply::raw(200, stickerPng(sticker), QByteArrayLiteral("image/png")));
    }
    // Users added to the session after this loop get no stickers.
    for (const FakeUser& user : session.users()) {
        for (const DemoSticker& sticker : stickers)
            profile.addSticker(user.id,
                               server.origin() + QStringLiteral("/static/sticker/") +
                                   QLatin1String(sticker.name) + QStringLiteral(".png"),
                               QString::fromLatin1(sticker.name));
    }
    server.addRoute(kSpeechPath, [](const RecordedRequest& request) {
        // The key is checked first: a request with a bad key and no audio gets 401, not 400.
        if (request.header("x-api-key") != speechKey().toUtf8())
            return FakeReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("bad key")}},
                                   401);
        if (!request.part(u"audio"))
            return FakeReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("no audio")}},
                                   400);
        return FakeReply::json(QJsonObject{
            {QStringLiteral("text"), QStringLiteral("This sentence came from the local speech "
                                                    "service.")}});
    });
}

QJsonObject chatInputClientSettings(FakeMessagingServer& server)
{
    return {{QStringLiteral("speechToTextEndpoint"), server.url(kSpeechPath).toString()},
            {QStringLiteral("speechToTextToken"), speechKey()}};
}
