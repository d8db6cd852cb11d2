/*
 * Keeps the keyword and the scope of one search and hands QML two result lists. The window's
 * services arrive through setServices, the route's type and the keyword through property writes,
 * and recompute is the private step behind the results. The result lists are members of this
 * object, so QML binds to them once and only their content changes. Two signals split the
 * notifications: scopeChanged covers the type, the title and the revision, resultsChanged the
 * keyword and the empty flag.
 */
#pragma once

#include "data/repo/contact_list_model.h"
#include "domain/search/local_search_type.h"
#include "features/conversations/screen_basics.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tessaro {

class ConversationRepository;
class WindowContainer;

// What the local search page reads from its window.
struct SearchPageServices {
    QPointer<ContactListModel> friends;
    QPointer<ContactListModel> groups;
    // Unlike the two QPointers above, this one does not turn null when its target goes, so the
    // repository must outlive the model that holds these services.
    ConversationRepository* conversations = nullptr;
    ScreenBasics basics;

    [[nodiscard]] static SearchPageServices from(WindowContainer& container);
};

// The view model of the local search page: the keyword, the scope from the
// route's type, and the matching stored friends and groups, found again on
// every keystroke and every change of the stored lists. Nothing is sent to
// the server.
class SearchPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int searchType READ searchType WRITE setSearchType NOTIFY scopeChanged)
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY resultsChanged)
    Q_PROPERTY(QString title READ title NOTIFY scopeChanged)
    Q_PROPERTY(QObject* friends READ friendsObject CONSTANT)
    Q_PROPERTY(QObject* groups READ groupsObject CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY resultsChanged)
    Q_PROPERTY(int revision READ revision NOTIFY scopeChanged)

public:
    explicit SearchPageModel(QObject* parent = nullptr);

    void setServices(SearchPageServices services);
    // Nothing has to be prepared before the properties are set; Qt calls componentComplete after
    // the element's initial property values are in place.
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] int searchType() const { return scope_.code(); }
    void setSearchType(int type);
    [[nodiscard]] LocalSearchType scope() const { return scope_; }
    [[nodiscard]] QString keyword() const { return keyword_; }
    void setKeyword(const QString& keyword);
    [[nodiscard]] QString title() const;
    [[nodiscard]] ContactListModel* friendResults() { return &friendResults_; }
    [[nodiscard]] ContactListModel* groupResults() { return &groupResults_; }
    // The same object as friendResults(), typed as QObject for the property. CONSTANT holds
    // because the address of a member never changes.
    [[nodiscard]] QObject* friendsObject() { return &friendResults_; }
    [[nodiscard]] QObject* groupsObject() { return &groupResults_; }
    [[nodiscard]] bool empty() const;
    [[nodiscard]] int revision() const { return revision_; }

    // Overloads the static tr that Q_OBJECT declares: a QString argument picks this one, a plain
    // string literal picks Qt's.
    Q_INVOKABLE QString tr(const QString& key) const;
    Q_INVOKABLE void openContact(const QString& id, bool isGroup);

    // Takes the contact by value, so the coroutine owns its copy across every wait, whatever
    // happens to the row it came from.
    QCoro::Task<> runOpen(Contact contact);

signals:
    void scopeChanged();
    void resultsChanged();

private:
    void recompute();
    [[nodiscard]] QString t(const QString& key) const;

    SearchPageServices services_;
    LocalSearchType scope_ = LocalSearchType::all;
    QString keyword_;
    ContactListModel friendResults_;
    ContactListModel groupResults_;
    int revision_ = 0;
};

} // namespace tessaro
