#pragma once

#include "core/i18n/translate.h"
#include "core/util/scheduler.h"
#include "domain/group_call/group_call_live.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tessaro {

class GroupCallPresenceTracker;

// The invitation banner: the newest live group call the user has not
// dismissed, offered for 20 s (the time runs while a one-to-one call hides
// the card), with ignore and join.
class GroupCallBannerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString ignoreText READ ignoreText NOTIFY changed)
    Q_PROPERTY(QString joinText READ joinText NOTIFY changed)

public:
    static constexpr qint64 kOfferMs = 20'000;

    struct Services {
        Translate translate;
        GroupCallPresenceTracker* presence = nullptr;
        Scheduler* scheduler = nullptr;
        // A one-to-one call is active; changed is called when that changes.
        std::function<bool()> callBusy;
        std::function<void(QObject* context, std::function<void()> changed)> watchBusy;
        std::function<void(const QString& route)> push;
        std::function<void(const QString& text)> toast;
    };

    explicit GroupCallBannerModel(QObject* parent = nullptr);
    ~GroupCallBannerModel() override;

    void attach(Services services);

    [[nodiscard]] bool shown() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString hint() const;
    [[nodiscard]] QString ignoreText() const { return t(QStringLiteral("group.callLiveIgnore")); }
    [[nodiscard]] QString joinText() const { return t(QStringLiteral("group.callLiveJoin")); }
    [[nodiscard]] const std::optional<GroupCallLive>& invite() const { return invite_; }
    [[nodiscard]] bool timing() const { return timer_ != 0; }

    Q_INVOKABLE void ignore();
    // The join button, or a tap anywhere else on the card.
    Q_INVOKABLE void join();

signals:
    void changed();

protected:
    void classBegin() override {}
    void componentComplete() override;

private:
    void evaluate();
    void cancelTimer();
    [[nodiscard]] QString t(const QString& key, const TranslateParams& params = {}) const;

    Services services_;
    std::optional<GroupCallLive> invite_;
    QString lastKey_;
    Scheduler::TimerId timer_ = 0;
};

} // namespace tessaro
