#pragma once

#include "core/i18n/translate.h"
#include "data/model/contact.h"

#include <QJsonObject>
#include <QString>

namespace tessaro {

// The contact card a "contact" message carries: whom it shows and how.
struct ContactCard {
    QString id;
    QString displayName;
    QString avatar;

    [[nodiscard]] static ContactCard fromContact(const Contact& contact);

    // The message text: "[" + the card label + "] " + the display name.
    [[nodiscard]] QString content(const Translate& translate) const;
    // The message's ext map: "avatar", "displayName", "id", all texts.
    [[nodiscard]] QJsonObject toExt() const;

    // "ContactCard(" + id + ", " + display name + ")".
    [[nodiscard]] QString toString() const;

    bool operator==(const ContactCard&) const = default;
};

} // namespace tessaro
