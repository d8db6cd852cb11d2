/*
 * Turns a Contact into the card a message carries, and the card into message text and ext map.
 */
#include "data/model/contact_card.h"

namespace tessaro {

ContactCard ContactCard::fromContact(const Contact& contact)
{
    // Filled by position: all three members are strings, so a changed order would still compile
    // but mix them up.
    return ContactCard{contact.id, contact.displayName, contact.avatar};
}

QString ContactCard::content(const Translate& translate) const
{
    return u'[' + translate(QStringLiteral("chat.userIDcard"), {}) + QStringLiteral("] ") +
           displayName;
}

QJsonObject ContactCard::toExt() const
{
    return QJsonObject{
        {QStringLiteral("avatar"), avatar},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("id"), id},
    };
}

QString ContactCard::toString() const
{
    return QStringLiteral("ContactCard(") + id + QStringLiteral(", ") + displayName + u')';
}

} // namespace tessaro
