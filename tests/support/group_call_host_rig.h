#pragma once

#include "domain/group_call/group_call_controller.h"
#include "domain/group_call/group_call_hub.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"
#include "sfu_room_rig.h"
#include "sfu_signalling_rig.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <list>
#include <memory>

namespace tessaro::test {

// A window's group-call host over real rooms of the fake SFU (one per
// group, scripted connections), with the records its calls wrote, the
// one-to-one call's listener to call by hand and the host's notifications.
struct GroupCallHostRig : SfuRoomRig {
    GroupCallHub hub;
    // What happened, in order: "make g2", "record 2/75".
    QStringList events;
    QList<QPointer<GroupCallController>> made;
    std::function<void(bool)> oneToOne;
    std::list<SfuClient> others;
    int changes = 0;
    // The window's live calls, asked of the rig's SFU, when make() is told
    // to keep them.
    std::unique_ptr<GroupCallPresenceTracker> presence;
    // Declared last: it goes first.
    std::unique_ptr<GroupCallSessionHost> host;

    bool make(bool withPresence = false)
    {
        if (!start())
            return false;
        room.reset();
        GroupCallSessionHostParts parts;
        parts.factory = [this](const QString& conversationId, const QString& name) {
            events << "make " + groupCallRoomId(conversationId) + " leaves " +
                          QString::number(sfu->callCount(FakeSfuState::Operation::leave));
            SfuRoomParts roomParts;
            roomParts.connectionFactory = connections->factory();
            roomParts.api = api.get();
            roomParts.media = &media;
            roomParts.scheduler = &prefs.scheduler;
            roomParts.clock = &prefs.clock;
            GroupCallControllerParts own;
            own.hub = &hub;
            own.clock = &prefs.clock;
            own.writeRecord = [this](qint64 participants, qint64 seconds) -> QCoro::Task<> {
                events << QStringLiteral("record %1/%2").arg(participants).arg(seconds);
                co_return;
            };
            auto controller = std::make_unique<GroupCallController>(
                std::make_unique<SfuRoom>(std::move(roomParts), me,
                                          groupCallRoomId(conversationId)),
                name, std::move(own));
            made << controller.get();
            return controller;
        };
        parts.hub = &hub;
        parts.followOneToOne = [this](QObject*, std::function<void(bool)> listener) {
            oneToOne = std::move(listener);
        };
        parts.scheduler = &prefs.scheduler;
        if (withPresence) {
            presence = std::make_unique<GroupCallPresenceTracker>(groupCallRoomCheck(*api),
                                                                  prefs.scheduler);
            parts.presence = presence.get();
        }
        host = std::make_unique<GroupCallSessionHost>(std::move(parts));
        QObject::connect(host.get(), &GroupCallSessionHost::changed, [this] { ++changes; });
        return true;
    }

    GroupCallSession* join(const QString& group)
    {
        TaskProbe<GroupCallSession*> probe(host->join("group-" + group, "Team " + group));
        finish(probe);
        return probe.succeeded() ? probe.value() : nullptr;
    }

    // A member with a client of its own in the room.
    SfuClient& joinOther(const QString& group, const QString& account)
    {
        const QString id = sessions->addUser(account, "pw", account);
        SfuClient& client = others.emplace_back(server.origin(), prefs.scheduler,
                                                *sessions->user(id), sessions->issueToken(id));
        sfu->seedPublisher(group, id, {"mic"});
        return client;
    }

    [[nodiscard]] bool inRoom(const QString& group) const
    {
        const auto held = sfu->room(group);
        return held && std::any_of(held->members.cbegin(), held->members.cend(),
                                   [&](const FakeSfuState::Member& m) { return m.userId == me; });
    }

    // The controllers that were made and are neither gone nor disposed.
    [[nodiscard]] int running() const
    {
        return int(std::count_if(made.cbegin(), made.cend(), [](const auto& c) {
            return !c.isNull() && !c->isDisposed();
        }));
    }
};


} // namespace tessaro::test
