#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tessaro {

class WindowContainer;
class HomeTabIndex;
class ConversationTotals;
class SessionStore;
class AppI18n;
class OverlayPresenter;

// What the home shell and the desktop frame's rail show: the four tabs, the
// selected one (the window's HomeTabIndex), the unread badge, the rows of the
// "+" menus and what they do, and the start-up tasks after the first frame.
// Made in QML inside a window; tests make it over a container.
class HomeShellModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString currentKey READ currentKey NOTIFY currentIndexChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY badgeChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY sessionChanged)
    Q_PROPERTY(bool circleAvatar READ circleAvatar NOTIFY sessionChanged)
    // Rises with every change of the session or the language, so bindings over
    // addMenuRows() run again.
    Q_PROPERTY(int revision READ revision NOTIFY sessionChanged)
public:
    explicit HomeShellModel(QObject* parent = nullptr);
    // Over a container of its own (tests).
    explicit HomeShellModel(WindowContainer& container, QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] QVariantList tabs() const;
    [[nodiscard]] int currentIndex() const;
    void setCurrentIndex(int index);
    [[nodiscard]] QString currentKey() const;
    [[nodiscard]] QString badgeText() const;
    [[nodiscard]] QString avatarUrl() const;
    [[nodiscard]] bool circleAvatar() const;
    [[nodiscard]] int revision() const { return revision_; }

    // The rows of a list's "+" menu ("message" or "contacts"): {name, label, icon}.
    Q_INVOKABLE QVariantList addMenuRows(const QString& listKey) const;
    // Runs a chosen row: refresh syncs the conversation list, the others navigate.
    Q_INVOKABLE void chooseAction(const QString& name);
    // The desktop's "+" menu: the window's own context menu just below
    // anchor, at desktop scale, and the chosen row run.
    Q_INVOKABLE void openAddMenu(QQuickItem* anchor, const QString& listKey);
    Q_INVOKABLE QString searchLocation(const QString& tabKey) const;
    // The home screen's first frame is out: the update check (once per
    // process), then the first-launch permission prompt.
    Q_INVOKABLE void firstFrameShown();

signals:
    void tabsChanged();
    void currentIndexChanged();
    void badgeChanged();
    void sessionChanged();

private:
    void attach(WindowContainer& container);
    QCoro::Task<> runStartupTasks();
    QCoro::Task<> refreshList();
    QCoro::Task<> runAddMenu(QPointer<QQuickItem> anchor, QVariantList rows);

    WindowContainer* container_ = nullptr;
    QPointer<HomeTabIndex> tabIndex_;
    QPointer<ConversationTotals> totals_;
    QPointer<SessionStore> session_;
    QPointer<AppI18n> i18n_;
    QPointer<OverlayPresenter> menus_;
    qint64 lastUnread_ = 0;
    bool startupRan_ = false;
    int revision_ = 0;
};

} // namespace tessaro
