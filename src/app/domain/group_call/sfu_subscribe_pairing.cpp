/*
 * Matches a subscribe reply to its request by position when every name lines up, else by name, and
 * hands back the mids that found no taker.
 */
#include "domain/group_call/sfu_subscribe_pairing.h"

namespace tessaro {

SfuSubscribePairing pairSubscribeResults(const QStringList& requestedNames,
                                         const QList<SfuTrackResult>& results)
{
    SfuSubscribePairing pairing;
    bool linedUp = requestedNames.size() == results.size();
    for (qsizetype i = 0; linedUp && i < results.size(); ++i)
        linedUp = results[i].trackName == requestedNames[i];
    if (linedUp) {
        pairing.byPosition = true;
        for (const SfuTrackResult& result : results)
            pairing.results << result;
        return pairing;
    }

    QList<bool> used(results.size(), false);
    for (const QString& name : requestedNames) {
        std::optional<SfuTrackResult> match;
        if (requestedNames.count(name) == 1) {
            // Searched from the end so the last result of a name wins; an earlier duplicate stays
            // unused and its mid goes to the strays.
            for (qsizetype i = results.size() - 1; i >= 0; --i) {
                if (results[i].trackName == name) {
                    match = results[i];
                    used[i] = true;
                    break;
                }
            }
        }
        // Appended even when empty, because callers rely on one slot per requested track, in
        // request order.
        pairing.results << match;
    }
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (!used[i] && results[i].mid)
            pairing.strayMids << *results[i].mid;
    }
    return pairing;
}

} // namespace tessaro
