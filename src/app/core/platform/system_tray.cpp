/*
 * Builds the tray icon and its two-entry menu on the first configure that finds a tray; later
 * calls only rewrite the texts. Menu choices and clicks leave as openRequested and exitRequested,
 * so acting on them is up to the connected code. Without a tray, each call tests again but only
 * the first logs.
 */
#include "core/platform/system_tray.h"

#include "core/util/log.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace tessaro {

SystemTray::SystemTray(QObject* parent) : QObject(parent) {}

SystemTray::~SystemTray() = default;

void SystemTray::configure(const QVariantMap& texts)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!noTrayLogged_)
            logEvent(u"[托盘]", QStringLiteral("这个桌面没有托盘，不放图标"));
        noTrayLogged_ = true;
        return;
    }
    if (!icon_) {
        menu_ = std::make_unique<QMenu>();
        QAction* open = menu_->addAction(QString());
        QAction* exit = menu_->addAction(QString());
        connect(open, &QAction::triggered, this, &SystemTray::openRequested);
        connect(exit, &QAction::triggered, this, &SystemTray::exitRequested);
        icon_ = std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/assets/images/logo.png")));
        // The icon does not take ownership of the menu. menu_ is declared before icon_, so the
        // icon is destroyed first.
        icon_->setContextMenu(menu_.get());
        connect(icon_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        emit openRequested();
                });
        icon_->show();
    }
    // Entries are found by position, so this relies on the order of the addAction calls: 0 is
    // open, 1 is exit. A missing key gives an empty text.
    const QList<QAction*> actions = menu_->actions();
    actions.at(0)->setText(texts.value(QStringLiteral("open")).toString());
    actions.at(1)->setText(texts.value(QStringLiteral("exit")).toString());
    icon_->setToolTip(texts.value(QStringLiteral("balloon")).toString());
}

} // namespace tessaro
