#pragma once

#include "core/ui/window_screen_model.h"

#include <QString>
#include <QVariantMap>

namespace tessaro {

class AppI18n;
class AppRouter;
class MelodeckDownloadsNotifier;
class MelodeckHomeController;
class MelodeckLyricController;
class MelodeckPlayerNotifier;
class MelodeckRepository;
class NoticeBus;
class WindowContainer;
struct MelodeckSong;

// What the music screens read from their window. Only the player is
// required; the rest may be missing in a test that does not need it.
struct MelodeckScreenServices {
    MelodeckPlayerNotifier* player = nullptr;
    MelodeckHomeController* home = nullptr;
    MelodeckLyricController* lyric = nullptr;
    MelodeckDownloadsNotifier* downloads = nullptr;
    // Null when the music service cannot be used.
    MelodeckRepository* repository = nullptr;
    AppI18n* i18n = nullptr;
    AppRouter* router = nullptr;
    NoticeBus* notices = nullptr;
    WindowContainer* container = nullptr;

    [[nodiscard]] static MelodeckScreenServices from(WindowContainer& container);
};

// The common part of the music screens' view models: their services (given
// by a test, or read from the window of their QML engine once the component
// is complete), translations for QML and a change signal.
class MelodeckScreenModel : public WindowScreenModel {
    Q_OBJECT
public:
    explicit MelodeckScreenModel(QObject* parent = nullptr);

    // For tests: the services to use instead of the window's.
    void setServices(MelodeckScreenServices services);

    // Pushes a route of the window.
    Q_INVOKABLE void open(const QString& location);

protected:
    // Called once, when the services are known.
    virtual void attach() = 0;
    [[nodiscard]] bool ready() const { return services_.player != nullptr; }
    [[nodiscard]] bool bound() const override { return ready(); }
    void bindWindow(WindowContainer& container) override;
    void toast(const QString& text) const;

    MelodeckScreenServices services_;
};

// A song as the views draw it: texts and a cover that is an http(s) address
// or "" (placeholder).
[[nodiscard]] QVariantMap songView(const MelodeckSong& song);
// The address when it is http(s) with a host, else "".
[[nodiscard]] QString safeImage(const QString& address);

} // namespace tessaro
