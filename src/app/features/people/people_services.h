#pragma once

#include "core/platform/provider.h"
#include "data/model/no_speak.h"
#include "data/model/user_detail.h"
#include "features/conversations/screen_basics.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QQmlComponent;
class QQuickItem;

namespace tessaro {

class ApiException;
class ChatCallEntry;
class Clock;
class ContactListModel;
class ContactRepository;
class ConversationRepository;
class GroupAdminRepository;
class SearchRepository;
class SessionStore;
class WindowContainer;

// Tells a page that opened the friend-data page how it ended: the user it
// showed and whether a remark was saved. One per window.
class FriendDataResults final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void deliver(const QString& userId, bool changed) { emit finished(userId, changed); }

signals:
    void finished(const QString& userId, bool changed);
};

extern const Provider<FriendDataResults> friendDataResultsProvider;

// The questions the people pages ask the user. Each answers nothing when the
// user cancels or dismisses it.
struct PeopleAsks {
    // true for a video call, false for a voice call.
    std::function<QCoro::Task<std::optional<bool>>()> callType;
    // The trimmed text (possibly empty).
    std::function<QCoro::Task<std::optional<QString>>(QString initial, QString message)> text;
    // Deleting a friend: whether to put them on the blacklist too.
    std::function<QCoro::Task<std::optional<bool>>()> deleteFriend;
    // True only when confirmed.
    std::function<QCoro::Task<bool>(QString message)> confirm;
    // A mute choice, or an empty choice to lift the mute.
    std::function<QCoro::Task<std::optional<std::optional<NoSpeakChoice>>>(qint64 days, bool muted)>
        noSpeak;
    // Removing a member: whether to put them on the blacklist too.
    std::function<QCoro::Task<std::optional<bool>>()> removeMember;
};

// The sheets a people page shows its questions in, given by its QML.
struct PeopleSheets {
    QPointer<QQuickItem> view;
    QPointer<QQmlComponent> callType;
    QPointer<QQmlComponent> deleteFriend;
    QPointer<QQmlComponent> noSpeak;
    QPointer<QQmlComponent> removeMember;
};

// What the people pages read from their window. Tests fill in their own.
struct PeopleServices {
    ContactRepository* contacts = nullptr;
    ConversationRepository* conversations = nullptr;
    GroupAdminRepository* groups = nullptr;
    SearchRepository* search = nullptr;
    // The stored groups, following the store.
    QPointer<ContactListModel> groupList;
    // The stored friends, following the store.
    QPointer<ContactListModel> friendList;
    // Shows the failure's toast, or asks for a new sign-in.
    std::function<void(const ApiException&)> notifyError;
    QPointer<SessionStore> session;
    const Clock* clock = nullptr;
    ChatCallEntry* calls = nullptr;
    QPointer<FriendDataResults> friendResults;
    ScreenBasics basics;
    std::function<void()> pop;
    // Shows pictures full screen (the image preview page), from index.
    std::function<void(QStringList refs, int index)> previewImages;
    std::function<void(const QString&)> replace;
    std::function<QCoro::Task<bool>(bool video)> callPermissions;
    std::function<QCoro::Task<>()> remindFullScreen;
    // Asks the system to open the address; false when it did not.
    std::function<bool(const QUrl&)> openUrl;
    PeopleAsks asks;

    [[nodiscard]] static PeopleServices from(WindowContainer& container);
    // The asks of a window page: the overlay presenter of its engine over
    // the page's sheets.
    void askThrough(WindowContainer& container, QObject* engineChild, const PeopleSheets& sheets);
};

// The details a people page shows: only the answer to its latest load
// counts.
struct UserDetailLoad {
    std::optional<UserDetail> detail;
    bool loading = true;
    bool failed = false;
    // The server's message when a load failed with one.
    QString errorText;
    quint64 latest = 0;

    [[nodiscard]] bool shown() const
    {
        return !loading && !failed && detail && !detail->id.isEmpty();
    }
};

// Loads a user's details (as a member of groupId when it names a group) into
// state, which owner holds; changed runs after each change of state. A blank
// id or no repository fails at once without a request; an answer for an
// earlier load is dropped; a failure is logged under tag.
QCoro::Task<> loadUserDetail(QObject* owner, UserDetailLoad& state, ContactRepository* contacts,
                             QString userId, QString groupId, QString tag,
                             std::function<void()> changed);

} // namespace tessaro
