// The chat view model's rows: the watched messages, the whole build and the
// patch of what a delivery changed, and the menus of rows whose recall
// window closes.
#include "features/chat/chat_view_model.h"

#include "core/i18n/app_i18n.h"
#include "core/store/session_store.h"
#include "core/util/clock.h"
#include "core/util/spawn.h"
#include "core/util/time_format.h"
#include "data/repo/message_repository.h"
#include "domain/chat/chat_items.h"
#include "domain/chat/message_actions.h"
#include "domain/chat/message_payloads.h"
#include "features/chat/chat_row_patch.h"
#include "features/message_media/message_media_view.h"

#include <QtNumeric>
#include <algorithm>
#include <limits>
#include <utility>

namespace tessaro {

void ChatViewModel::onMessages(const MessageListChange& change)
{
    // Where the reader was when the message came: putting its row in moves
    // the list, and the report below waits on the store.
    const bool away = listOffset_ > seenOffsetPx;
    // The raised limit's rows are in once a delivery answers that limit (a
    // write's delivery may come before it).
    const bool historyIn = historyRowsPending_ && list_.limit() == query_.limit;
    if (historyIn) {
        historyRowsPending_ = false;
        loadingHistory_ = false;
    }
    if (!patchRows(change))
        rebuildRows();
    if (historyIn)
        emit historyChanged();
    onIncoming(list_.messages(), away);
}

ChatRow ChatViewModel::rowOf(const ChatItem& item, const QString& messageKey) const
{
    ChatRow row;
    if (const auto* time = std::get_if<ChatTimeItem>(&item)) {
        row.key = QStringLiteral("t") + messageKey;
        row.divider = true;
        row.label = time->label;
        return row;
    }
    const Message& message = std::get<ChatMessageItem>(item).message;
    const Translate translate = translator();
    const QString uid = userId();
    row.key = messageKey;
    row.message = message;
    row.mine = message.isMine(uid);
    row.kind = bubbleKindOf(message);
    if (row.kind == BubbleKind::System) {
        row.systemText = systemTextOf(message, row.mine, translate);
        row.canReedit = message.isUndo == 1 && message.type != u"event" &&
                        canReedit(message, uid, services_.clock->nowMs(),
                                  services_.session->state().config.chatInfo.redoTime);
        return row;
    }
    const qint64 role = senderRoleOf(message);
    row.roleTag = role == 1 ? 1 : (role < 3 ? 2 : 0);
    row.timeText = timeFormat(message.sendTime, translate, *services_.clock);
    if (row.kind == BubbleKind::Text)
        row.text = messageTextOf(message.content);
    else {
        row.placeholder = placeholderTextOf(message, translate);
        row.media = mediaViewOf(message, row.mine, translate, *services_.clock);
    }
    row.quote = quoteTextOf(message);
    row.status = bubbleStatusOf(message, row.mine);
    row.hasMenu = !actionsFor(message).isEmpty();
    return row;
}

bool ChatViewModel::moreHistory() const
{
    return list_.size() >= query_.limit || !noMoreHistory_ || list_.holeUnder();
}

void ChatViewModel::endHistory()
{
    if (noMoreHistory_)
        return;
    noMoreHistory_ = true;
    historyEndMoved();
}

void ChatViewModel::historyEndMoved()
{
    // Rows of a raised limit on their way are patched on their delivery.
    if (!historyRowsPending_ && moreHistory() != builtMore_ && !patchRows({}))
        rebuildRows();
    emit historyChanged();
}

ChatRowReuse::Basis ChatViewModel::rowBasis() const
{
    const Clock& clock = *services_.clock;
    ChatRowReuse::Basis basis{clock.now().date(), clock.timeZone(),
                              services_.i18n ? services_.i18n->revision() : -1,
                              services_.i18n && services_.i18n->isLoaded(), userId()};
    if (services_.session) {
        const ChatInfo& chatInfo = services_.session->state().config.chatInfo;
        basis.redoTime = chatInfo.redoTime;
        basis.dbDelMsg = chatInfo.dbDelMsg;
    }
    return basis;
}

bool ChatViewModel::reeditableNow(const ChatRow& row) const
{
    return row.kind == BubbleKind::System && row.message.type != u"event" && services_.session &&
           canReedit(row.message, userId(), services_.clock->nowMs(),
                     services_.session->state().config.chatInfo.redoTime);
}

void ChatViewModel::rebuildRows()
{
    if (!conversation_) {
        builtBasis_.reset();
        windowTimer_.stop();
        items_.apply({});
        return;
    }
    // Read before the build: a window that closes during it is looked at
    // again by the next check.
    windowsCheckedMs_ = services_.clock->nowMs();
    const bool more = builtMore_ = moreHistory();
    const Translate translate = translator();
    const QList<ChatItem> built =
        buildChatItems(list_.messages(), more, translate, *services_.clock);
    const ChatRowReuse::Basis basis = rowBasis();
    builtBasis_ = basis;
    QList<ChatRow> rows = reuse_.build(
        built, basis, items_.rows(),
        [this](const ChatItem& item, const QString& key) { return rowOf(item, key); },
        [this](const Message& message) { return !actionsFor(message).isEmpty(); });
    items_.apply(std::move(rows));
    scheduleWindowCheck();
}

bool ChatViewModel::patchRows(const MessageListChange& change)
{
    // The rows kept as they are must be what a whole build would make now:
    // built on the same day, zone, translations and user, with the recall
    // windows that closed since looked at.
    if (!conversation_ || !builtBasis_ || *builtBasis_ != rowBasis() || !refreshClosedWindows())
        return false;
    const bool more = moreHistory();
    std::optional<QList<ChatRowSplice>> splices = patchChatRowsByChange(
        items_.rows(), builtMore_, list_.messages(), more, change, translator(),
        *services_.clock,
        [this](const ChatItem& item, const QString& key) { return rowOf(item, key); });
    if (!splices)
        return false;
    builtMore_ = more;
    for (ChatRowSplice& splice : *splices)
        items_.splice(splice.first, splice.removed, std::move(splice.inserted));
    scheduleWindowCheck();
    return true;
}

std::optional<qint64> ChatViewModel::windowClosesAt(const ChatRow& row) const
{
    // Only the sender's own rows have a recall window (the recall and the
    // re-edit of a recalled text); a window past the range never closes.
    if (row.divider || !row.mine || !services_.session)
        return std::nullopt;
    qint64 windowMs = 0;
    qint64 closes = 0;
    if (qMulOverflow(services_.session->state().config.chatInfo.redoTime, qint64(1000),
                     &windowMs) ||
        qAddOverflow(row.message.sendTime, windowMs, &closes))
        return std::nullopt;
    return closes;
}

bool ChatViewModel::refreshClosedWindows()
{
    const qint64 now = services_.clock->nowMs();
    if (now < windowsCheckedMs_)
        return false; // the clock went back: windows may have opened again
    const qint64 checked = std::exchange(windowsCheckedMs_, now);
    for (int i = 0; i < items_.rows().size(); ++i) {
        const ChatRow& row = items_.rows().at(i);
        const std::optional<qint64> closes = windowClosesAt(row);
        if (!closes || *closes <= checked || *closes > now)
            continue;
        ChatRow fresh = rowOf(ChatMessageItem{row.message}, row.key);
        items_.splice(i, 1, {std::move(fresh)});
    }
    return true;
}

void ChatViewModel::scheduleWindowCheck()
{
    qint64 next = std::numeric_limits<qint64>::max();
    for (const ChatRow& row : items_.rows()) {
        const std::optional<qint64> closes = windowClosesAt(row);
        if (closes && *closes > windowsCheckedMs_)
            next = std::min(next, *closes);
    }
    if (next == std::numeric_limits<qint64>::max()) {
        windowTimer_.stop();
        return;
    }
    const qint64 wait = std::max<qint64>(next - services_.clock->nowMs(), 0);
    windowTimer_.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

void ChatViewModel::onWindowTimer()
{
    if (!builtBasis_)
        return;
    if (*builtBasis_ != rowBasis() || !refreshClosedWindows())
        rebuildRows();
    else
        scheduleWindowCheck();
}

} // namespace tessaro
