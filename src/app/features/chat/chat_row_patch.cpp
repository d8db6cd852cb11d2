#include "features/chat/chat_row_patch.h"

namespace tessaro {

namespace {

// Whether two messages are the same stored message (what a row's key is
// made of).
bool sameMessage(const Message& a, const Message& b)
{
    return a.localId == b.localId && a.serverId == b.serverId && a.clientId == b.clientId &&
           a.msgId == b.msgId;
}

} // namespace

std::optional<QList<ChatRowSplice>>
patchChatRows(const QList<ChatRow>& rows, const QList<Message>& before, bool olderBefore,
              const QList<Message>& after, bool olderAfter, const MessageListChange& change,
              const Translate& translate, const Clock& clock, const ChatRowMaker& make)
{
    if (change.reload)
        return std::nullopt;
    const qsizetype oldCount = before.size();
    const qsizetype newCount = after.size();
    if (oldCount - change.removed.size() != newCount - change.inserted.size())
        return std::nullopt;

    // Where each message of before has its rows: the message's row, then the
    // divider above it when it has one, newest first.
    QList<int> start(oldCount);
    int at = 0;
    for (qsizetype i = oldCount - 1; i >= 0; --i) {
        if (at >= rows.size())
            return std::nullopt;
        const ChatRow& row = rows.at(at);
        if (row.divider || !sameMessage(row.message, before.at(i)))
            return std::nullopt;
        start[i] = at++;
        const bool divider = at < rows.size() && rows.at(at).divider;
        if (divider != chatDividerShown(before, i, olderBefore))
            return std::nullopt;
        if (divider)
            ++at;
    }
    if (at != rows.size())
        return std::nullopt;
    const auto rowsOf = [&](qsizetype i) {
        return (i > 0 ? start.at(i - 1) : int(rows.size())) - start.at(i);
    };

    // The position in before of each message of after that was there.
    QList<int> oldOf(newCount, -1);
    QList<bool> updated(newCount, false);
    for (int j : change.updated) {
        if (j < 0 || j >= newCount)
            return std::nullopt;
        updated[j] = true;
    }
    qsizetype inserted = 0;
    qsizetype removed = 0;
    int k = 0;
    for (qsizetype j = 0; j < newCount; ++j) {
        if (inserted < change.inserted.size() && change.inserted.at(inserted) == j) {
            ++inserted;
            if (updated.at(j))
                return std::nullopt;
            continue;
        }
        while (removed < change.removed.size() && change.removed.at(removed) == k) {
            ++removed;
            ++k;
        }
        if (k >= oldCount || !sameMessage(before.at(k), after.at(j)))
            return std::nullopt;
        oldOf[j] = k++;
    }
    if (inserted != change.inserted.size())
        return std::nullopt;

    // A message's rows stay when it and the message before it are the ones
    // they were built from, unchanged.
    const auto kept = [&](qsizetype j) {
        const int i = oldOf.at(j);
        if (i < 0 || updated.at(j))
            return false;
        if (j == 0)
            return i == 0 && olderAfter == olderBefore;
        return i > 0 && oldOf.at(j - 1) == i - 1 && !updated.at(j - 1);
    };

    QList<ChatRowSplice> splices;
    ChatRowSplice pending;
    int out = 0;                   // rows of the patched list passed so far
    qsizetype nextOld = oldCount - 1; // the newest message of before not yet passed
    const auto dropDownTo = [&](qsizetype i) {
        for (; nextOld > i; --nextOld)
            pending.removed += rowsOf(nextOld);
    };
    const auto flush = [&] {
        if (pending.removed == 0 && pending.inserted.isEmpty())
            return;
        pending.first = out;
        out += int(pending.inserted.size());
        splices.append(std::move(pending));
        pending = {};
    };
    for (qsizetype j = newCount - 1; j >= 0; --j) {
        if (kept(j)) {
            const int i = oldOf.at(j);
            dropDownTo(i);
            flush();
            out += rowsOf(i);
            nextOld = i - 1;
            continue;
        }
        const Message& message = after.at(j);
        const QString key = ChatItemsModel::keyOf(message);
        pending.inserted.append(make(ChatMessageItem{message}, key));
        if (std::optional<ChatTimeItem> divider =
                chatDividerOf(after, j, olderAfter, translate, clock))
            pending.inserted.append(make(*divider, key));
    }
    dropDownTo(-1);
    flush();
    return splices;
}

} // namespace tessaro
