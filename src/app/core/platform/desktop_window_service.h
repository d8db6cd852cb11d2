#pragma once

#include "core/model/news_card.h"
#include "core/platform/desktop_window_args.h"
#include "core/platform/provider.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

namespace tessaro {

class Scheduler;
class WindowHub;
struct WindowInfo;

// The desktop child windows a page opens on the wide layout. Each call opens
// the window or brings the open one of its kind forward with the new content;
// failures are logged, never thrown.
class DesktopWindowService {
public:
    virtual ~DesktopWindowService() = default;
    virtual void openNews(const QString& title) = 0;
    virtual void openMelodeck(const QString& title) = 0;
    virtual void openArticle(const QString& id, const QString& title,
                             const std::optional<NewsCard>& shared = std::nullopt) = 0;
    virtual void openWeb(const QString& title, const QString& url) = 0;
};

// The multi-window service as the window service uses it.
class MultiWindowPort {
public:
    virtual ~MultiWindowPort() = default;
    [[nodiscard]] virtual QList<WindowInfo> list() = 0;
    virtual bool show(int id) = 0;
    // A new hidden window; -1 when it did not start.
    virtual int create(const QString& argumentText) = 0;
    virtual QCoro::Task<QVariant> invoke(int id, const QString& channel, const QString& method,
                                         const QVariant& args, std::optional<qint64> timeoutMs) = 0;
};

// The process's window hub, with time-outs on the calling window's scheduler.
class HubMultiWindowPort final : public MultiWindowPort {
public:
    HubMultiWindowPort(WindowHub& hub, Scheduler& scheduler) : hub_(hub), scheduler_(scheduler) {}
    QList<WindowInfo> list() override;
    bool show(int id) override;
    int create(const QString& argumentText) override;
    QCoro::Task<QVariant> invoke(int id, const QString& channel, const QString& method,
                                 const QVariant& args, std::optional<qint64> timeoutMs) override;

private:
    WindowHub& hub_;
    Scheduler& scheduler_;
};

// Keeps at most one window of each kind in use. Which windows exist is asked
// of the multi-window service at every call: a window of the kind that
// answers "ping" within 800 ms is shown again and, for an article or a web
// page, gets the new content ("open_article", "open_url"); one that fails or
// stays silent counts as closed and the next is tried; when none answers a
// new hidden window is created from the descriptor (it shows itself).
class MultiWindowDesktopWindowService final : public QObject, public DesktopWindowService {
    Q_OBJECT
public:
    static constexpr qint64 kPingTimeoutMs = 800;

    explicit MultiWindowDesktopWindowService(std::unique_ptr<MultiWindowPort> windows,
                                             QObject* parent = nullptr);

    void openNews(const QString& title) override;
    void openMelodeck(const QString& title) override;
    void openArticle(const QString& id, const QString& title,
                     const std::optional<NewsCard>& shared = std::nullopt) override;
    void openWeb(const QString& title, const QString& url) override;

    // The common step of the four; never throws.
    QCoro::Task<> open(DesktopWindowArgs args);

private:
    QCoro::Task<std::optional<int>> findLiveWindow(DesktopWindowKind kind);
    QCoro::Task<> handOver(int id, const DesktopWindowArgs& args);

    std::unique_ptr<MultiWindowPort> windows_;
};

// One per main window (over its hub); a window outside a hub logs each request.
extern const Provider<DesktopWindowService> desktopWindowServiceProvider;

} // namespace tessaro
