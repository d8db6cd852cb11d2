#pragma once

#include "data/db/sql_watch.h"
#include "data/model/conversation.h"
#include "data/model/message.h"
#include "data/model/message_list_change.h"
#include "domain/chat/chat_items.h"
#include "domain/chat/message_actions.h"
#include "domain/chat/message_payloads.h"
#include "features/chat/chat_call_entry.h"
#include "features/chat/chat_info_panel_flag.h"
#include "features/chat/chat_items_model.h"
#include "features/chat/chat_message_list.h"
#include "features/chat/chat_query.h"
#include "features/chat/chat_row_reuse.h"
#include "features/chat/chat_services.h"
#include "core/store/credential_store.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTimer>
#include <QtQmlIntegration>
#include <optional>

namespace tessaro {

class MessageActionController;
class MessageContentOpener;

// The state and flows of one conversation's chat page: the watched list and
// its paging (stored messages first, then the server; a hole a catch-up left
// in the stored history is filled from the server where the list reaches
// it), the entry steps with the read marking and one read report per unread
// sender, incoming messages and the new-message count, the mention count,
// the message menu and its actions, resending, and clearing the history on
// this device.
//
// One conversation per model: a page for another conversation makes a new
// one.
class ChatViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY
                   conversationIdChanged)
    Q_PROPERTY(bool embedded MEMBER embedded_ NOTIFY changed)
    // The page item: dialogs and menus open in its window.
    Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
    Q_PROPERTY(ChatItemsModel* items READ items CONSTANT)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    // The store has answered whether the conversation exists.
    Q_PROPERTY(bool looked READ looked NOTIFY changed)
    // The conversation was stored while the page showed it and is no more
    // (the user left or was removed from the group, or it was deleted).
    Q_PROPERTY(bool gone READ gone NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int isGroup READ isGroup NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    // Peers' avatars carry the online dot: an online one-to-one conversation
    // where the server shows presence.
    Q_PROPERTY(bool showOnline READ showOnline NOTIFY changed)
    // Avatars in the rows are round (the user's display setting).
    Q_PROPERTY(bool circleAvatar READ circleAvatar NOTIFY circleAvatarChanged)
    Q_PROPERTY(QString backBadge READ backBadge NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool loadingHistory READ loadingHistory NOTIFY historyChanged)
    Q_PROPERTY(int newMessageCount READ newMessageCount NOTIFY changed)
    Q_PROPERTY(int mentionCount READ mentionCount NOTIFY changed)
    Q_PROPERTY(int limit READ limit NOTIFY historyChanged)
    Q_PROPERTY(int historyPage READ historyPage NOTIFY historyChanged)
    Q_PROPERTY(bool noMoreHistory READ noMoreHistory NOTIFY historyChanged)
    Q_PROPERTY(bool desktopFeatures READ desktopFeatures NOTIFY changed)
    // How far the list is scrolled away from its newest end, in px.
    Q_PROPERTY(double listOffset MEMBER listOffset_ NOTIFY listOffsetChanged)
    // The call entries the conversation allows (see chatCallFlagsOf).
    // The desktop information column's window-wide open flag.
    Q_PROPERTY(ChatInfoPanelFlag* infoPanel READ infoPanel CONSTANT)
    Q_PROPERTY(bool canCall READ canCall NOTIFY changed)
    Q_PROPERTY(bool systemConversation READ systemConversation NOTIFY changed)
    // The conversation's background picture (an address for the image
    // loader, empty for none) and whether a white veil lies over it.
    Q_PROPERTY(QString background READ background NOTIFY changed)
    Q_PROPERTY(bool backgroundVeil READ backgroundVeil NOTIFY changed)
    // The signed-in user's id; empty when signed out.
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    // The sheet a tapped group-call record opens (its content is given by
    // the page) and the texts it shows (see GroupCallRecordSheet).
    Q_PROPERTY(QQmlComponent* recordSheet READ recordSheet WRITE setRecordSheet NOTIFY changed)
    Q_PROPERTY(QVariantMap groupCallRecord READ groupCallRecord NOTIFY changed)

public:
    // The list loads older messages once less than this much of it is left
    // beyond the top of the view.
    static constexpr double loadAheadPx = 400;
    // Messages that arrive within this distance of the newest end are seen.
    static constexpr double seenOffsetPx = 60;
    static constexpr int pageStep = 20;

    explicit ChatViewModel(QObject* parent = nullptr);
    ~ChatViewModel() override;

    // For tests: the services to use instead of the window's.
    void setServices(ChatServices services);

    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] QString conversationId() const { return query_.conversationId; }
    void setConversationId(const QString& id);
    [[nodiscard]] QQuickItem* context() const { return context_; }
    void setContext(QQuickItem* context);
    [[nodiscard]] ChatItemsModel* items() { return &items_; }
    // Whether a recalled text's re-edit still holds now, on the recall
    // window the server gives now: a row's flag may be older than both.
    [[nodiscard]] bool reeditableNow(const ChatRow& row) const;
    [[nodiscard]] int revision() const { return revision_; }
    [[nodiscard]] bool found() const { return conversation_.has_value(); }
    [[nodiscard]] bool looked() const { return looked_; }
    [[nodiscard]] bool gone() const { return !conversation_ && lastStored_.has_value(); }
    [[nodiscard]] QString title() const;
    [[nodiscard]] int isGroup() const { return conversation_ ? int(conversation_->isGroup) : 0; }
    [[nodiscard]] bool online() const;
    [[nodiscard]] bool showOnline() const;
    [[nodiscard]] bool circleAvatar() const;
    [[nodiscard]] QString backBadge() const;
    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] bool loadingHistory() const { return loadingHistory_; }
    [[nodiscard]] int newMessageCount() const { return newMessageCount_; }
    [[nodiscard]] int mentionCount() const { return conversation_ ? int(conversation_->isAt) : 0; }
    [[nodiscard]] int limit() const { return query_.limit; }
    [[nodiscard]] int historyPage() const { return historyPage_; }
    [[nodiscard]] bool noMoreHistory() const { return noMoreHistory_; }
    [[nodiscard]] bool desktopFeatures() const { return services_.desktopFeatures; }
    [[nodiscard]] const std::optional<Message>& quote() const { return quote_; }
    [[nodiscard]] const ChatQuery& query() const { return query_; }
    [[nodiscard]] const ChatMessageList& messageList() const { return list_; }
    [[nodiscard]] QString userId() const;
    [[nodiscard]] QString background() const { return background_.image; }
    [[nodiscard]] bool backgroundVeil() const { return background_.filter; }
    [[nodiscard]] QQmlComponent* recordSheet() const { return recordSheet_; }
    void setRecordSheet(QQmlComponent* sheet);
    [[nodiscard]] QVariantMap groupCallRecord() const { return groupCallRecord_; }

    [[nodiscard]] ChatInfoPanelFlag* infoPanel() const { return services_.infoPanel; }
    [[nodiscard]] ChatCallFlags callFlags() const;
    [[nodiscard]] bool canCall() const { return callFlags().oneToOne || callFlags().group; }
    [[nodiscard]] bool systemConversation() const { return callFlags().system; }

    Q_INVOKABLE QString tr(const QString& key) const { return services_.t(key); }
    // A text that shows a count, in the form the count takes.
    Q_INVOKABLE QString trCount(const QString& key, int count) const
    {
        return services_.t(key, {{QStringLiteral("count"), QString::number(count)}});
    }
    // The list reports how much of it is left beyond the top of the view.
    Q_INVOKABLE void listScrolled(double remainingToOldEnd);
    // The list went to its newest end by the pill or after sending.
    Q_INVOKABLE void clearNewMessages();
    Q_INVOKABLE void openMenu(int row, QPointF scenePosition);
    Q_INVOKABLE void chooseAction(int row, const QString& action);
    // An entry of the phone layout's menu card: runs on the message the card
    // was opened for, wherever its row has moved since.
    Q_INVOKABLE void chooseFromCard(const QString& action);
    Q_INVOKABLE void resend(int row);
    Q_INVOKABLE void openLink(const QString& url);
    // A tap on a row's avatar or on its content (picture, file, card, ...).
    Q_INVOKABLE void openAvatar(int row);
    Q_INVOKABLE void openContent(int row);
    Q_INVOKABLE void openMentions();
    // Shows the mention panel's content in a sheet.
    Q_INVOKABLE void showMentionPanel(QQmlComponent* content);
    Q_INVOKABLE void openDetail();
    Q_INVOKABLE void goBack();
    // The desktop bar's history search.
    Q_INVOKABLE void openRecord();
    // The desktop call icon: the busy toast, else the menu below the anchor.
    Q_INVOKABLE void openCallMenu(QQuickItem* anchor);
    // 0 voice, 1 video.
    Q_INVOKABLE void startCall(int type);
    Q_INVOKABLE void openGroupCall();
    Q_INVOKABLE void clearQuote();
    // Drops the conversation's stored history on this device only.
    Q_INVOKABLE void clearHistory();
    // The menu entries of a row, as {value, label}.
    Q_INVOKABLE QVariantList actionsOf(int row) const;

    // The flows, awaitable for tests.
    QCoro::Task<> enter();
    QCoro::Task<> loadHistory();
    QCoro::Task<> clearHistoryNow();
    QCoro::Task<> startCallNow(int type);
    QCoro::Task<> callMenuNow(QPointF scenePosition);
    QCoro::Task<> openContentNow(Message message);
    // A group-call record: its sheet, and the group call when asked for.
    QCoro::Task<> showGroupCallRecordNow(CallPayload call);

