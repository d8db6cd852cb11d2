#pragma once

#include <QList>
#include <QMetaObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// Lays itself over the notice place (NoticePlace) that shows in the window
// now, in its parent's coordinates, for the toasts to centre on; `shown` is
// false while none shows, and the toasts take the middle of the window.
// Kept up to date before every frame, so it follows the page as it is laid
// out, slides or changes layout.
class NoticeArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit NoticeArea(QQuickItem* parent = nullptr);

    [[nodiscard]] bool shown() const { return shown_; }

signals:
    void shownChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void updatePolish() override;

private:
    void follow(QQuickWindow* window);
    void place();

    bool shown_ = false;
    QList<QMetaObject::Connection> windowLinks_;
};

} // namespace tessaro
