#pragma once

#include "sfu_media_plane.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tessaro::test {

// A media plane without media, for tests whose peer connections are scripted
// too: answers and offers are fixed placeholder texts naming the session and
// a running number ("scripted-answer <session> <n>", "scripted-offer
// <session> <n>"), a published track keeps the mid the client gave it (or
// gets "p<n>" when it gave none), and a receive session numbers its mids
// "0", "1", ... as the SFU adds m-lines. Every call is kept for inspection.
class ScriptedSfuMediaPlane final : public SfuMediaPlane {
public:
    struct Call {
        QString operation; // "publish", "subscribe", "answer", "close", "drop"
        QString session;
        QString sdp;       // the offer or answer it was given, if any
        QStringList items; // track names, "publisher/name" or mids
    };

    QCoro::Task<SfuPlanePublish> answerPublish(QString session, QString offer,
                                               QList<SfuPublishTrack> tracks) override;
    QCoro::Task<SfuPlaneSubscribe> offerSubscribe(QString receiveSession,
                                                  QList<SfuSubscribeTrack> tracks) override;
    QCoro::Task<> applyAnswer(QString session, QString answer) override;
    QCoro::Task<SfuPlaneClose> closeTracks(QString session, QStringList mids,
                                           std::optional<QString> offer) override;
    void dropSession(QString session) override;

    [[nodiscard]] const QList<Call>& calls() const { return calls_; }
    // The last answer a receive session gave; empty when none.
    [[nodiscard]] QString answerOf(const QString& session) const { return answers_.value(session); }

private:
    int next_ = 1;
    QHash<QString, int> nextMid_;
    QHash<QString, QString> answers_;
    QList<Call> calls_;
};

} // namespace tessaro::test
