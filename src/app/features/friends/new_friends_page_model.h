#pragma once

#include "data/model/friend_apply.h"
#include "features/conversations/screen_basics.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tessaro {

class ContactRepository;
class ConversationRepository;
class FriendApplyRepository;
class OverlayPresenter;
class PendingApplyCount;
class SessionStore;
class WindowContainer;

// The pages of the pager: (total + 9) / 10 when total is above 0, else 1.
[[nodiscard]] int applyPageCount(qint64 total);

// The rows of one page of friend applications.
class FriendApplyRows final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        UserIdRole = Qt::UserRole + 1,
        TitleRole,
        AvatarRole,
        RemarkRole,
        StatusRole,
        FriendIdRole,
    };
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<FriendApply> rows);
    [[nodiscard]] const QList<FriendApply>& rows() const { return rows_; }
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<FriendApply> rows_;
};

// What the new-friends page reads from its window.
struct NewFriendsServices {
    FriendApplyRepository* applies = nullptr;
    ConversationRepository* conversations = nullptr;
    // Synced after an accepted application, so the new friend is listed at once.
    ContactRepository* contacts = nullptr;
    QPointer<PendingApplyCount> pending;
    QPointer<SessionStore> session;
    ScreenBasics basics;
    // The answer dialog: true to agree, false to refuse, nothing when dismissed.
    std::function<QCoro::Task<std::optional<bool>>()> askAnswer;

    [[nodiscard]] static NewFriendsServices from(WindowContainer& container);
};

// The view model of the new-friends page: the received and sent tabs, pages
// of ten with the pager, answering a received application through the
// dialog, and opening a chat or the applicant's details. Only the answer to
// the latest load is shown, so a quick tab switch never lands the other
// tab's rows.
class NewFriendsPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
    Q_PROPERTY(int tab READ tabIndex NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(int pages READ pages NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool circleAvatar READ circleAvatar NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    // The item dialogs are shown from, and the dialog's message component.
    Q_PROPERTY(QQuickItem* view MEMBER view_)
    Q_PROPERTY(QQmlComponent* answerContent MEMBER answerContent_)

public:
    explicit NewFriendsPageModel(QObject* parent = nullptr);

    void setServices(NewFriendsServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] FriendApplyRows* rowsModel() { return &rows_; }
    [[nodiscard]] QObject* rowsObject() { return &rows_; }
    [[nodiscard]] ApplyTab tab() const { return tab_; }
    [[nodiscard]] int tabIndex() const { return applyTabCode(tab_); }
    [[nodiscard]] int page() const { return page_; }
    [[nodiscard]] int pages() const { return applyPageCount(total_); }
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] bool circleAvatar() const;
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const;
    // The row's main line: the name and the tab's words around it.
    Q_INVOKABLE QString mainLineBefore() const;
    Q_INVOKABLE QString mainLineAfter() const;
    Q_INVOKABLE void firstFrameShown();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void switchTab(int tab);
    Q_INVOKABLE void respond(int row);
    Q_INVOKABLE void openChat(int row);
    Q_INVOKABLE void openDetail(int row);
    Q_INVOKABLE void openUserSearch();

    QCoro::Task<> load(int page);
    QCoro::Task<> runRespond(FriendApply apply);
    QCoro::Task<> runOpenChat(FriendApply apply);

signals:
    void changed();

private:
    [[nodiscard]] QString t(const QString& key) const;
    [[nodiscard]] std::optional<FriendApply> rowAt(int row) const;

    NewFriendsServices services_;
    QPointer<OverlayPresenter> overlay_;
    QPointer<QQuickItem> view_;
    QPointer<QQmlComponent> answerContent_;
    FriendApplyRows rows_;
    ApplyTab tab_ = ApplyTab::received;
    int page_ = 1;
    qint64 total_ = 0;
    bool loading_ = false;
    bool started_ = false;
    quint64 latestLoad_ = 0;
    int revision_ = 0;
};

} // namespace tessaro