signals:
    void conversationIdChanged();
    void changed();
    // The paging state alone (loadingHistory, limit, historyPage,
    // noMoreHistory): a page of history changes nothing else the screen
    // binds, and every binding on changed is worked out again on it.
    void historyChanged();
    void circleAvatarChanged();
    void listOffsetChanged();
    // The page scrolls to the newest end (the new-message pill).
    void scrollToNewestRequested();
    // The mention panel opens for the conversation.
    void mentionPanelRequested();
    // The phone layout's menu card opens: its box, tail and rpx unit
    // (x, y, width, height, above, tailX, unit) and its entries (value, label).
    void menuCardRequested(const QVariantMap& geometry, const QVariantList& entries);

private:
    // The tag of every line the page logs, from each of its sources.
    static constexpr QStringView chatTag = u"[聊天]";

    void start();
    void toast(const QString& key);
    // The window's translations; keys as they are until the table is loaded.
    [[nodiscard]] Translate translator() const;
    void loadBackground();
    void onMessages(const MessageListChange& change);
    // Builds every row again (the rows of unchanged text messages reused).
    void rebuildRows();
    // Patches the rows built before the change with what it brought; false
    // when the patch cannot be shown equal to a whole build (the caller
    // rebuilds).
    bool patchRows(const MessageListChange& change);
    [[nodiscard]] ChatRowReuse::Basis rowBasis() const;
    // When a row's recall window closes (its menu and re-edit may change
    // then); none for a row without one.
    [[nodiscard]] std::optional<qint64> windowClosesAt(const ChatRow& row) const;
    // Builds again the rows whose window closed since the last look; false
    // when the clock went back (every row must be looked at).
    bool refreshClosedWindows();
    void scheduleWindowCheck();
    void onWindowTimer();
    // Whether older rows exist beyond the list (its loading row shows).
    [[nodiscard]] bool moreHistory() const;
    // The server has nothing older than the oldest stored message: the
    // oldest row gets its time label.
    void endHistory();
    void historyEndMoved(); // the server's end or a hole under the list moved
    [[nodiscard]] ChatRow rowOf(const ChatItem& item, const QString& messageKey) const;
    void onIncoming(const QList<Message>& messages, bool away);
    // Reads a count the conversation shows while the page is ready.
    void keepRead();
    // Marks the chat read and reports it (arrival: a message came, which
    // also clears a mark of unread by hand); one round at a time.
    void readChat(bool arrival);
    QCoro::Task<> readChatNow();
    [[nodiscard]] bool leavingWindow() const;
    [[nodiscard]] QList<MessageAction> actionsFor(const Message& message) const;
    [[nodiscard]] const ChatRow* messageRow(int row) const;
    // The message as its row shows it now: a menu opened on a message still
    // on its way acts on it with the ids its send brought back meanwhile.
    [[nodiscard]] Message latest(const Message& chosen) const;

    ChatServices services_;
    ChatQuery query_;
    ChatItemsModel items_;
    MessageActionController* actions_ = nullptr;
    MessageContentOpener* opener_ = nullptr;
    QPointer<QQuickItem> context_;
    // A page was given: once it is out of any window, it is on its way out.
    bool hadContext_ = false;
    QPointer<QQmlComponent> recordSheet_;
    QVariantMap groupCallRecord_;
    // The message of the open menu card.
    std::optional<Message> cardMessage_;
    SqlWatch<std::optional<Conversation>> conversationWatch_;
    std::optional<Conversation> conversation_;
    // The conversation as the store last held it: a conversation that goes
    // while the page shows it keeps its name in the title.
    std::optional<Conversation> lastStored_;
    ChatMessageList list_;
    std::optional<Message> quote_;
    bool started_ = false;
    bool embedded_ = false;
    bool entered_ = false;
    bool ready_ = false;
    bool loadingHistory_ = false;
    // A page was taken in and the list's limit raised; its rows have not
    // reached the list yet. History stays loading until they do: a scroll
    // in between still sees the old top and would ask for another page.
    bool historyRowsPending_ = false;
    // Scrolling loads history once the entry has read the store (and, for an
    // empty one, fetched the first page), so the first page is fetched once
    // and the entry's read reports see it.
    bool scrollLoads_ = false;
    bool noMoreHistory_ = false;
    // A page asked for to fill a hole in the stored history failed: no
    // scroll asks again until the list has left the hole and come back.
    bool holeRetryWaits_ = false;
    ChatRowReuse reuse_;
    // moreHistory() as the rows were last built with it.
    bool builtMore_ = false;
    // What the rows were last built on; none while there are no rows of a
    // conversation.
    std::optional<ChatRowReuse::Basis> builtBasis_;
    // The clock when the rows' recall windows were last looked at.
    qint64 windowsCheckedMs_ = 0;
    QTimer windowTimer_;
    int historyPage_ = 1;
    qint64 entryUnread_ = 0;
    qint64 lastSeenServerId_ = 0;
    // The highest row id of the list when it was last read: someone else's
    // message without a server id (a call's invitation, whose id is the
    // call's) came after that when its row is higher.
    qint64 lastSeenLocalId_ = 0;
    // A round of readChatNow runs; another one is wanted after it.
    bool reading_ = false;
    bool readAgain_ = false;
    // The next round clears the mark of unread by hand.
    bool clearManualMark_ = false;
    int newMessageCount_ = 0;
    double listOffset_ = 0;
    int revision_ = 0;
    bool looked_ = false;
    QString draft_;
    ChatBackground background_;
};

} // namespace tessaro
