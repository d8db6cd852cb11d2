/*
 * Keeps a list of texts in memory in step with its JSON form under one key. Changes start from
 * current(), which refreshes first, and end in replace(), which updates memory, store and
 * listeners in that order. sourceText_ holds the text that items_ matches, so refresh() can tell a
 * foreign change from a known one.
 */
#include "core/store/stored_text_list.h"

#include "core/store/stored_json.h"
#include "core/util/json_value.h"

#include <QJsonArray>
#include <QSet>

namespace tessaro {

StoredTextList::StoredTextList(CredentialStore& store, QString key, qsizetype limit,
                               QObject* parent)
    : QObject(parent), store_(store), key_(std::move(key)), limit_(limit)
{
    sourceText_ = store_.getString(key_);
    items_ = decode(sourceText_);
    connect(&store_, &CredentialStore::changed, this, [this](const QString& changed) {
        if (changed == key_)
            refresh();
    });
}

QStringList StoredTextList::decode(const std::optional<QString>& text) const
{
    QStringList out;
    const auto value = decodeStoredJson(text);
    if (!value || !value->isArray())
        return out;
    QSet<QString> seen;
    for (const QJsonValue& element : value->toArray()) {
        // The limit counts kept items, not elements read: with limit 2, ["a", "a", "", "b", "c"]
        // gives [a, b].
        if (limit_ >= 0 && out.size() >= limit_)
            break;
        const QString item = asText(element);
        if (item.isEmpty() || seen.contains(item))
            continue;
        seen.insert(item);
        out.append(item);
    }
    return out;
}

void StoredTextList::refresh()
{
    const auto text = store_.getString(key_);
    if (text == sourceText_)
        return;
    sourceText_ = text;
    QStringList next = decode(text);
    // Different text can decode to the same items, for instance when only spacing differs.
    // sourceText_ has been updated by then, but listeners are not told.
    if (next == items_)
        return;
    items_ = std::move(next);
    emit itemsChanged(items_);
}

const QStringList& StoredTextList::current()
{
    refresh();
    return items_;
}

QCoro::Task<> StoredTextList::unchanged()
{
    co_return;
}

QCoro::Task<> StoredTextList::replace(QStringList next)
{
    // Takes the list as given, without removing repeats or applying limit_; the caller must pass
    // distinct, non-empty items within the limit.
    items_ = std::move(next);
    const QString text = encodeStoredJson(QJsonArray::fromStringList(items_));
    sourceText_ = text;
    // The stored value changes in memory first, so a listener that reads it
    // or changes the list again starts from this list.
    QCoro::Task<> write = store_.setString(key_, text);
    emit itemsChanged(items_);
    return write;
}

QCoro::Task<> StoredTextList::add(const QString& item)
{
    if (item.isEmpty() || current().contains(item))
        return unchanged();
    // current() in the test above has just refreshed items_, so this copy starts from the stored
    // list. No limit is applied to the longer list.
    QStringList next = items_;
    next.append(item);
    return replace(std::move(next));
}

QCoro::Task<> StoredTextList::removeItem(const QString& item)
{
    if (!current().contains(item))
        return unchanged();
    QStringList next = items_;
    next.removeAll(item);
    return replace(std::move(next));
}

QCoro::Task<> StoredTextList::removeAll()
{
    // Testing first avoids a write and a signal for a list that is already empty.
    if (current().isEmpty())
        return unchanged();
    return replace({});
}

} // namespace tessaro
