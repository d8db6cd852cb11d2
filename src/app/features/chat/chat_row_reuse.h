#pragma once

#include "domain/chat/chat_items.h"
#include "features/chat/chat_items_model.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QTimeZone>

#include <functional>

namespace tessaro {

// The text rows of the last build, offered again to the next one. A text
// row depends on its message and, for its time label, on the day it was
// built on, the clock's zone and the translations; the one part that moves
// with the clock's every tick (its menu) is the builder's to work out again.
// Rebuilding every row of a long chat on each delivery cost a page of
// history tens of milliseconds at thousands of rows.
class ChatRowReuse {
public:
    struct Basis {
        QDate today;
        QTimeZone zone;
        int revision = -1;
        bool loaded = false;
        QString userId;
        // The chat information rows are computed from: the recall window
        // (the re-edit link, the recall entry) and whether messages may be
        // deleted (the menus, those of call rows too).
        qint64 redoTime = 0;
        qint64 dbDelMsg = 0;

        bool operator==(const Basis&) const = default;
    };

    // Starts a build on basis: rows of previous (which must stay unchanged
    // until end()) are offered when they were built on the same one.
    void begin(const Basis& basis, const QList<ChatRow>& previous);
    // The earlier text row of that key, built from an equal message; null
    // when there is none.
    [[nodiscard]] const ChatRow* find(const QString& key, const Message& message) const;
    void end() { index_.clear(); }

    // The rows of items on basis: each message row offered by find() (with
    // hasMenu worked out again), every other one made by make (the item and
    // the key of its message, or of the message before a divider).
    QList<ChatRow> build(const QList<ChatItem>& items, const Basis& basis,
                         const QList<ChatRow>& previous,
                         const std::function<ChatRow(const ChatItem&, const QString&)>& make,
                         const std::function<bool(const Message&)>& hasMenu);

private:
    Basis built_;
    bool hasBuilt_ = false;
    QHash<QString, const ChatRow*> index_;
};

} // namespace tessaro
