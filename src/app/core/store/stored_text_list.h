#pragma once

#include "core/store/credential_store.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessaro {

// An ordered list of distinct, non-empty texts kept as one JSON list under a
// preference key, read when the object is made and published whole on every
// change (a new list, never the old one changed in place).
//
// Another window may rewrite the same key: the list is read again whenever
// the key changes, and every change starts from the stored list, so an update
// made elsewhere is never lost.
class StoredTextList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items NOTIFY itemsChanged)

public:
    [[nodiscard]] const QStringList& items() const { return items_; }
    [[nodiscard]] bool contains(const QString& item) const { return items_.contains(item); }

signals:
    void itemsChanged(const QStringList& items);

protected:
    // Reads the key at once: its elements' text forms, empty ones left out and
    // repeated ones kept once; the first `limit` of them when limit is not
    // negative. Throws StateError when the store is not initialised.
    StoredTextList(CredentialStore& store, QString key, qsizetype limit, QObject* parent);

    // The list to change, refreshed first when the stored one is not the one
    // it came from.
    [[nodiscard]] const QStringList& current();
    // Stores the list and publishes it; the task ends with the write.
    QCoro::Task<> replace(QStringList next);
    // What a change that changes nothing returns.
    [[nodiscard]] static QCoro::Task<> unchanged();

    // For sets: adds a non-empty item not yet listed at the end.
    QCoro::Task<> add(const QString& item);
    // For sets: removes a listed item.
    QCoro::Task<> removeItem(const QString& item);
    // Empties a non-empty list.
    QCoro::Task<> removeAll();

private:
    void refresh();
    [[nodiscard]] QStringList decode(const std::optional<QString>& text) const;

    CredentialStore& store_;
    const QString key_;
    const qsizetype limit_;
    QStringList items_;
    // The stored text the list was read from or written as.
    std::optional<QString> sourceText_;
};

} // namespace tessaro
