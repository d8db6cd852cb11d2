/*
 * Sorts contacts into sections by a one-character index letter and filters them by keyword.
 * contactIndexLetter picks the letter, groupByIndex collects the contacts under it, and
 * compareIndexLetters then puts the sections in order. Both work on letters already reduced to "A"
 * to "Z" or "#".
 */
#include "domain/contacts/contact_index.h"

#include <algorithm>
#include <optional>

namespace tessaro {

namespace {

const QString kOther = QStringLiteral("#");

bool isLatinCapital(QChar c)
{
    return c.unicode() >= u'A' && c.unicode() <= u'Z';
}

// The first character of a non-empty text, upper-cased, when that is one
// Latin capital.
std::optional<QString> leadingLetter(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Upper-casing can lengthen a character, as "ß" becomes "SS", hence the size check before the
    // letter is accepted.
    const QString upper = QString(text.front()).trimmed().toUpper();
    if (upper.size() == 1 && isLatinCapital(upper.front()))
        return upper;
    return std::nullopt;
}

} // namespace

QString contactIndexLetter(const Contact& contact)
{
    const QString index = contact.indexLetter.trimmed();
    // An index of "#" is final: the names are not consulted, even if one starts with a Latin
    // letter.
    if (index == kOther)
        return kOther;
    const QString upperIndex = index.toUpper();
    if (!upperIndex.isEmpty() && isLatinCapital(upperIndex.front()))
        return QString(upperIndex.front());
    for (const QString& source : {contact.namePy, contact.displayName, contact.realName}) {
        if (const auto letter = leadingLetter(source.trimmed()))
            return *letter;
    }
    return kOther;
}

int compareIndexLetters(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    // "#" has a lower code unit than "A", so plain text order would put it first. The equality
    // test above has to come before this one, or "#" would sort after itself.
    if (a == kOther)
        return 1;
    if (b == kOther)
        return -1;
    return a < b ? -1 : 1;
}

QList<ContactGroup> groupByIndex(const QList<Contact>& contacts)
{
    QList<ContactGroup> groups;
    for (const Contact& contact : contacts) {
        const QString letter = contactIndexLetter(contact);
        // A linear search is enough, as there can be no more than 27 sections.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&letter](const ContactGroup& g) { return g.letter == letter; });
        if (it == groups.end())
            groups.append(ContactGroup{letter, {contact}});
        else
            it->contacts.append(contact);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ContactGroup& a, const ContactGroup& b) {
                         return compareIndexLetters(a.letter, b.letter) < 0;
                     });
    return groups;
}

QStringList indexBarLetters(const QList<ContactGroup>& groups)
{
    QStringList letters;
    letters.reserve(groups.size());
    for (const ContactGroup& group : groups)
        letters.append(group.letter);
    return letters;
}

QList<Contact> searchContacts(const QList<Contact>& contacts, const QString& keyword)
{
    const QString needle = keyword.trimmed().toLower();
    if (needle.isEmpty())
        return contacts;
    QList<Contact> found;
    for (const Contact& contact : contacts) {
        for (const QString& field :
             {contact.displayName, contact.realName, contact.namePy, contact.account}) {
            if (field.toLower().contains(needle)) {
                found.append(contact);
                // Stops at the first matching field, so a contact matching in several is listed
                // once.
                break;
            }
        }
    }
    return found;
}

int friendCount(const QList<Contact>& contacts)
{
    return int(std::count_if(contacts.begin(), contacts.end(),
                             [](const Contact& c) { return c.isGroup == 0; }));
}

} // namespace tessaro
