// FakeSessionState as a file keeps it: the users, with what changed them
// (registrations, avatars set later). Codes and sessions are not in it.

#include "fake_session_state.h"

#include <QJsonArray>

namespace tessaro::test {

namespace {

QJsonObject sessionKeptUser(const FakeUser& user)
{
    return QJsonObject{{"id", user.id},
                       {"account", user.account},
                       {"password", user.password},
                       {"realname", user.realname},
                       {"userInfo", user.userInfo}};
}

std::optional<FakeUser> sessionReadUser(const QJsonValue& value)
{
    const QJsonObject row = value.toObject();
    FakeUser user;
    user.id = row.value(u"id").toString();
    user.account = row.value(u"account").toString();
    user.password = row.value(u"password").toString();
    user.realname = row.value(u"realname").toString();
    user.userInfo = row.value(u"userInfo").toObject();
    if (user.id.isEmpty() || user.account.isEmpty())
        return std::nullopt;
    return user;
}

} // namespace

KeptLayer::Rows FakeSessionState::keptRows() const
{
    return {{keptAll, *keptRow(keptAll)}};
}

std::optional<QByteArray> FakeSessionState::keptRow(const QString& key) const
{
    if (key != keptAll)
        return std::nullopt;
    QJsonArray users;
    for (const FakeUser& user : users_)
        users.append(sessionKeptUser(user));
    return keptJson(QJsonObject{{"next", nextUserId_}, {"users", users}});
}

std::optional<KeptLayer::Restore> FakeSessionState::readKeptRows(const Rows& rows)
{
    const auto row = readKeptJson(rows.value(keptAll));
    if (!row || rows.size() != 1)
        return std::nullopt;
    QList<FakeUser> users;
    for (const QJsonValue& value : row->value(u"users").toArray()) {
        const auto user = sessionReadUser(value);
        if (!user)
            return std::nullopt;
        users.append(*user);
    }
    const int next = row->value(u"next").toInt();
    if (next <= 0)
        return std::nullopt;
    return [this, users, next] {
        users_ = users;
        nextUserId_ = next;
    };
}

} // namespace tessaro::test
