/*
 * Draws avatars at start, serves them as PNGs and writes their addresses into the fakes' records.
 * A user gets one full badge, a group a mosaic of small badges made by the same painting code.
 * Both pick the colour by the user's position in session.users(), so a member's tile matches that
 * user's drawn picture as long as the order of the list stays the same. Users and groups that
 * already have an avatar are left alone.
 */
#include "demo_avatars.h"

#include "fake_chat_state.h"
#include "fake_messaging_server.h"
#include "fake_reply.h"
#include "fake_session_state.h"
#include "png_fixture.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

using tessaro::test::FakeChatState;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeReply;
using tessaro::test::FakeSessionState;
using tessaro::test::FakeUser;

namespace {

constexpr int kEdge = 256;

// Neighbours in the list differ; with more users than colours the same
// colour comes back only after every other one was used.
const QColor kPalette[] = {
    QColor(0xE5, 0x73, 0x73), QColor(0x4F, 0x9D, 0xDE), QColor(0x5C, 0xB8, 0x7A),
    QColor(0xF2, 0xA6, 0x3B), QColor(0x95, 0x75, 0xCD), QColor(0x3D, 0xB3, 0xB0),
    QColor(0xEC, 0x6F, 0xA8), QColor(0x7C, 0x8C, 0xE0), QColor(0xC9, 0x8B, 0x4E),
    QColor(0x63, 0xA5, 0x5B), QColor(0xD9, 0x5F, 0x4B), QColor(0x5A, 0x8F, 0xA8),
};

QColor colourAt(qsizetype index)
{
    // Wraps round the twelve colours: index 11 takes the last one and index 12 the first again.
    return kPalette[std::size_t(index) % std::size(kPalette)];
}

// The first letter of the name (a whole character, also outside the BMP),
// upper case; "?" for an empty name.
QString initialOf(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A character outside the BMP takes two UTF-16 units, and cutting after the first would leave
    // half of it.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

// A soft diagonal gradient of the colour with a light glow at the top left
// and the letter in white, filling the rectangle (the client rounds it).
void paintBadge(QPainter& painter, const QRectF& area, const QColor& colour, const QString& letter)
{
    // Gradient points are in the painter's coordinates, not relative to the filled shape, so they
    // come from the area; each mosaic tile thus gets a full gradient of its own.
    QLinearGradient fill(area.topLeft(), area.bottomRight());
    fill.setColorAt(0, colour.lighter(125));
    fill.setColorAt(1, colour.darker(115));
    painter.fillRect(area, fill);
    QRadialGradient glow(area.left() + area.width() * 0.3, area.top() + area.height() * 0.25,
                         area.width() * 0.6);
    glow.setColorAt(0, QColor(255, 255, 255, 70));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(area, glow);
    QFont font = painter.font();
    // Half the height: 128 px on a 256 px badge, 56 px on a 113 px mosaic tile.
    font.setPixelSize(int(area.height() * 0.5));
    font.setBold(true);
    painter.setFont(font);
    // A faint dark copy, about 5 px lower on a full badge, is drawn first so that the white letter
    // lands on top of its shadow.
    painter.setPen(QColor(0, 0, 0, 40));
    painter.drawText(area.translated(0, area.height() * 0.02), Qt::AlignCenter, letter);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, letter);
}

QString serve(FakeMessagingServer& server, const QString& name, const QImage& image)
{
    const QString path = QStringLiteral("/static/demo/") + name;
    const QByteArray png = tessaro::test::pngBytes(image);
    // The handler keeps its own copy of the bytes, so they outlive this call.
    server.addRoute(path, [png](const auto&) { return FakeReply::raw(200, png, "image/png"); });
    return server.url(path).toString();
}

// Gives whatever avatar the user has, drawn here or not. A missing or non-string value gives an
// empty string, which addUserAvatars takes as the sign to draw one.
QString drawnAvatarOf(const FakeUser& user)
{
    return user.userInfo.value(u"avatar").toString();
}

// A group's name and its members' letters and colours; at most four tiles.
QImage groupMosaic(const QList<QPair<QColor, QString>>& tiles)
{
    QImage image(kEdge, kEdge, QImage::Format_RGB32);
    image.fill(QColor(0xE4, 0xE7, 0xEB));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal gap = 10;
    // Three gaps and two tiles fill the edge: (256 - 30) / 2 = 113, so the columns run from 10 to
    // 123 and from 133 to 246.
    const qreal half = (kEdge - 3 * gap) / 2;
    QList<QRectF> places;
    switch (tiles.size()) {
    case 1:
        places = {QRectF(gap, gap, kEdge - 2 * gap, kEdge - 2 * gap)};
        break;
    case 2:
        places = {QRectF(gap, (kEdge - half) / 2, half, half),
                  QRectF(2 * gap + half, (kEdge - half) / 2, half, half)};
        break;
    case 3:
        // One tile centred on top, starting at x = 71.5, above two side by side.
        places = {QRectF((kEdge - half) / 2, gap, half, half), QRectF(gap, 2 * gap + half, half, half),
                  QRectF(2 * gap + half, 2 * gap + half, half, half)};
        break;
    // Four tiles. An empty list would land here too and leave the plain background, as the loop
    // below stops at the shorter of the two lists.
    default:
        places = {QRectF(gap, gap, half, half), QRectF(2 * gap + half, gap, half, half),
                  QRectF(gap, 2 * gap + half, half, half),
                  QRectF(2 * gap + half, 2 * gap + half, half, half)};
    }
    for (qsizetype i = 0; i < places.size() && i < tiles.size(); ++i) {
        QPainterPath rounded;
        rounded.addRoundedRect(places.at(i), 14, 14);
        // Saved and restored round each tile, so the clip, font and pen of one do not carry over
        // to the next.
        painter.save();
        painter.setClipPath(rounded);
        paintBadge(painter, places.at(i), tiles.at(i).first, tiles.at(i).second);
        painter.restore();
    }
    painter.end();
    return image;
}

} // namespace

