#pragma once

#include "core/i18n/translate.h"
#include "features/group_call/group_call_mini_bar_rules.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tessaro {

class GroupCallSessionHost;

// The floating pill of the running group call while its page is not shown:
// its texts, its place (dragged, kept inside the window), a tap back to the
// page and the hang-up.
class GroupCallMiniBarModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString elapsed READ elapsed NOTIFY changed)
    Q_PROPERTY(bool returnChip READ returnChip NOTIFY changed)
    Q_PROPERTY(QString returnText READ returnText NOTIFY changed)
    Q_PROPERTY(qreal pillX READ pillX NOTIFY placeChanged)
    Q_PROPERTY(qreal pillY READ pillY NOTIFY placeChanged)
    Q_PROPERTY(qreal pillWidth READ pillWidth NOTIFY placeChanged)
    Q_PROPERTY(qreal pillHeight READ pillHeight NOTIFY placeChanged)
    Q_PROPERTY(bool dragged READ dragged NOTIFY placeChanged)

public:
    struct Services {
        Translate translate;
        GroupCallSessionHost* host = nullptr;
        std::function<void(const QString& route)> push;
    };

    explicit GroupCallMiniBarModel(QObject* parent = nullptr);

    void attach(Services services);

    [[nodiscard]] bool shown() const;
    [[nodiscard]] QString title() const { return texts_.title; }
    [[nodiscard]] QString status() const { return texts_.status; }
    [[nodiscard]] QString elapsed() const { return texts_.elapsed; }
    [[nodiscard]] bool returnChip() const { return texts_.returnChip; }
    [[nodiscard]] QString returnText() const;
    [[nodiscard]] qreal pillX() const { return at_.x(); }
    [[nodiscard]] qreal pillY() const { return at_.y(); }
    [[nodiscard]] qreal pillWidth() const { return pill_.width(); }
    [[nodiscard]] qreal pillHeight() const { return pill_.height(); }
    [[nodiscard]] bool dragged() const { return placement_.dragged(); }

    // The host's size, the free part of the page under its bars (in the
    // host's coordinates), whether the wide layout shows, the size of one
    // rpx and the status bar's height.
    Q_INVOKABLE void setArea(QSizeF window, QRectF slot, bool wide, qreal pixelsPerRpx,
                             qreal statusBar);
    // The width the pill's texts take whole, with its icon and buttons.
    Q_INVOKABLE void setNeededWidth(qreal width);
    Q_INVOKABLE void drag(qreal dx, qreal dy);
    // Back to the running call's page.
    Q_INVOKABLE void open();
    Q_INVOKABLE void hangup();
    Q_INVOKABLE void refresh();

signals:
    void changed();
    // The pill's place or size: apart from its texts, which its size follows.
    void placeChanged();

protected:
    void classBegin() override {}
    void componentComplete() override;

private:
    void place();

    Services services_;
    GroupCallPillTexts texts_;
    GroupCallPillPlacement placement_;
    GroupCallPillArea area_;
    qreal neededWidth_ = 0;
    QSizeF pill_;
    QPointF at_;
};

} // namespace tessaro
