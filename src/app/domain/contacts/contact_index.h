#pragma once

#include "data/model/contact.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tessaro {

// One lettered section of the contacts page.
struct ContactGroup {
    QString letter;
    // In input order.
    QList<Contact> contacts;

    bool operator==(const ContactGroup&) const = default;
};

// How the contacts page sorts contacts into lettered sections, draws its side
// index bar and filters by a keyword. Pure functions: no store, no network.
// Only the Latin capitals A to Z are letters; everything else is listed
// under "#", which comes last.

// The letter a contact is listed under: the server's index ("#", or a Latin
// letter in either case), else the first letter of the pinyin, else of the
// display name, else of the full name; "#" when none of them starts with a
// Latin letter.
[[nodiscard]] QString contactIndexLetter(const Contact& contact);
// Negative, zero or positive as a comes before, with or after b: "#" after
// every other letter, the rest by code unit.
[[nodiscard]] int compareIndexLetters(const QString& a, const QString& b);
// One section per letter, in letter order; contacts keep their input order.
[[nodiscard]] QList<ContactGroup> groupByIndex(const QList<Contact>& contacts);
// The letters of the sections, in their order.
[[nodiscard]] QStringList indexBarLetters(const QList<ContactGroup>& groups);
// The contacts (in order) whose display name, full name, pinyin or account
// contains the keyword, ignoring case and the keyword's outer blanks; a blank
// keyword keeps every contact.
[[nodiscard]] QList<Contact> searchContacts(const QList<Contact>& contacts, const QString& keyword);
// The number of friends (kind 0).
[[nodiscard]] int friendCount(const QList<Contact>& contacts);

} // namespace tessaro
