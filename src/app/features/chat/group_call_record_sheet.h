#pragma once

#include "core/i18n/translate.h"

#include <QString>
#include <QVariantMap>

namespace tessaro {

// The texts of the sheet a tapped group-call record opens: the call's
// length and people, and the way into the group call (the live one, or a
// new one once it has ended).
struct GroupCallRecordSheet {
    QString title;
    // Empty: no name line.
    QString name;
    QString durationLabel;
    QString duration;
    // Both empty: no people row (a record without participants).
    QString peopleLabel;
    QString people;
    QString actionLabel;
    QString cancelLabel;

    bool operator==(const GroupCallRecordSheet&) const = default;
    [[nodiscard]] QVariantMap toMap() const;
};

[[nodiscard]] GroupCallRecordSheet groupCallRecordSheetOf(const QString& duration,
                                                          const QString& name, bool live,
                                                          qint64 participants,
                                                          const Translate& t);

} // namespace tessaro
