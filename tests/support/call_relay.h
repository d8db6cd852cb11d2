#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <algorithm>
#include <functional>

namespace tessaro::test {

// How the messaging server relays the signals of one-to-one calls, apart
// from any transport: FakeCallState runs it over WebSocket connections, the
// call machine tests over machines in memory. Devices are numbers.
//
// One call record per call id (its record id fixed at the first signal).
// Each signal goes to every device of the receiver and to the sender's other
// devices, never back to the sending one. A receiver without a device gets
// nothing and the reply carries code 907. When the callee answers
// ("acceptRtc") or refuses ("hangup" 903) on one device, its other devices
// also get "otherOpt" with 904 or 903.
class CallRelay {
public:
    using DevicesOf = std::function<QList<int>(const QString& userId)>;
    // The "fromUser" map of a user.
    using SenderOf = std::function<QJsonObject(const QString& userId)>;

    struct Delivery {
        int device = -1;
        // The "webrtc" frame's data.
        QJsonObject data;
    };

    struct Result {
        // The reply envelope's data; empty when the signal was refused.
        QJsonObject reply;
        QString refusal;
        QList<Delivery> deliveries;
        // Set when this signal opened the call's record.
        bool newRecord = false;
        QString recordId;
    };

    CallRelay(DevicesOf devicesOf, SenderOf senderOf);

    // fromDevice -1: a sender without a device of its own in the relay.
    Result relay(const QString& fromUserId, int fromDevice, const QJsonObject& request,
                 qint64 sendTimeMs);

    [[nodiscard]] QString recordOf(const QString& callId) const { return records_.value(callId); }
    [[nodiscard]] int recordCount() const { return int(records_.size()); }
    // Records are named "call-N", N counting up from 1 unless set here.
    void startRecordIdsAt(qint64 first) { nextRecord_ = first; }
    // What a server that starts again takes back, so that a call's later
    // signals find the record its first one opened and no record id comes
    // twice.
    struct Kept {
        // Call id -> its record.
        QHash<QString, QString> records;
        // Call id -> the user its "calling" went to.
        QHash<QString, QString> callees;
        qint64 nextRecord = 1;
    };
    [[nodiscard]] Kept kept() const { return {records_, callees_, nextRecord_}; }
    // A later start given by startRecordIdsAt stays.
    void takeKept(Kept kept)
    {
        records_ = std::move(kept.records);
        callees_ = std::move(kept.callees);
        nextRecord_ = std::max(nextRecord_, kept.nextRecord);
    }

private:
    DevicesOf devicesOf_;
    SenderOf senderOf_;
    QHash<QString, QString> records_;
    // Call id -> the user the "calling" went to.
    QHash<QString, QString> callees_;
    qint64 nextRecord_ = 1;
};

} // namespace tessaro::test