void addUserAvatars(FakeMessagingServer& server, FakeSessionState& session)
{
    const QList<FakeUser> users = session.users();
    // The index counts skipped users too, so a colour does not depend on who already has an
    // avatar.
    for (qsizetype i = 0; i < users.size(); ++i) {
        const FakeUser& user = users.at(i);
        if (!drawnAvatarOf(user).isEmpty())
            continue;
        // The pixels start undefined; the badge's opaque gradient covers them all.
        QImage image(kEdge, kEdge, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintBadge(painter, image.rect(), colourAt(i),
                   initialOf(user.realname.isEmpty() ? user.account : user.realname));
        painter.end();
        // The "avatar-" prefix keeps a user's path apart from a group's, which is the bare group
        // id.
        const QString url = serve(server, QStringLiteral("avatar-%1.png").arg(user.id), image);
        session.mergeUserInfo(user.id, QJsonObject{{QStringLiteral("avatar"), url}});
    }
}

void addGroupAvatars(FakeMessagingServer& server, FakeSessionState& session, FakeChatState& chat)
{
    const QList<FakeUser> users = session.users();
    const auto indexOf = [&](const QString& id) {
        for (qsizetype i = 0; i < users.size(); ++i)
            if (users.at(i).id == id)
                return i;
        return qsizetype(-1);
    };
    const QList<FakeChatState::Group> groups = chat.groups();
    // Taken by value so that the avatar can be added to the copy; updateGroup then hands the
    // result back.
    for (FakeChatState::Group group : groups) {
        if (!group.extra.value(u"avatar").toString().isEmpty())
            continue;
        QList<QPair<QColor, QString>> tiles;
        for (const QString& member : group.members) {
            // A member not found among the users is skipped and takes none of the four places, so
            // a later member can fill it.
            const qsizetype at = indexOf(member);
            if (at < 0)
                continue;
            const FakeUser& user = users.at(at);
            tiles.append({colourAt(at),
                          initialOf(user.realname.isEmpty() ? user.account : user.realname)});
            if (tiles.size() == 4)
                break;
        }
        // With no known member, the group's own initial stands alone in the first colour.
        if (tiles.isEmpty())
            tiles.append({colourAt(0), initialOf(group.name)});
        const QString url = serve(server, QStringLiteral("%1.png").arg(group.id), groupMosaic(tiles));
        group.extra.insert(QStringLiteral("avatar"), url);
        chat.updateGroup(group);
    }
}
