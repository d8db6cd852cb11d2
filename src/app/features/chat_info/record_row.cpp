/*
 * Builds one display row from a message, filling only the fields that its bubble kind uses.
 */
#include "features/chat_info/record_row.h"

#include "core/util/time_format.h"
#include "features/message_media/message_media_view.h"

namespace tessaro {

ChatRow recordRowOf(const Message& message, const QString& key, const QString& myUserId,
                    const Translate& translate, const Clock& clock)
{
    ChatRow row;
    row.key = key;
    row.message = message;
    // Without a known user id no message counts as one's own.
    row.mine = !myUserId.isEmpty() && message.isMine(myUserId);
    row.kind = bubbleKindOf(message);
    if (row.kind == BubbleKind::System) {
        row.systemText = systemTextOf(message, row.mine, translate);
        // System rows end here, leaving role tag, time and quote at their defaults.
        return row;
    }
    const qint64 role = senderRoleOf(message);
    // Role 1 gives tag 1, roles 0 and 2 give tag 2, and 3 or more gives 0.
    row.roleTag = role == 1 ? 1 : (role < 3 ? 2 : 0);
    row.timeText = timeFormat(message.sendTime, translate, clock);
    if (row.kind == BubbleKind::Text) {
        row.text = messageTextOf(message.content);
    } else {
        row.placeholder = placeholderTextOf(message, translate);
        row.media = mediaViewOf(message, row.mine, translate, clock);
    }
    row.quote = quoteTextOf(message);
    return row;
}

} // namespace tessaro
