#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace tessaro {

class OverlayMark;

// The item's box in the coordinates of `to`.
[[nodiscard]] QRectF markBoxIn(const QQuickItem* item, const QQuickItem* to);

// The marks of one window: what the floating overlays (the group call's
// pill and invitation) must leave uncovered, where they may sit, where they
// sat, and where the window's toasts go. Made
// on first use as a child of the window, so it goes with it.
class OverlayMarks : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static OverlayMarks* of(QQuickWindow* window);

    void add(OverlayMark* mark);
    void remove(OverlayMark* mark);
    [[nodiscard]] QList<OverlayMark*> marks() const;
    // A mark moved, changed size or was shown or hidden.
    void touch() { emit changed(); }

signals:
    void changed();

private:
    explicit OverlayMarks(QQuickWindow* window);
    QList<QPointer<OverlayMark>> marks_;
};

// A marked item of a page, filling what it marks (anchors.fill: parent).
class OverlayMark : public QQuickItem {
    Q_OBJECT
public:
    enum class Kind { keepOut, region, box, notice };
    [[nodiscard]] Kind kind() const { return kind_; }
    ~OverlayMark() override;

protected:
    OverlayMark(Kind kind, QQuickItem* parent);
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void touch();

    Kind kind_;
    QPointer<OverlayMarks> marks_;
};

// A control bar of a page (a title bar, the chat's group-call bar): no
// overlay covers it.
class OverlayKeepOut : public OverlayMark {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit OverlayKeepOut(QQuickItem* parent = nullptr) : OverlayMark(Kind::keepOut, parent) {}
};

// The part of the window the overlays sit in while it shows (the detail
// pane of the wide layout); without one, the whole of their host.
class OverlayRegion : public OverlayMark {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit OverlayRegion(QQuickItem* parent = nullptr) : OverlayMark(Kind::region, parent) {}
};

// An overlay's own box at the place it chose (the pill, the invitation): a
// page under it makes room with an OverlayRoom, so its top rows stay free.
class OverlayBox : public OverlayMark {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit OverlayBox(QQuickItem* parent = nullptr) : OverlayMark(Kind::box, parent) {}
};

// Where the window's toasts are centred while it shows: a page whose
// middle holds names (the call page's speaker) gives a band that holds none.
class NoticePlace : public OverlayMark {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit NoticePlace(QQuickItem* parent = nullptr) : OverlayMark(Kind::notice, parent) {}
};

// An item that reads its window's marks: it looks again (relook) when a
// mark changes and before every frame, since a page laid out, sliding in or
// changing layout tells its marks nothing while whatever moved is drawn.
class OverlayFollower : public QQuickItem {
    Q_OBJECT

protected:
    explicit OverlayFollower(QQuickItem* parent);
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void updatePolish() override;
    virtual void relook() = 0;

private:
    void follow(QQuickWindow* window);

    QList<QMetaObject::Connection> windowLinks_;
};

// Lays itself over the free part of its parent: the smallest shown region
// (or the whole parent), from below the lowest shown keep-out across it to
// its bottom. An overlay is placed inside it. Kept up to date before every
// frame, so it follows pages that slide, open or change layout.
class OverlaySlot : public OverlayFollower {
    Q_OBJECT
    QML_ELEMENT
    // A keep-out of the overlay itself, which it must not avoid.
    Q_PROPERTY(QQuickItem* exclude READ exclude WRITE setExclude NOTIFY excludeChanged)

public:
    explicit OverlaySlot(QQuickItem* parent = nullptr);

    [[nodiscard]] QQuickItem* exclude() const { return exclude_; }
    void setExclude(QQuickItem* item);

signals:
    void excludeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void relook() override;

private:
    void followParent(QQuickItem* parent);

    QPointer<QQuickItem> exclude_;
    QList<QMetaObject::Connection> parentLinks_;
};

} // namespace tessaro
