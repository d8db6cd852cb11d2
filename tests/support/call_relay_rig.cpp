/*
 * Plays the part of controller, media and network for a set of call machines. run() logs a
 * machine's effects, passes its signals through the relay into one shared queue, and feeds replies
 * and media results back by calling itself. deliverOne() takes a frame off that queue and gives
 * the machine's outcome to run(), which may queue more; flush() repeats this.
 */
#include "call_relay_rig.h"

#include "core/util/json_value.h"

namespace tessaro::test {

using namespace Qt::StringLiterals;

QStringList CallRelayRig::Device::toasts() const
{
    QStringList keys;
    for (const CallEffect& effect : effects) {
        if (effect.kind == CallEffect::Kind::ShowToast)
            keys.append(effect.key);
    }
    return keys;
}

int CallRelayRig::Device::count(CallEffect::Kind kind) const
{
    int n = 0;
    for (const CallEffect& effect : effects)
        n += effect.kind == kind ? 1 : 0;
    return n;
}

int CallRelayRig::Device::sentCount(const QString& event) const
{
    return int(sent.count(event));
}

// The device lookup reads devices_ at each signal, so flipping a device's online flag counts from
// the next signal on. It captures this, so the rig has to stay at its address.
CallRelayRig::CallRelayRig()
    : relay_(
          [this](const QString& user) {
              QList<int> ids;
              for (const auto& device : devices_) {
                  if (device->user == user && device->online)
                      ids.append(device->id);
              }
              return ids;
          },
          [](const QString& user) {
              return QJsonObject{{u"id"_s, user},
                                 {u"displayName"_s, u"name-"_s + user},
                                 {u"avatar"_s, u"/a/"_s + user}};
          })
{}

CallRelayRig::Device& CallRelayRig::add(const QString& user)
{
    // The id is the device's index in devices_, which byId() relies on, so entries must not be
    // removed or reordered. Holding devices by pointer keeps returned references valid while the
    // vector grows.
    auto device = std::make_unique<Device>(
        Device{user, int(devices_.size()), CallMachine(user), true, false, true, {}, {}});
    devices_.push_back(std::move(device));
    return *devices_.back();
}

CallRelayRig::Device* CallRelayRig::byId(int id)
{
    return id >= 0 && id < int(devices_.size()) ? devices_[std::size_t(id)].get() : nullptr;
}

// Builds the same name and avatar as the relay's sender map: user bob gives name-bob and /a/bob.
CallStart CallRelayRig::startOf(const Device& peer, qint64 type) const
{
    return CallStart{u"/a/"_s + peer.user, peer.user, u"name-"_s + peer.user, true, true, type};
}

// Nested calls finish before the loop goes on, so the effects caused by a reply are logged ahead
// of the remaining effects of this outcome.
void CallRelayRig::run(Device& device, const CallOutcome& outcome)
{
    for (const CallEffect& effect : outcome.effects) {
        device.effects.append(effect);
        switch (effect.kind) {
        case CallEffect::Kind::SendSignal: {
            const QString event = asText(effect.request.value(u"event"));
            device.sent.append(event);
            // The clock moves on by one per signal, so no two signals share a send time.
            const CallRelay::Result result =
                relay_.relay(device.user, device.id, effect.request, ++nowMs_);
            // Queued before the reply is fed back, so these frames stay ahead of any that the
            // reply makes the device send.
            for (const CallRelay::Delivery& delivery : result.deliveries)
                queue_.push_back({delivery.device, delivery.data});
            // The controller hands every reply but that of a busy signal back.
            if (event != u"busy" && result.refusal.isEmpty())
                run(device, device.machine.signalAccepted(result.reply));
            break;
        }
        // Without auto media the test has to feed the media results to the machine itself, here
        // and in the two cases below.
        case CallEffect::Kind::RequestLocalMedia:
            if (device.autoMedia)
                run(device, device.machine.mediaReady());
            break;
        case CallEffect::Kind::CreateOffer:
            if (device.autoMedia)
                run(device, device.machine.localOffer(u"v=0 offer of "_s + device.user));
            break;
        case CallEffect::Kind::AcceptRemoteOffer:
            if (device.autoMedia)
                run(device, device.machine.localAnswer(u"v=0 answer of "_s + device.user));
            break;
        default:
            break;
        }
    }
}

// Skips the relay, so no record is opened and no reply comes; the frame waits behind those already
// queued.
void CallRelayRig::inject(Device& to, const QJsonObject& data)
{
    queue_.push_back({to.id, data});
}

bool CallRelayRig::deliverOne()
{
    if (queue_.empty())
        return false;
    const Queued next = queue_.front();
    queue_.pop_front();
    // A frame for a device that is offline by now, or for an unknown id, is dropped but still
    // counts as delivered.
    Device* device = byId(next.device);
    if (device && device->online)
        run(*device, device->machine.remote(parseCallSignal(next.data), device->pageOpen));
    return true;
}

bool CallRelayRig::flush(int bound)
{
    // With bound 200, an exchange of exactly 200 frames returns true; if a 201st is waiting the
    // result is false and that frame stays queued.
    for (int delivered = 0; !queue_.empty(); ++delivered) {
        if (delivered >= bound)
            return false;
        deliverOne();
    }
    return true;
}

} // namespace tessaro::test
