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
    Q_PROPERTY(qreal pillX READ pillX NOTIFY changed)
    Q_PROPERTY(qreal pillY READ pillY NOTIFY changed)
    Q_PROPERTY(qreal pillWidth READ pillWidth NOTIFY changed)
    Q_PROPERTY(qreal pillHeight READ pillHeight NOTIFY changed)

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

    // The host's size, the size of one rpx and the status bar's height.
    Q_INVOKABLE void setArea(qreal width, qreal height, qreal pixelsPerRpx, qreal statusBar);
    Q_INVOKABLE void drag(qreal dx, qreal dy);
    // Back to the running call's page.
    Q_INVOKABLE void open();
    Q_INVOKABLE void hangup();
    Q_INVOKABLE void refresh();

signals:
    void changed();

protected:
    void classBegin() override {}
    void componentComplete() override;

private:
    void place();

    Services services_;
    GroupCallPillTexts texts_;
    GroupCallPillPlacement placement_;
    QSizeF area_;
    qreal rpx_ = 1;
    qreal statusBar_ = 0;
    QSizeF pill_;
    QPointF at_;
};

} // namespace tessaro
