#pragma once

#include "core/i18n/translate.h"
#include "domain/group_call/sfu_room_diagnostics.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tessaro {

// One timeline line of the sheet; failures are drawn red.
struct GroupCallDiagnosticsLine {
    QString text;
    bool failure = false;
    bool operator==(const GroupCallDiagnosticsLine&) const = default;
};

// The diagnostics sheet's texts for one snapshot of the room: the room's
// four lines, the subscriptions, the counters and the timeline, under their
// section titles.
struct GroupCallDiagnosticsRows {
    QString title;
    QString roomTitle;
    QStringList room;
    QString subscriptionsTitle;
    QStringList subscriptions;
    QString countersTitle;
    QString counters;
    QString timelineTitle;
    QList<GroupCallDiagnosticsLine> timeline;

    bool operator==(const GroupCallDiagnosticsRows&) const = default;
    // The timeline as {text, failure} maps for QML.
    [[nodiscard]] QVariantList timelineList() const;
};

[[nodiscard]] GroupCallDiagnosticsRows groupCallDiagnosticsRows(const SfuRoomDiagnostics& d,
                                                                const Translate& t);

} // namespace tessaro
