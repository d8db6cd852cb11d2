#include "domain/group_call/sfu_track_refusals.h"

namespace tessaro {

QString SfuTrackRefusals::idOf(const QString& key, const QString& publisherSessionId)
{
    return key + u'#' + publisherSessionId;
}

void SfuTrackRefusals::keepOnly(const QSet<QString>& listed)
{
    alone_.intersect(listed);
    forGood_.intersect(listed);
}

} // namespace tessaro
