#pragma once

#include "data/repo/contact_list_model.h"
#include "features/contacts/contact_rows_model.h"
#include "features/conversations/screen_basics.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>
#include <functional>

namespace tessaro {

class ContactRepository;
class PendingApplyCount;
class SessionStore;
class WindowContainer;

// What the contacts page reads from its window.
struct ContactsPageServices {
    QPointer<ContactListModel> friends;
    QPointer<ContactListModel> systems;
    QPointer<PendingApplyCount> pending;
    QPointer<SessionStore> session;
    ContactRepository* repo = nullptr;
    ScreenBasics basics;

    [[nodiscard]] static ContactsPageServices from(WindowContainer& container);
};

// The view model of the contacts page: the entry rows (friend applications
// with the pending count, groups, one row per system account), the friends
// in lettered sections ("#" last) with their letters for the index bar, the
// closing count, the first sync and pull to refresh.
class ContactsPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The friends in section order; indexLetter is the section's letter.
    Q_PROPERTY(QObject* friends READ friendsObject CONSTANT)
    // What the list shows: the entry rows, then the friends with their sections.
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QStringList letters READ letters NOTIFY friendsChanged)
    Q_PROPERTY(int friendCount READ friendCount NOTIFY friendsChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY friendsChanged)
    Q_PROPERTY(bool circleAvatar READ circleAvatar NOTIFY sessionChanged)
    Q_PROPERTY(bool onlineShown READ onlineShown NOTIFY sessionChanged)

public:
    explicit ContactsPageModel(QObject* parent = nullptr);

    void setServices(ContactsPageServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] ContactListModel* sections() { return &sections_; }
    [[nodiscard]] QObject* friendsObject() { return &sections_; }
    [[nodiscard]] ContactRowsModel* listRows() { return &rows_; }
    [[nodiscard]] QObject* rowsObject() { return &rows_; }
    // {key, label, icon, color, badge}: "newFriends" (run mode 2 only),
    // "groups", then "system:<id>" per system account.
    [[nodiscard]] QVariantList entries() const;
    [[nodiscard]] QStringList letters() const { return letters_; }
    [[nodiscard]] int friendCount() const;
    [[nodiscard]] QString countText() const;
    [[nodiscard]] bool circleAvatar() const;
    [[nodiscard]] bool onlineShown() const;

    // The list row of a letter's first friend, or -1.
    Q_INVOKABLE int rowOfLetter(const QString& letter) const;
    Q_INVOKABLE void firstFrameShown();
    Q_INVOKABLE void refresh();
    // An entry row's key: its page, or a system account's chat.
    Q_INVOKABLE void openEntry(const QString& key);
    Q_INVOKABLE void openDetail(const QString& userId);

    QCoro::Task<> runRefresh();

signals:
    void entriesChanged();
    void friendsChanged();
    void sessionChanged();
    void refreshFinished();

private:
    void attach();
    void rebuild();
    // The list's rows from the entries and the friends as they are now.
    void rebuildRows();
    [[nodiscard]] QString t(const QString& key) const;

    ContactsPageServices services_;
    ContactListModel sections_;
    ContactRowsModel rows_;
    QStringList letters_;
    bool synced_ = false;
};

} // namespace tessaro
