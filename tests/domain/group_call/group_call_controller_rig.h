#pragma once

#include "domain/group_call/group_call_controller.h"
#include "domain/group_call/group_call_hub.h"
#include "gate.h"
#include "sfu_room_rig.h"
#include "sfu_signalling_rig.h"

#include <QStringList>
#include <QTest>

#include <algorithm>
#include <list>
#include <memory>
#include <stdexcept>

namespace tessaro::test {

// The member's media with the platform's answers scripted: the screen
// permission, and a microphone switch or speaker route that breaks.
class ScriptedMedia final : public SfuLocalMedia {
public:
    explicit ScriptedMedia(SfuLocalMedia& inner) : inner_(inner) {}

    // None: the permission request fails.
    std::optional<bool> permission = true;
    int permissionRequests = 0;
    bool micBreaks = false;
    bool speakerBreaks = false;

    QCoro::Task<> startMicrophone() override { return inner_.startMicrophone(); }
    void setMicrophoneEnabled(bool enabled) override
    {
        if (micBreaks)
            throw std::runtime_error("no microphone");
        inner_.setMicrophoneEnabled(enabled);
    }
    QCoro::Task<> startScreen(std::optional<QString> sourceId, bool withAudio) override
    {
        return inner_.startScreen(std::move(sourceId), withAudio);
    }
    void stopScreen() override { inner_.stopScreen(); }
    [[nodiscard]] bool hasScreen() const override { return inner_.hasScreen(); }
    [[nodiscard]] QList<SfuLocalTrack> publishableTracks() const override
    {
        return inner_.publishableTracks();
    }
    [[nodiscard]] bool screenAudioSharing() const override { return inner_.screenAudioSharing(); }
    [[nodiscard]] SfuMediaTrackPtr trackOf(const QString& name) const override
    {
        return inner_.trackOf(name);
    }
    QCoro::Task<bool> requestScreenSharePermission() override
    {
        ++permissionRequests;
        return answerPermission(permission);
    }
    QCoro::Task<> setSpeakerEnabled(bool on) override
    {
        if (speakerBreaks)
            throw std::runtime_error("no speaker");
        return inner_.setSpeakerEnabled(on);
    }
    int addScreenTrackReplacedListener(std::function<void()> listener) override
    {
        return inner_.addScreenTrackReplacedListener(std::move(listener));
    }
    void removeScreenTrackReplacedListener(int handle) override
    {
        inner_.removeScreenTrackReplacedListener(handle);
    }
    void dispose() override { inner_.dispose(); }

private:
    static QCoro::Task<bool> answerPermission(std::optional<bool> answer)
    {
        if (!answer)
            throw std::runtime_error("no permission service");
        co_return *answer;
    }

    SfuLocalMedia& inner_;
};

// A controller over a real SfuRoom of the fake SFU (scripted connections),
// with the group's member list, the toasts and the call records it made.
// Other members are seeded into the SFU, or are whole SFU clients that join
// and leave on their own.
struct GroupCallControllerRig : SfuRoomRig {
    GroupCallHub hub;
    std::unique_ptr<ScriptedMedia> scripted;
    QList<GroupMember> members;
    bool membersFail = false;
    // Holds the member list until the test opens it.
    Gate* membersGate = nullptr;
    // "key" or "key:name".
    QStringList notices;
    // "participants/seconds".
    QStringList records;
    bool recordFails = false;
    std::list<SfuClient> others;
    // Declared last: it goes first.
    std::unique_ptr<GroupCallController> controller;

    static QCoro::Task<QList<GroupMember>> load(GroupCallControllerRig* rig)
    {
        if (rig->membersGate)
            co_await rig->membersGate->wait();
        if (rig->membersFail)
            throw std::runtime_error("member list unavailable");
        co_return rig->members;
    }

    static QCoro::Task<> write(GroupCallControllerRig* rig, qint64 participants, qint64 seconds)
    {
        rig->records << QStringLiteral("%1/%2").arg(participants).arg(seconds);
        if (rig->recordFails)
            throw std::runtime_error("the group refused the message");
        co_return;
    }

    // The server, "me" signed in, and the controller over a room of its own.
    bool make()
    {
        if (!start())
            return false;
        room.reset();
        scripted = std::make_unique<ScriptedMedia>(media);
        SfuRoomParts parts;
        parts.connectionFactory = connections->factory();
        parts.api = api.get();
        parts.media = scripted.get();
        parts.scheduler = &prefs.scheduler;
        parts.clock = &prefs.clock;
        GroupCallControllerParts own;
        own.hub = &hub;
        own.clock = &prefs.clock;
        own.loadMembers = [this] { return load(this); };
        own.notice = [this](const QString& key) { notices << key; };
        own.namedNotice = [this](const QString& key, const QString& name) {
            notices << key + ':' + name;
        };
        own.writeRecord = [this](qint64 participants, qint64 seconds) {
            return write(this, participants, seconds);
        };
        controller = std::make_unique<GroupCallController>(
            std::make_unique<SfuRoom>(std::move(parts), me, roomId.toString()), "Team",
            std::move(own));
        return true;
    }

    GroupMember member(const QString& id, const QString& name)
    {
        GroupMember m;
        m.id = id;
        m.displayName = name;
        m.avatar = "https://img/" + name;
        return m;
    }

    bool run(QCoro::Task<> task)
    {
        TaskProbe<> probe(std::move(task));
        return finish(probe) && probe.succeeded();
    }
    bool started() { return run(controller->start()) && controller->view().phase == SfuRoomPhase::joined; }

    // A member with a client of its own, in the room with a microphone.
    SfuClient& joinOther(const QString& account, const QString& name)
    {
        const QString id = sessions->addUser(account, "pw", name);
        SfuClient& client =
            others.emplace_back(server.origin(), prefs.scheduler, *sessions->user(id),
                                sessions->issueToken(id));
        sfu->seedPublisher(roomId.toString(), id, {"mic"});
        return client;
    }
    // That member leaves the call for good, and the room's snapshot shows
    // it (a refresh asked for while another one runs comes after that one).
    void leave(SfuClient& client)
    {
        TaskProbe<SfuLeaveResult> probe(client.api->leave(roomId.toString(), {}, true));
        // Another client's request: settling the room does not wait for it.
        (void)QTest::qWaitFor([&] { return probe.done(); });
        for (int i = 0; i < 50 && inRoom(client.userId); ++i) {
            TaskProbe<> refresh(controller->room()->refreshRoomState());
            finish(refresh);
            settle();
        }
    }
    [[nodiscard]] bool inRoom(const QString& userId) const
    {
        const QList<SfuParticipant>& participants = controller->room()->view().participants;
        return std::any_of(participants.cbegin(), participants.cend(),
                           [&](const SfuParticipant& p) { return p.userId == userId; });
    }
};

} // namespace tessaro::test
