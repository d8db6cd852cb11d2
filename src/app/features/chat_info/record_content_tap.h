#pragma once

#include "data/model/message.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tessaro {

// What tapping a message's content on the chat history page opens.
struct RecordContentTap {
    enum class Kind { None, Preview, Video, File, Location, Contact, Music, News };

    Kind kind = Kind::None;
    // Preview: the page's pictures and stickers in page order, and the first
    // place of the tapped one among them.
    QStringList refs;
    int index = 0;
    // Video: the link and the file name; contact: the user id in link.
    QString link;
    QString name;

    bool operator==(const RecordContentTap&) const = default;
};

// The routing by the message's type. Pictures and stickers without a link,
// videos without a link and cards without a user open nothing; files,
// locations, music and news cards are looked at by their openers.
[[nodiscard]] RecordContentTap recordContentTapOf(const Message& tapped,
                                                  const QList<Message>& page);

} // namespace tessaro
