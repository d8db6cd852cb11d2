/*
 * Puts the media session on D-Bus as two thin adaptors. Property reads return what the session
 * last stored, and method calls turn into button presses, seeks or a raise on it. Nothing here
 * changes the playing state: that follows with the session's next update. The session is the
 * parent of both adaptors, which keeps their plain pointers to it valid.
 */
#include "core/platform/mpris_adaptors.h"

#include "core/platform/mpris_media_session.h"

#include <QCoreApplication>

namespace tessaro {

MprisRootAdaptor::MprisRootAdaptor(MprisMediaSession* session)
    : QDBusAbstractAdaptor(session), session_(session)
{}

void MprisRootAdaptor::Raise()
{
    session_->raise();
}

QString MprisRootAdaptor::identity() const
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Tessaro") : name;
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisMediaSession* session)
    : QDBusAbstractAdaptor(session), session_(session)
{}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return session_->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return session_->metadata();
}

// The position of the last update, not a running clock.
qlonglong MprisPlayerAdaptor::position() const
{
    return session_->positionMicros();
}

void MprisPlayerAdaptor::Next()
{
    session_->press(QStringLiteral("next"));
}

void MprisPlayerAdaptor::Previous()
{
    session_->press(QStringLiteral("previous"));
}

void MprisPlayerAdaptor::Pause()
{
    session_->press(QStringLiteral("pause"));
}

void MprisPlayerAdaptor::PlayPause()
{
    session_->press(session_->isPlaying() ? QStringLiteral("pause") : QStringLiteral("play"));
}

void MprisPlayerAdaptor::Stop()
{
    session_->press(QStringLiteral("stop"));
}

// The sum may fall outside the song; seekTo() clamps it. At 10 s, an offset of -15 s goes to 0.
void MprisPlayerAdaptor::Seek(qlonglong offset)
{
    session_->seekTo(session_->positionMicros() + offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position)
{
    // Before the first update and after clear there is no track id, so a real path does not match
    // and the call is dropped.
    const QVariant current = session_->metadata().value(QStringLiteral("mpris:trackid"));
    if (trackId.path() != current.value<QDBusObjectPath>().path() || position < 0)
        return;
    // Past the end is no position of this track.
    if (const qlonglong length = session_->lengthMicros(); length > 0 && position > length)
        return;
    session_->seekTo(position);
}

void MprisPlayerAdaptor::Play()
{
    session_->press(QStringLiteral("play"));
}

} // namespace tessaro
