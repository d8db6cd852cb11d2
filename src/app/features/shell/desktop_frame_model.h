#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

class WindowContainer;
class HomeTabIndex;

// The state and rules of one three-column desktop frame: which tab the body
// shows (the section of a routed page, else the window's HomeTabIndex), the
// conversation and the contact picked in the lists, and what a rail tab does.
// Lives as long as its frame.
class DesktopFrameModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY
                   conversationIdChanged)
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY currentChanged)
    Q_PROPERTY(QString paneId READ paneId WRITE setPaneId NOTIFY paneChanged)
    Q_PROPERTY(bool routed READ routed WRITE setRouted NOTIFY paneChanged)
    Q_PROPERTY(bool hasPane READ hasPane WRITE setHasPane NOTIFY paneChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentChanged)
    Q_PROPERTY(QString currentKey READ currentKey NOTIFY currentChanged)
    Q_PROPERTY(QString selectedConversationId READ selectedConversationId NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedContactId READ selectedContactId NOTIFY selectionChanged)
    // The row the conversation list highlights.
    Q_PROPERTY(QString conversationHighlight READ conversationHighlight NOTIFY selectionChanged)
    // The row the contacts list highlights ("newFriends", "groups", a user id).
    Q_PROPERTY(QString contactHighlight READ contactHighlight NOTIFY selectionChanged)
public:
    explicit DesktopFrameModel(QObject* parent = nullptr);
    explicit DesktopFrameModel(WindowContainer& container, QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] QString conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);
    [[nodiscard]] QString section() const { return section_; }
    void setSection(const QString& section);
    [[nodiscard]] QString paneId() const { return paneId_; }
    void setPaneId(const QString& id);
    [[nodiscard]] bool routed() const { return routed_; }
    void setRouted(bool routed);
    [[nodiscard]] bool hasPane() const { return hasPane_; }
    void setHasPane(bool hasPane);

    [[nodiscard]] int currentIndex() const;
    [[nodiscard]] QString currentKey() const;
    [[nodiscard]] QString selectedConversationId() const { return selectedConversation_; }
    [[nodiscard]] QString selectedContactId() const { return selectedContact_; }
    [[nodiscard]] QString conversationHighlight() const;
    [[nodiscard]] QString contactHighlight() const;

    // The list's selections, used only without a routed page.
    Q_INVOKABLE void selectConversation(const QString& id);
    Q_INVOKABLE void selectContact(const QString& id);
    Q_INVOKABLE void closeContact();
    // A rail tab: sets the tab; a routed frame (or one made for a
    // conversation) goes home to show it.
    Q_INVOKABLE void chooseTab(int index);
    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void openSettings();

signals:
    void conversationIdChanged();
    void currentChanged();
    void paneChanged();
    void selectionChanged();

private:
    void attach(WindowContainer& container);

    WindowContainer* container_ = nullptr;
    QPointer<HomeTabIndex> tabIndex_;
    QString conversationId_;
    QString section_;
    QString paneId_;
    bool routed_ = false;
    bool hasPane_ = false;
    QString selectedConversation_;
    QString selectedContact_;
};

} // namespace tessaro
