#pragma once

#include "call_relay.h"
#include "domain/call/call_machine.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

namespace tessaro::test {

// Call machines of several users and devices joined by the server's relay
// rules, in memory. Signals wait in a queue until flush(); the server's
// replies reach the sending machine at once, as the controller feeds them.
// With auto media a device answers its media effects itself: local media
// open at once, offers and answers are made, and applying the remote
// description connects.
class CallRelayRig {
public:
    struct Device {
        QString user;
        int id = -1;
        CallMachine machine;
        bool online = true;
        bool pageOpen = false;
        bool autoMedia = true;
        // Every effect carried out, in order.
        QList<CallEffect> effects;
        // The events of every signal this device sent.
        QStringList sent;

        [[nodiscard]] const CallSession& session() const { return machine.session(); }
        [[nodiscard]] QStringList toasts() const;
        [[nodiscard]] int count(CallEffect::Kind kind) const;
        [[nodiscard]] int sentCount(const QString& event) const;
    };

    CallRelayRig();

    Device& add(const QString& user);

    // Feeds an input's outcome to its device and carries out its effects.
    void run(Device& device, const CallOutcome& outcome);
    CallStart startOf(const Device& peer, qint64 type = 0) const;
    // Delivers queued frames until none is left; false when the devices kept
    // sending past a bound (an endless exchange).
    bool flush(int bound = 200);
    // Delivers the oldest queued frame; false when none was queued.
    bool deliverOne();
    [[nodiscard]] std::size_t queued() const { return queue_.size(); }
    // A frame from any user, as if the server relayed it.
    void inject(Device& to, const QJsonObject& data);

private:
    struct Queued {
        int device;
        QJsonObject data;
    };

    Device* byId(int id);

    CallRelay relay_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::deque<Queued> queue_;
    qint64 nowMs_ = 1'700'000'000'000;
};

} // namespace tessaro::test
