/*
 * Answers each media-plane call at once with placeholder text and logs it, so a test can read back
 * what was asked and in which order. One counter, shared by all sessions, numbers the answers, the
 * offers and the mids made up for published tracks.
 */
#include "scripted_sfu_media_plane.h"

namespace tessaro::test {

QCoro::Task<SfuPlanePublish> ScriptedSfuMediaPlane::answerPublish(QString session, QString offer,
                                                                  QList<SfuPublishTrack> tracks)
{
    SfuPlanePublish result;
    result.answer = QStringLiteral("scripted-answer %1 %2").arg(session).arg(next_++);
    QStringList names;
    for (const SfuPublishTrack& track : tracks) {
        names.append(track.trackName);
        // The answer took its number before this loop: on a fresh plane, publishing two tracks
        // without mids gives answer 1 and the mids p2 and p3.
        result.tracks.append(
            {track.mid.isEmpty() ? QStringLiteral("p%1").arg(next_++) : track.mid, {}, {}});
    }
    calls_.append({QStringLiteral("publish"), session, offer, names});
    co_return result;
}

QCoro::Task<SfuPlaneSubscribe>
ScriptedSfuMediaPlane::offerSubscribe(QString receiveSession, QList<SfuSubscribeTrack> tracks)
{
    SfuPlaneSubscribe result;
    result.offer = QStringLiteral("scripted-offer %1 %2").arg(receiveSession).arg(next_++);
    QStringList items;
    // A session not seen before starts at 0. The reference writes the count back, so after a
    // subscribe to two tracks the next one starts at mid 2.
    int& mid = nextMid_[receiveSession];
    for (const SfuSubscribeTrack& track : tracks) {
        items.append(track.publisherSessionId + u'/' + track.trackName);
        result.tracks.append({QString::number(mid++), {}, {}});
    }
    calls_.append({QStringLiteral("subscribe"), receiveSession, {}, items});
    co_return result;
}

QCoro::Task<> ScriptedSfuMediaPlane::applyAnswer(QString session, QString answer)
{
    answers_.insert(session, answer);
    calls_.append({QStringLiteral("answer"), session, answer, {}});
    co_return;
}

QCoro::Task<SfuPlaneClose> ScriptedSfuMediaPlane::closeTracks(QString session, QStringList mids,
                                                              std::optional<QString> offer)
{
    calls_.append({QStringLiteral("close"), session, offer.value_or(QString()), mids});
    SfuPlaneClose result;
    // Without an offer there is nothing to answer, and no number is used up.
    if (offer)
        result.answer = QStringLiteral("scripted-answer %1 %2").arg(session).arg(next_++);
    co_return result;
}

void ScriptedSfuMediaPlane::dropSession(QString session)
{
    // A later session of the same name numbers its mids from 0 again, while the running number and
    // the log go on.
    nextMid_.remove(session);
    answers_.remove(session);
    calls_.append({QStringLiteral("drop"), session, {}, {}});
}

} // namespace tessaro::test
