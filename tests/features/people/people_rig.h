#pragma once

#include "../../data/repo/group_rig.h"
#include "core/store/session_store.h"
#include "data/repo/contact_list_model.h"
#include "data/repo/search_repository.h"
#include "fake_friend_state.h"
#include "fake_search_state.h"
#include "features/chat/chat_call_entry.h"
#include "features/people/people_services.h"
#include "task_probe.h"

#include <QTest>

namespace tessaro::test {

// The call side of a window as the people pages reach it: whether a group
// call runs, and every call started.
class RecordingCalls final : public ChatCallEntry {
public:
    bool groupBusy = false;
    QList<ChatCallRequest> started;

    [[nodiscard]] bool callBusy() const override { return false; }
    [[nodiscard]] bool groupCallBusy() const override { return groupBusy; }
    [[nodiscard]] bool lineIdle() const override { return true; }
    QCoro::Task<> start(ChatCallRequest request) override
    {
        started.append(request);
        co_return;
    }
};

// The people pages' services over GroupRig's server (Alice owns "Trio", Bob
// manages it, Carol is a member, Dave is outside), with the user search and
// details, friend deletion and remarks on the server. Every question the
// pages ask is answered from the fields below and counted; toasts, routes
// pushed and pops are recorded.
class PeopleRig {
public:
    GroupRig g;
    std::unique_ptr<FakeSearchState> search;
    std::unique_ptr<FakeFriendState> friends;
    RecordingCalls calls;
    FriendDataResults results;
    std::unique_ptr<SearchRepository> searchRepo;
    // The stored groups, following the store.
    ContactListModel groupList;
    ContactListModel friendList;

    QStringList toasts;
    QStringList pushed;
    int pops = 0;
    QStringList asked;
    QList<bool> permissionAsks;
    bool permissionGranted = true;
    std::optional<bool> callType;
    std::optional<QString> text;
    std::optional<bool> deleteAnswer;
    bool confirmAnswer = true;
    std::optional<std::optional<NoSpeakChoice>> noSpeak;
    std::optional<bool> removeAnswer;
    QList<QUrl> opened;
    // The pictures shown full screen, each with its start index.
    QList<std::pair<QStringList, int>> previews;

    [[nodiscard]] bool start(const QString& who = QStringLiteral("alice"))
    {
        if (!g.start(who))
            return false;
        search = std::make_unique<FakeSearchState>(g.h.server, *g.sessions, *g.chats);
        search->setGroupInfoSource(
            [this](const QString& group, const QString& viewer, const QString& viewed) {
                return g.groups->userGroupInfo(group, viewer, viewed);
            });
        friends = std::make_unique<FakeFriendState>(g.h.server, *g.sessions, *g.chats);
        searchRepo = std::make_unique<SearchRepository>(*g.h.chat, *g.conversations);
        groupList.follow(g.contacts->watchGroups());
        friendList.follow(g.contacts->watchFriends());
        return true;
    }

    void setConfig(qint64 runMode, qint64 simpleChat = 1, qint64 webrtc = 1)
    {
        GlobalConfig config = g.h.session.state().config;
        config.sysInfo.runMode = runMode;
        config.chatInfo.simpleChat = simpleChat;
        config.chatInfo.webrtc = webrtc;
        g.h.session.applyConfig(config);
    }

    PeopleServices services()
    {
        PeopleServices s;
        s.contacts = g.contacts.get();
        s.conversations = g.conversations.get();
        s.groups = g.admin.get();
        s.search = searchRepo.get();
        s.groupList = &groupList;
        s.friendList = &friendList;
        s.notifyError = [this](const ApiException& failure) { g.h.client->notifyError(failure); };
        s.session = &g.h.session;
        s.clock = &g.h.clock;
        s.calls = &calls;
        s.friendResults = &results;
        // Keys come back as they are; a count leads its noun, as the tables write it.
        s.basics.translate = [](const QString& key, const TranslateParams& params) {
            for (const auto& [name, value] : params)
                if (name == u"count")
                    return value + u' ' + key;
            return key;
        };
        s.basics.toast = [this](const QString& t) { toasts.append(t); };
        s.basics.navigate = [this](const QString& l) { pushed.append(l); };
        s.pop = [this] { ++pops; };
        s.previewImages = [this](QStringList refs, int index) {
            previews.append({std::move(refs), index});
        };
        s.replace = [this](const QString& l) { pushed.append(QStringLiteral("replace:") + l); };
        s.callPermissions = [this](bool video) -> QCoro::Task<bool> {
            permissionAsks.append(video);
            co_return permissionGranted;
        };
        s.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        s.asks.callType = [this]() -> QCoro::Task<std::optional<bool>> {
            asked.append(QStringLiteral("callType"));
            co_return callType;
        };
        s.asks.text = [this](QString, QString message) -> QCoro::Task<std::optional<QString>> {
            asked.append(QStringLiteral("text:") + message);
            co_return text;
        };
        s.asks.deleteFriend = [this]() -> QCoro::Task<std::optional<bool>> {
            asked.append(QStringLiteral("deleteFriend"));
            co_return deleteAnswer;
        };
        s.asks.confirm = [this](QString message) -> QCoro::Task<bool> {
            asked.append(QStringLiteral("confirm:") + message);
            co_return confirmAnswer;
        };
        s.asks.noSpeak = [this](qint64 days, bool muted)
            -> QCoro::Task<std::optional<std::optional<NoSpeakChoice>>> {
            asked.append(QStringLiteral("noSpeak:%1:%2").arg(days).arg(muted));
            co_return noSpeak;
        };
        s.asks.removeMember = [this]() -> QCoro::Task<std::optional<bool>> {
            asked.append(QStringLiteral("removeMember"));
            co_return removeAnswer;
        };
        return s;
    }

    [[nodiscard]] QList<QJsonObject> bodiesTo(const QString& path) const
    {
        return g.h.bodiesTo(path);
    }
};

// Runs a task of a view model to its end.
inline bool finish(QCoro::Task<> task)
{
    TaskProbe<> probe(std::move(task));
    if (!QTest::qWaitFor([&] { return probe.done(); }, 5000))
        return false;
    if (!probe.succeeded())
        qWarning("task failed: %s", qPrintable(probe.errorText()));
    return probe.succeeded();
}

} // namespace tessaro::test
