#pragma once

#include "core/config/app_config.h"
#include "core/i18n/app_i18n.h"
#include "core/media/media_picker.h"
#include "core/platform/app_installer.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "domain/mine/app_update_flow.h"
#include "fake_messaging_server.h"
#include "fake_profile_state.h"
#include "fake_session_state.h"
#include "main.h"
#include "qml_harness.h"
#include "window_harness.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tessaro::test {

// Hands out the file the test chose, or nothing.
class FakeImagePicker final : public MediaPicker {
public:
    explicit FakeImagePicker(const QString& answer) : answer(answer) {}
    const QString& answer;
    int asked = 0;
    QCoro::Task<QList<PickedMedia>> pickImages(int) override
    {
        ++asked;
        QList<PickedMedia> out;
        if (!answer.isEmpty())
            out.append(PickedMedia{answer, QStringLiteral("face.jpg"), 0, MediaKind::image});
        co_return out;
    }
    QCoro::Task<std::optional<PickedMedia>> pickVideo() override { co_return std::nullopt; }
    QCoro::Task<std::optional<PickedMedia>> pickCamera() override { co_return std::nullopt; }
    QCoro::Task<QList<PickedMedia>> pickFiles() override { co_return {}; }
};

// Records the addresses handed to the system; downloads nothing.
class RecordingInstaller final : public AppInstaller {
public:
    QStringList opened;
    QCoro::Task<QString> download(QString, CancelToken, QString, Progress) override
    {
        throw std::runtime_error("no downloads in tests");
        co_return QString();
    }
    QCoro::Task<bool> installPackage(QString) override { co_return false; }
    QCoro::Task<bool> openUrl(QString address) override
    {
        opened.append(address);
        co_return true;
    }
};

// The real main window over the fake messaging server with its profile
// side, signed in as "ann" (a stored session), the update flow's platform,
// the installer and the picture picker replaced.
struct SettingsRig {
    FakeMessagingServer server;
    FakeSessionState session{server};
    FakeProfileState profiles{server, session};
    WindowHarness harness;
    FakeImagePicker* picker = nullptr;
    // The file the picker hands out; none while empty.
    QString pickedFile;
    RecordingInstaller* installer = nullptr;
    QString userId;
    WindowContext* main = nullptr;
    bool desktop = false;
    // The update flow's platform; the running one (no manifest key) when unset.
    std::optional<TargetPlatform> platform;
    QStringList toasts;

    // userInfo: the stored user's keys besides its id.
    bool start(const QJsonObject& userInfo = {{QStringLiteral("account"), QStringLiteral("ann")},
                                              {QStringLiteral("realname"), QStringLiteral("Ann")}},
               int width = 500)
    {
        if (!server.start())
            return false;
        userId = session.addUser(QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("Ann"));
        harness.secrets().values.insert(QStringLiteral("authToken"), session.issueToken(userId));
        QJsonObject user = userInfo;
        user.insert(QStringLiteral("id"), userId);
        const QJsonObject prefs{
            {QStringLiteral("language"), QStringLiteral("en")},
            {QStringLiteral("userInfo"),
             QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact))}};
        QDir().mkpath(harness.paths().config());
        QFile file(harness.paths().config() + QStringLiteral("/preferences.json"));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(prefs).toJson());
        file.close();

        const QString origin = server.origin();
        harness.setWindowSetup([this, origin](WindowContext& w) {
            WindowContainer& c = w.container();
            c.overrideValue(appConfigProvider, AppConfig::resolve(origin.toUtf8()));
            if (desktop)
                c.overrideValue(desktopFeaturesProvider, true);
            if (platform)
                c.overrideValue(targetPlatformProvider, *platform);
            c.override(mediaPickerProvider, [this](WindowContainer&) {
                auto made = std::make_unique<FakeImagePicker>(pickedFile);
                picker = made.get();
                return made;
            });
            c.override(appInstallerProvider, [this](WindowContainer&) {
                auto made = std::make_unique<RecordingInstaller>();
                installer = made.get();
                return made;
            });
        });
        if (appMain(harness.hub(), {}) != 0)
            return false;
        main = harness.hub().mainWindow();
        if (!main || !runEventsUntil([&] { return main->window() != nullptr; }, 100000))
            return false;
        main->container().read(noticeBusProvider).listen(main->window(), [this](const AppNotice& notice) {
            if (const auto* toast = std::get_if<ToastNotice>(&notice))
                toasts.append(toast->message);
        });
        window()->resize(width, 800);
        return waitForFirstFrame(window()) && settleOn(QStringLiteral("/"));
    }

    [[nodiscard]] QQuickWindow* window() const { return main->window(); }
    [[nodiscard]] WindowContainer& container() const { return main->container(); }
    [[nodiscard]] AppRouter& router() const { return container().read(appRouterProvider); }
    [[nodiscard]] SessionStore& sessionStore() const { return container().read(sessionStoreProvider); }
    [[nodiscard]] QString t(const QString& key) const { return container().read(appI18nProvider).t(key); }

    // Turns the event loop with the window's fake time running.
    bool runUntil(const std::function<bool()>& done, int turns = 200000)
    {
        return runEventsUntil(
            [&] {
                harness.scheduler().advance(10);
                return done();
            },
            turns);
    }
    bool settleOn(const QString& path)
    {
        return runUntil([&] { return router().currentPath() == path; });
    }
    // The first item of that name anywhere in the window, once it is shown.
    // The items of that name under root, through the visual tree.
    static int countItems(QQuickItem* root, const QString& name)
    {
        int found = root && root->objectName() == name ? 1 : 0;
        if (root)
            for (QQuickItem* child : root->childItems())
                found += countItems(child, name);
        return found;
    }
    QQuickItem* waitFor(const QString& name)
    {
        QQuickItem* found = nullptr;
        runEventsUntil(
            [&] {
                found = findItem(window(), name);
                return found && found->isVisible() && found->width() > 0;
            },
            20000);
        return found;
    }
    // Turns the event loop without moving the window's time.
    static bool waitQuietly(const std::function<bool()>& done)
    {
        return runEventsUntil(done, 20000);
    }
    // The model of the page item of that name.
    QObject* modelOf(const QString& pageName)
    {
        QQuickItem* page = waitFor(pageName);
        return page ? page->property("model").value<QObject*>() : nullptr;
    }
    bool click(const QString& name)
    {
        QQuickItem* item = waitFor(name);
        if (!item)
            return false;
        // Lay out first (positioners place their items when polished), then
        // scroll the lists around it until it is on screen.
        window()->grabWindow();
        for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
            const QVariant contentY = up->property("contentY");
            if (!contentY.isValid() || !up->property("contentHeight").isValid())
                continue;
            const QPointF inView = item->mapToItem(up, QPointF(0, 0));
            const qreal room = up->property("contentHeight").toReal() - up->height();
            if (inView.y() < 0 || inView.y() + item->height() > up->height())
                up->setProperty("contentY",
                                qBound<qreal>(0, contentY.toReal() + inView.y() - 20, qMax<qreal>(0, room)));
        }
        window()->grabWindow();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
        return true;
    }
    bool open(const QString& location, const QString& pageName)
    {
        router().push(location);
        return waitFor(pageName) != nullptr;
    }
    bool toasted(const QString& key)
    {
        return waitQuietly([&] { return toasts.contains(t(key)); });
    }
    void resize(int width)
    {
        window()->resize(width, 800);
        QCoreApplication::processEvents();
        window()->grabWindow();
    }
    void saveShot(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        window()->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
};

} // namespace tessaro::test
