/*
 * Keeps the state of the now-playing card and its place on the bus. update() turns the player's
 * state into MPRIS metadata, stores it, registers the object and the name if needed, and announces
 * changes to a card already there. Requests from the bus take the other way: they leave as
 * signals, and the stored state waits for the next update(). clear() and the destructor withdraw
 * the registration.
 */
#include "core/platform/mpris_media_session.h"

#include "core/platform/mpris_adaptors.h"
#include "core/util/json_value.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <algorithm>
#include <cmath>

namespace tessaro {
namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Seconds to the bus's microseconds; nothing sensible for negative or
// non-finite input.
qlonglong micros(double seconds)
{
    // 1.5 s gives 1500000. The finite test comes first because llround has no defined result for
    // infinity or NaN.
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return static_cast<qlonglong>(std::llround(seconds * 1e6));
}

} // namespace

MprisMediaSession::MprisMediaSession(QDBusConnection connection, QString serviceName,
                                     QObject* parent)
    : QObject(parent), connection_(std::move(connection)), serviceName_(std::move(serviceName))
{
    // Both adaptors are children of the session, which deletes them. They must exist before
    // registerObject, since ExportAdaptors exports the adaptors attached to the object.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisMediaSession::~MprisMediaSession()
{
    unregister();
}

// Process 1234 gets a name ending in "instance1234". The word before the number is needed because
// an element of a bus name may not start with a digit.
QString MprisMediaSession::defaultServiceName()
{
    return QStringLiteral("org.mpris.MediaPlayer2.tessaro.instance") +
           QString::number(QCoreApplication::applicationPid());
}

QString MprisMediaSession::playbackStatus() const
{
    // There is no "Stopped", as clear() takes the card away instead. update() announces the same
    // two words, so change both places together.
    return playing_ ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

bool MprisMediaSession::update(const QVariantMap& state)
{
    // The title is present even when empty; the other optional keys are left out when they have no
    // value. A missing length thus means unknown, and seekTo() then has no upper limit.
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/tessaro/track/current")))},
        {QStringLiteral("xesam:title"), asText(state.value(QStringLiteral("title")))},
    };
    if (const QString artist = asText(state.value(QStringLiteral("artist"))); !artist.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    if (const QString album = asText(state.value(QStringLiteral("album"))); !album.isEmpty())
        metadata.insert(QStringLiteral("xesam:album"), album);
    if (const QString cover = asText(state.value(QStringLiteral("cover"))); !cover.isEmpty())
        metadata.insert(QStringLiteral("mpris:artUrl"), cover);
    if (const qlonglong length = micros(asDouble(state.value(QStringLiteral("duration"))));
        length > 0)
        metadata.insert(QStringLiteral("mpris:length"), length);
    if (const QString lyric = asText(state.value(QStringLiteral("lyric"))); !lyric.isEmpty())
        metadata.insert(QStringLiteral("xesam:comment"), QStringList{lyric});

    const bool playing = asBool(state.value(QStringLiteral("playing")));
    const qlonglong position = micros(asDouble(state.value(QStringLiteral("position"))));

    // The position is stored but not announced, so a reader has to ask for it.
    QVariantMap changed;
    if (metadata != metadata_ || !everShown_)
        changed.insert(QStringLiteral("Metadata"), metadata);
    if (playing != playing_ || !everShown_)
        changed.insert(QStringLiteral("PlaybackStatus"),
                       playing ? QStringLiteral("Playing") : QStringLiteral("Paused"));
    // The state is stored before registering, because a desktop may read the properties as soon as
    // the name appears. It also stays stored when registering fails, and the next update() tries
    // again.
    metadata_ = std::move(metadata);
    playing_ = playing;
    positionMicros_ = position;

    const bool wasRegistered = registered_;
    if (!ensureRegistered())
        return false;
    // A new card reads every property itself; an existing one hears what changed.
    if (wasRegistered && !changed.isEmpty())
        announce(changed);
    everShown_ = true;
    return true;
}

qlonglong MprisMediaSession::lengthMicros() const
{
    return metadata_.value(QStringLiteral("mpris:length")).toLongLong();
}

void MprisMediaSession::seekTo(qlonglong positionMicros)
{
    if (metadata_.isEmpty())
        return;
    const qlonglong length = lengthMicros();
    // With a length of 180000000, a request for 200000000 becomes 180000000 and leaves as 180000
    // ms. The division drops the remainder below a millisecond.
    qlonglong target = std::max<qlonglong>(0, positionMicros);
    if (length > 0)
        target = std::min(target, length);
    emit seekRequested(target / 1000);
}

void MprisMediaSession::clear()
{
    playing_ = false;
    metadata_.clear();
    positionMicros_ = 0;
    everShown_ = false;
    unregister();
}

bool MprisMediaSession::ensureRegistered()
{
    if (registered_)
        return true;
    if (!connection_.isConnected())
        return false;
    // The object goes first, so whoever sees the name appear finds the player behind it. If the
    // name is refused the object is withdrawn again, which leaves a clean start for the next
    // attempt.
    if (!connection_.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    if (!connection_.registerService(serviceName_)) {
        connection_.unregisterObject(kObjectPath);
        return false;
    }
    registered_ = true;
    return true;
}

void MprisMediaSession::unregister()
{
    if (!registered_)
        return;
    registered_ = false;
    // The reverse order of registering: the name goes while the object still answers.
    connection_.unregisterService(serviceName_);
    connection_.unregisterObject(kObjectPath);
}

void MprisMediaSession::announce(const QVariantMap& changed)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The signal's three arguments are the interface, the changed values and the names of
    // properties whose values are not sent. Qt does not send this signal for adaptor properties by
    // itself.
    signal << kPlayerInterface << changed << QStringList();
    connection_.send(signal);
}

} // namespace tessaro
