/*
 * Gives the group list page a row model with its own change signals, and a set of properties that
 * share one changed() signal. Services come from setServices() or, failing that, from the window
 * when componentComplete() runs. After that firstFrameShown() and pullRefresh() start the syncs,
 * while the tab and search calls only filter what is already stored.
 */
#pragma once

#include "data/repo/contact_list_model.h"
#include "domain/group/group_list.h"
#include "features/people/people_services.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// The view model of the group list: the stored groups under four tabs or a
// keyword, sorted, following the store; one refresh from the server per
// opening and one per pull.
class GroupListPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
    Q_PROPERTY(int tab READ tabIndex WRITE selectTab NOTIFY changed)
    Q_PROPERTY(bool searchMode READ searchMode NOTIFY changed)
    Q_PROPERTY(QString keyword READ keyword NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool circleAvatar READ circleAvatar NOTIFY changed)
    Q_PROPERTY(QString myId READ myId NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit GroupListPageModel(QObject* parent = nullptr);

    void setServices(PeopleServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] ContactListModel* rowsModel() { return &rows_; }
    // The same object as rowsModel(), typed for the QML property. It is a member of the page and
    // ends with it.
    [[nodiscard]] QObject* rowsObject() { return &rows_; }
    [[nodiscard]] GroupTab tab() const { return tab_; }
    // selectTab() reads 1, 2 and 3 as created, managed and joined, so the enum must keep these
    // numbers for a tab to read back as it was written.
    [[nodiscard]] int tabIndex() const { return int(tab_); }
    void selectTab(int tab);
    [[nodiscard]] bool searchMode() const { return searchMode_; }
    [[nodiscard]] QString keyword() const { return keyword_; }
    [[nodiscard]] bool refreshing() const { return refreshing_; }
    [[nodiscard]] bool circleAvatar() const;
    [[nodiscard]] QString myId() const;
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const;
    Q_INVOKABLE void firstFrameShown();
    Q_INVOKABLE void toggleSearch();
    Q_INVOKABLE void applySearch(const QString& keyword);
    // The field was typed empty: all groups again.
    Q_INVOKABLE void fieldEdited(const QString& text);
    Q_INVOKABLE void pullRefresh();
    Q_INVOKABLE void openChat(int row);

    QCoro::Task<> sync();
    QCoro::Task<> runOpenChat(Contact group);

signals:
    void changed();

private:
    void rebuild();

    PeopleServices services_;
    ContactListModel rows_;
    GroupTab tab_ = GroupTab::all;
    bool searchMode_ = false;
    QString keyword_;
    // Says that a sync was started, not that it is still running; pullRefresh() clears it to let
    // the next one through.
    bool syncing_ = false;
    // Set for a pull only; the sync of the first frame leaves it false.
    bool refreshing_ = false;
    bool started_ = false;
    int revision_ = 0;
};

} // namespace tessaro
