#pragma once

#include "data/model/message.h"

#include <QList>

namespace tessaro {

// How a watched list of stored messages (oldest first) went from one
// delivery to the next, keyed by the stored row id. A reader that holds the
// old list can patch what it built from it instead of building everything
// again; a reload says nothing can be patched.
struct MessageListChange {
    // The lists share no order to patch along (rows moved, a message without
    // its stored id, an id twice): take the new list whole.
    bool reload = false;
    // Positions in the old list that left, ascending.
    QList<int> removed;
    // Positions in the new list that came, ascending.
    QList<int> inserted;
    // Positions in the new list of messages that stayed but changed,
    // ascending.
    QList<int> updated;

    [[nodiscard]] bool isEmpty() const
    {
        return !reload && removed.isEmpty() && inserted.isEmpty() && updated.isEmpty();
    }
    bool operator==(const MessageListChange&) const = default;
};

// The change from before to after. The messages that stayed must keep their
// order; anything else is a reload.
[[nodiscard]] MessageListChange diffMessageLists(const QList<Message>& before,
                                                 const QList<Message>& after);

} // namespace tessaro
