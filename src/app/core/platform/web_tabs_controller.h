#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration>
#include <optional>

namespace tessaro {

// One tab of the web window.
struct WebTab {
    int id = 0;     // unique within the window, from 1 in opening order
    QString url;    // what the tab shows; also its identity for a second open
    QString title;  // given when opened, else the address's host
    QString pageTitle;

    [[nodiscard]] WebTab withPageTitle(const QString& text) const
    {
        WebTab copy = *this;
        copy.pageTitle = text;
        return copy;
    }
    // The page's own title once it has one, else the opening title.
    [[nodiscard]] QString shownName() const { return pageTitle.isEmpty() ? title : pageTitle; }
    bool operator==(const WebTab&) const = default;
};

// The tabs of the web window, in opening order, and which one is shown.
// Every change emits changed(). Only http and https addresses become tabs:
// anything else is refused with one log line.
class WebTabsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the web window's root")
    // Each tab as {id, url, title, pageTitle, name}.
    Q_PROPERTY(QVariantList tabs READ tabList NOTIFY changed)
    Q_PROPERTY(int activeId READ activeId NOTIFY changed)
    Q_PROPERTY(int activeIndex READ activeIndex NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
public:
    // With an address, the first tab is made from it and shown.
    WebTabsController(const QString& title, const QString& url, QObject* parent = nullptr);

    [[nodiscard]] const QList<WebTab>& tabs() const { return tabs_; }
    [[nodiscard]] QVariantList tabList() const;
    [[nodiscard]] int activeId() const { return activeId_; }
    [[nodiscard]] int activeIndex() const;
    [[nodiscard]] std::optional<WebTab> active() const;
    [[nodiscard]] bool isEmpty() const { return tabs_.isEmpty(); }

    // Shows the tab of that exact address (its title stays), or appends one.
    Q_INVOKABLE void open(const QString& title, const QString& url);
    Q_INVOKABLE void activate(int id);
    // The tab at the removed position is shown next, or the last one.
    Q_INVOKABLE void close(int id);
    // Stored trimmed; an empty or unchanged text changes nothing.
    Q_INVOKABLE void setPageTitle(int id, const QString& text);

signals:
    void changed();

private:
    [[nodiscard]] int indexOf(int id) const;
    bool append(const QString& title, const QString& url);

    QList<WebTab> tabs_;
    int activeId_ = 0;
    int nextId_ = 1;
};

} // namespace tessaro
