// FakeProfileState as a file keeps it: every user's stickers, profile
// changes, account, password and cancellation with the next numbers in one
// row, and a row per uploaded avatar ("avatar:<path>", its bytes).

#include "fake_profile_state.h"
#include "fake_messaging_server.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tessaro::test {

namespace {

const QString profileKeptAvatar = QStringLiteral("avatar:");

} // namespace

// Both rows are reported because an avatar touches both: its bytes sit in a row of their own,
// while nextAvatar_ is part of the keptAll row.
void FakeProfileState::keptAvatarChanged(const QString& path) const
{
    keptChanged(keptAll);
    keptChanged(profileKeptAvatar + path);
}

KeptLayer::Rows FakeProfileState::keptRows() const
{
    return keptRowsUnder(profileKeptAvatar, avatars_.keys());
}

std::optional<QByteArray> FakeProfileState::keptRow(const QString& key) const
{
    // The rest of the key after the prefix is the avatar's path, so "avatar:/a.png" looks up
    // "/a.png" in avatars_.
    if (key.startsWith(profileKeptAvatar)) {
        const auto bytes = avatars_.constFind(key.mid(profileKeptAvatar.size()));
        if (bytes == avatars_.cend())
            return std::nullopt;
        return keptJson(QJsonObject{{"bytes", keptBytes(*bytes)}});
    }
    if (key != keptAll)
        return std::nullopt;
    QJsonObject users;
    for (auto it = users_.cbegin(); it != users_.cend(); ++it) {
        QJsonArray stickers;
        for (const QJsonObject& row : it->stickers)
            stickers.append(row);
        QJsonObject side{
            {"stickers", stickers}, {"changes", it->profileChanges}, {"cancelled", it->cancelled}};
        // Account and password are written only when set, because readKeptRows tests for the key:
        // a missing key comes back as no value, which differs from an empty string.
        if (it->account)
            side.insert(QLatin1String("account"), *it->account);
        if (it->password)
            side.insert(QLatin1String("password"), *it->password);
        users.insert(it.key(), side);
    }
    return keptJson(QJsonObject{{"users", users},
                                {"nextSticker", nextStickerId_},
                                {"nextFile", nextFileId_},
                                {"nextAvatar", nextAvatar_}});
}

// Everything is parsed into locals first, and only the returned function changes this object, so a
// refused set of rows leaves the current state whole. The function holds copies of the locals but
// only a pointer to this object, which must still exist when it runs.
std::optional<KeptLayer::Restore> FakeProfileState::readKeptRows(const Rows& rows)
{
    const auto all = readKeptJson(rows.value(keptAll));
    if (!all)
        return std::nullopt;
    QHash<QString, UserSide> users;
    const QJsonObject sides = all->value(u"users").toObject();
    for (auto it = sides.begin(); it != sides.end(); ++it) {
        const QJsonObject kept = it.value().toObject();
        UserSide side;
        for (const QJsonValue& row : kept.value(u"stickers").toArray())
            side.stickers.append(row.toObject());
        side.profileChanges = kept.value(u"changes").toObject();
        if (kept.contains(u"account"))
            side.account = kept.value(u"account").toString();
        if (kept.contains(u"password"))
            side.password = kept.value(u"password").toString();
        side.cancelled = kept.value(u"cancelled").toBool();
        users.insert(it.key(), side);
    }
    const qint64 nextSticker = all->value(u"nextSticker").toInteger();
    const qint64 nextFile = all->value(u"nextFile").toInteger();
    const int nextAvatar = all->value(u"nextAvatar").toInt();
    // A counter that is missing or not a number reads as 0, so this refuses such rows too. The
    // starting values 501, 9001 and 1 pass.
    if (nextSticker <= 0 || nextFile <= 0 || nextAvatar <= 0)
        return std::nullopt;
    const auto avatarRows = readKeptRowsUnder(rows, profileKeptAvatar);
    if (!avatarRows)
        return std::nullopt;
    QHash<QString, QByteArray> avatars;
    for (auto it = avatarRows->cbegin(); it != avatarRows->cend(); ++it) {
        // One unreadable avatar refuses the whole restore, not just that picture.
        const auto bytes = readKeptBytes(it->value(u"bytes"));
        if (!bytes)
            return std::nullopt;
        avatars.insert(it.key(), *bytes);
    }
    return [=, this] {
        users_ = users;
        nextStickerId_ = nextSticker;
        nextFileId_ = nextFile;
        nextAvatar_ = nextAvatar;
        // The old routes go first, while avatars_ still lists their paths; after the clear nothing
        // here would know which ones to remove. serveAvatar then fills the map again.
        for (auto it = avatars_.cbegin(); it != avatars_.cend(); ++it)
            server_.removeRoute(it.key());
        avatars_.clear();
        for (auto it = avatars.cbegin(); it != avatars.cend(); ++it)
            serveAvatar(it.key(), it.value());
    };
}

} // namespace tessaro::test
