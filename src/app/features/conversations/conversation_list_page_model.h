#pragma once

#include "core/ui/overlay_presenter.h"
#include "core/ws/ws_status.h"
#include "features/conversations/conversation_list_rules.h"
#include "features/conversations/conversation_rows_model.h"
#include "features/conversations/screen_basics.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class Clock;
class DayWatch;
class Scheduler;
class ConversationRepository;
class HiddenConversationsNotifier;
class ManualUnreadNotifier;
class SessionStore;
class WindowContainer;

// The row menu and the delete confirmation, as the list's logic sees them.
class ConversationMenuUi {
public:
    virtual ~ConversationMenuUi() = default;
    // The chosen entry, or nothing when the menu was dismissed.
    virtual QCoro::Task<std::optional<RowAction>> menu(QList<AppMenuItem<RowAction>> items,
                                                       QPointF scenePosition) = 0;
    // True only when the confirm button closed it.
    virtual QCoro::Task<bool> confirm(QString message, ConfirmOptions options) = 0;
};

// What the conversation list reads from its window.
struct ConversationListServices {
    // The visible conversations (the stored ones minus the hidden set).
    QPointer<ConversationListModel> list;
    ConversationRepository* repo = nullptr;
    QPointer<ManualUnreadNotifier> manualUnread;
    QPointer<HiddenConversationsNotifier> hidden;
    QPointer<SessionStore> session;
    Clock* clock = nullptr;
    // Wakes the list at midnight, when its time labels change.
    Scheduler* scheduler = nullptr;
    ScreenBasics basics;
    // Stops and starts the socket.
    std::function<void()> restartSocket;
    // Calls back with the socket's status now and on every change, while
    // the given object lives.
    std::function<void(QObject*, std::function<void(WsStatus)>)> followSocket;
    // The live group call of a conversation, if any.
    std::function<bool(const QString&)> liveCallIn;
    // Calls back whenever group calls start or end, while the given object
    // lives.
    std::function<void(QObject*, std::function<void()>)> followLiveCalls;
    ConversationMenuUi* menuUi = nullptr;

    [[nodiscard]] static ConversationListServices from(WindowContainer& container);
};

// The view model of the conversation list page: the rows, the connection
// row, the folding of pinned rows, the first sync and pull to refresh, and
// the row menu's actions.
class ConversationListPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    Q_PROPERTY(QString connectionRow READ connectionRow NOTIFY connectionChanged)
    Q_PROPERTY(QString connectionText READ connectionText NOTIFY connectionChanged)
    Q_PROPERTY(bool folding READ folding NOTIFY foldChanged)
    Q_PROPERTY(bool foldArrowUp READ foldArrowUp NOTIFY foldChanged)
    // What the list area shows: "loading" until the store's first list,
    // "failed" while its last read failed (failureText), "empty", or "rows".
    Q_PROPERTY(QString listState READ listState NOTIFY listChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY listChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY listChanged)
    Q_PROPERTY(bool circleAvatar READ circleAvatar NOTIFY sessionChanged)
    Q_PROPERTY(int revision READ revision NOTIFY textsChanged)
    // The item the menu and dialogs are shown from.
    Q_PROPERTY(QQuickItem* view MEMBER view_)

public:
    explicit ConversationListPageModel(QObject* parent = nullptr);
    ~ConversationListPageModel() override;

    // For tests: the services to use instead of the window's.
    void setServices(ConversationListServices services);

    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] ConversationRowsModel* rowsModel() { return &rows_; }
    [[nodiscard]] QObject* rows() { return &rows_; }
    [[nodiscard]] ConnectionRow connection() const { return connectionRowOf(status_); }
    [[nodiscard]] QString connectionRow() const { return connectionRowName(connection()); }
    [[nodiscard]] QString connectionText() const;
    [[nodiscard]] PinnedFold fold() const;
    [[nodiscard]] bool folding() const { return fold().folding; }
    [[nodiscard]] bool foldArrowUp() const { return fold().arrowUp; }
    [[nodiscard]] QString listState() const;
    [[nodiscard]] QString failureText() const;
    // The store answered with no conversation (not while it is still loading).
    [[nodiscard]] bool empty() const;
    [[nodiscard]] bool circleAvatar() const;
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const;
    // The first frame is out: the one sync of this page.
    Q_INVOKABLE void firstFrameShown();
    // Pull to refresh; refreshFinished follows either way.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void reconnect();
    Q_INVOKABLE void toggleFold();
    // Opens the chat route of a conversation (when the frame does not pick it).
    Q_INVOKABLE void openChat(const QString& conversationId);
    Q_INVOKABLE void showRowMenu(const QString& conversationId, const QPointF& scenePosition);
    // The live group calls changed.
    Q_INVOKABLE void liveCallsChanged();

    // The menu's work for one conversation, awaited by tests.
    QCoro::Task<> runRowMenu(QString conversationId, QPointF scenePosition);
    QCoro::Task<> runRefresh(QString failureLine);

signals:
    void connectionChanged();
    void foldChanged();
    void listChanged();
    void sessionChanged();
    void textsChanged();
    void refreshFinished();

private:
    void attach();
    void updateFold();
    [[nodiscard]] QString t(const QString& key) const;
    [[nodiscard]] std::optional<Conversation> conversation(const QString& id) const;
    QCoro::Task<> apply(RowAction action, Conversation c);

    ConversationListServices services_;
    std::shared_ptr<ConversationMenuUi> ownMenuUi_;
    QPointer<OverlayPresenter> overlay_;
    ConversationRowsModel rows_;
    ConversationRowsModel::Inputs inputs_;
    QPointer<QQuickItem> view_;
    std::unique_ptr<DayWatch> dayWatch_;
    std::optional<WsStatus> status_;
    bool synced_ = false;
    bool pinnedExpanded_ = false;
    int pinnedCount_ = 0;
    // The list state the page was last told of.
    QString shownListState_;
    int revision_ = 0;
};

} // namespace tessaro
