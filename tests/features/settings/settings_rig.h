#pragma once

#include "core/i18n/app_i18n.h"
#include "core/media/media_picker.h"
#include "core/platform/app_installer.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "domain/mine/app_update_flow.h"
#include "fake_messaging_server.h"
#include "fake_profile_state.h"
#include "fake_session_state.h"
#include "main_window_rig.h"
#include "qml_harness.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tessaro::test {

// The text of an item, or a marker when there is no item.
inline QString textOf(QQuickItem* item)
{
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

// Points the standard folders of the process into home.
inline void useTemporaryHome(const QTemporaryDir& home)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
}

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

// The real main window (MainWindowRig) signed in as "ann", with the profile
// side of the fake server, the update flow's platform, the installer and
// the picture picker replaced, and every toast of the window recorded.
struct SettingsRig : MainWindowRig {
    FakeProfileState profiles{server, session};
    FakeImagePicker* picker = nullptr;
    RecordingInstaller* installer = nullptr;
    // The file the picker hands out; none while empty.
    QString pickedFile;
    // The update flow's platform; the running one (no manifest key) when unset.
    std::optional<TargetPlatform> platform;
    QStringList toasts;

    // userInfo: the stored user's keys besides its id.
    bool start(const QJsonObject& userInfo = {{QStringLiteral("account"), QStringLiteral("ann")},
                                              {QStringLiteral("realname"), QStringLiteral("Ann")}},
               int width = 500)
    {
        storedUser = userInfo;
        windowSetup = [this](WindowContext& w) {
            WindowContainer& c = w.container();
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
        };
        if (!MainWindowRig::start(true, width))
            return false;
        main->container().read(noticeBusProvider).listen(window(), [this](const AppNotice& notice) {
            if (const auto* toast = std::get_if<ToastNotice>(&notice))
                toasts.append(toast->message);
        });
        return settleOn(QStringLiteral("/"));
    }

    [[nodiscard]] WindowContainer& container() const { return main->container(); }
    [[nodiscard]] SessionStore& sessionStore() const { return container().read(sessionStoreProvider); }
    [[nodiscard]] QString t(const QString& key) const { return container().read(appI18nProvider).t(key); }

    // The items of that name under root, through the visual tree.
    static int countItems(QQuickItem* root, const QString& name)
    {
        int found = root && root->objectName() == name ? 1 : 0;
        if (root)
            for (QQuickItem* child : root->childItems())
                found += countItems(child, name);
        return found;
    }
    // The first item of that name anywhere in the window, once it is shown.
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
        return tapItem(waitFor(name));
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
};

} // namespace tessaro::test
