// The WebSocket frame reader and the server's message, conversation and
// contact readers behind it.
#include "core/ws/ws_event.h"
#include "data/model/contact.h"
#include "data/model/conversation.h"
#include "data/model/message.h"
#include "fuzz_common.h"

#include <QJsonDocument>

using namespace tessaro;
using namespace tessaro::fuzz;

// Input that does not parse as a frame ends the run with 0 and checks nothing; parsed frames go on
// to the round trip and the readers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = textOf(data, size);
    const std::optional<WsEvent> event = WsEvent::tryParse(text);
    if (!event)
        return 0;
    require(!event->type.isEmpty(), "a read frame has a type", text);
    // The frame as it was read reads the same again.
    const QString again =
        QString::fromUtf8(QJsonDocument(event->object).toJson(QJsonDocument::Compact));
    const std::optional<WsEvent> reread = WsEvent::tryParse(again);
    // The re-parsed optional is tested first, so a failed second parse is reported as a broken
    // property instead of being dereferenced.
    require(reread && reread->type == event->type && reread->object == event->object,
            "a frame reads the same after a round trip", again);
    (void)event->intValue();
    (void)event->toString();

    const QString conversation = Message::conversationIdFor(event->data, QStringLiteral("u1"));
    // The readers' results are dropped, since they only have to survive the input. The next call
    // hands over the whole frame with an empty conversation id, a shape the reader does not
    // normally get.
    const Message message = Message::fromServerJson(event->data, conversation);
    (void)Message::fromServerJson(event->object, QString());
    (void)message;
    (void)Conversation::fromServerJson(event->data);
    (void)Contact::fromServerJson(event->data);
    return 0;
}
