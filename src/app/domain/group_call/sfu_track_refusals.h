#pragma once

#include <QSet>
#include <QString>

namespace tessaro {

// What the SFU refused of the tracks the receive side asks for. Each track
// is taken as one publisher session gives it: a refusal says nothing of the
// session its publisher makes next, nor of the track once it is published
// again.
class SfuTrackRefusals {
public:
    // "<user>|<track>#<publisher session>".
    [[nodiscard]] static QString idOf(const QString& key, const QString& publisherSessionId);

    // Of a subscribe the SFU refused as a whole without naming the track it
    // could not give: asked for alone, after the others, until it is held.
    void askAlone(const QString& id) { alone_.insert(id); }
    [[nodiscard]] bool asksAlone(const QString& id) const { return alone_.contains(id); }
    void held(const QString& id) { alone_.remove(id); }

    // Asked for alone, it cost the receive side its session, and with it
    // what the others are heard through. Asking again on a timer would cost
    // them that again and again: it waits until it is published anew.
    void refuseForGood(const QString& id) { forGood_.insert(id); }
    [[nodiscard]] bool refusedForGood(const QString& id) const { return forGood_.contains(id); }

    // The tracks a snapshot lists. One it no longer lists was unpublished,
    // or its session ended: listed again, it is a new publish, asked for at
    // once.
    void keepOnly(const QSet<QString>& listed);

private:
    QSet<QString> alone_;
    QSet<QString> forGood_;
};

} // namespace tessaro
