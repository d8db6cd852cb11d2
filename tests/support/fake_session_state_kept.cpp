// FakeSessionState as a file keeps it: the users, with what changed them
// (registrations, avatars set later). Codes and sessions are not in it.

#include "fake_session_state.h"

#include <QJsonArray>

namespace tessaro::test {

// Only the key keptAll has a row here; asking for another one yields nullopt.
std::optional<QByteArray> FakeSessionState::keptRow(const QString& key) const
{
    if (key != keptAll)
        return std::nullopt;
    QJsonArray users;
    for (const FakeUser& user : users_)
        users.append(QJsonObject{{"id", user.id},
                                 {"account", user.account},
                                 {"password", user.password},
                                 {"realname", user.realname},
                                 {"userInfo", user.userInfo}});
    // "next" goes in with the users so that numbering carries on after a restart instead of
    // starting at 10001 again.
    return keptJson(QJsonObject{{"next", nextUserId_}, {"users", users}});
}

std::optional<KeptLayer::Restore> FakeSessionState::readKeptRows(const Rows& rows)
{
    const auto row = readKeptAll(rows);
    // toInt() gives 0 for a missing or non-numeric "next", so such a row is refused as a whole.
    if (!row || row->value(u"next").toInt() <= 0)
        return std::nullopt;
    const int next = row->value(u"next").toInt();
    QList<FakeUser> users;
    for (const QJsonValue& value : row->value(u"users").toArray()) {
        const QJsonObject kept = value.toObject();
        const FakeUser user{kept.value(u"id").toString(), kept.value(u"account").toString(),
                            kept.value(u"password").toString(), kept.value(u"realname").toString(),
                            kept.value(u"userInfo").toObject()};
        // One user without id or account refuses the whole row; the members are still untouched
        // here.
        if (user.id.isEmpty() || user.account.isEmpty())
            return std::nullopt;
        users.append(user);
    }
    // Nothing changes until the caller runs this function. It holds copies of the list and number,
    // but also `this`, so it must run while the object lives.
    return [this, users, next] {
        users_ = users;
        nextUserId_ = next;
    };
}

} // namespace tessaro::test
