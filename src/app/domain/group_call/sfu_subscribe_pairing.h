#pragma once

#include "data/api/sfu_replies.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace tessaro {

// A subscribe reply's per-track results matched with the requested tracks.
// The results name the track but not its publisher, so two publishers' "mic"
// in one batch can only be told apart by position.
struct SfuSubscribePairing {
    // Per requested track, in request order: its result, or none.
    QList<std::optional<SfuTrackResult>> results;
    // The reply listed exactly the requested names in request order, so
    // each result was taken by its position.
    bool byPosition = false;
    // Mids of results that no requested track could be matched to: the SFU
    // set them up, nobody can tell for whom.
    QStringList strayMids;
};

// By position when the counts and the names line up. Otherwise by name, for
// the names requested once only (a later result of a name replaces an
// earlier one); a name requested for several publishers gets no result.
[[nodiscard]] SfuSubscribePairing pairSubscribeResults(const QStringList& requestedNames,
                                                       const QList<SfuTrackResult>& results);

} // namespace tessaro
