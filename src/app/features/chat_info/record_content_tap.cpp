/*
 * Decides from a message's type what a tap on it opens, and gathers the picture list or link that
 * the opener needs.
 */
#include "features/chat_info/record_content_tap.h"

#include "domain/chat/message_payloads.h"

namespace tessaro {

namespace {
bool isPicture(const Message& m)
{
    return m.type == u"image" || m.type == u"emoji";
}
} // namespace

RecordContentTap recordContentTapOf(const Message& tapped, const QList<Message>& page)
{
    using Kind = RecordContentTap::Kind;
    RecordContentTap tap;
    if (isPicture(tapped)) {
        if (tapped.content.isEmpty())
            return tap;
        for (const Message& m : page)
            if (isPicture(m) && !m.content.isEmpty())
                tap.refs.append(m.content);
        // The search is by content, so with pictures a, b, a on the page a tap on the last one
        // gives index 0.
        tap.index = int(tap.refs.indexOf(tapped.content));
        // A fresh result, because tap already holds the page's pictures although the tapped one is
        // not among them.
        if (tap.index < 0)
            return {};
        tap.kind = Kind::Preview;
    } else if (tapped.type == u"video") {
        tap.link = videoPayloadOf(tapped).url;
        if (tap.link.isEmpty())
            return {};
        tap.name = messageFileNameOf(tapped);
        tap.kind = Kind::Video;
    } else if (tapped.type == u"contact") {
        tap.link = contactCardTargetId(tapped);
        if (tap.link.isEmpty())
            return {};
        tap.kind = Kind::Contact;
    } else if (tapped.type == u"file") {
        tap.kind = Kind::File;
    } else if (tapped.type == u"location") {
        tap.kind = Kind::Location;
    } else if (tapped.type == u"melodeck") {
        tap.kind = Kind::Music;
    } else if (tapped.type == u"news") {
        tap.kind = Kind::News;
    }
    // A type matched by no branch arrives here with the kind still None.
    return tap;
}

} // namespace tessaro
