#pragma once

#include "core/i18n/translate.h"
#include "data/model/message.h"

#include <QVariantMap>

namespace tessaro {

class Clock;

// What the content view of a non-text message draws, as plain values for
// QML: "view" names the view ("image", "sticker", "video", "voice", "file",
// "location", "contact", "call", "music", "news", "unsupported"), the other
// keys are that view's fields, fallbacks already applied. Addresses that a
// peer chose are kept only when they are http(s); one's own message that has
// not gone out yet may also name a local file ("local" true), which the
// image loader still confines to our own folders.
[[nodiscard]] QVariantMap mediaViewOf(const Message& message, bool mine, const Translate& t,
                                      const Clock& clock);

// Whether an address may be loaded from the network: http or https with a
// host.
[[nodiscard]] bool isWebAddress(const QString& address);

// The address of a message's medium as it may be used: a web address as it
// is; a local path only for one's own message that has not gone out yet;
// anything else empty.
[[nodiscard]] QString usableMediaAddress(const QString& address, const Message& message,
                                         bool mine);

} // namespace tessaro
