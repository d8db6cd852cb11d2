/*
 * Builds the texts of the about pages on each read and starts two background jobs. Nothing is
 * cached here: the site name comes from the session, the features from the window's flags, the
 * help topics from a fixed key table. QML reads them again when the base class emits changed. The
 * complaint and the update check each hand a coroutine to spawn and return at once.
 */
#include "features/settings/about_page_model.h"

#include "core/config/app_info.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_container.h"
#include "core/store/session_store.h"
#include "core/ui/overlay_presenter.h"
#include "core/util/spawn.h"
#include "domain/mine/about_features.h"
#include "domain/mine/app_update_flow.h"

#include <QPointer>

namespace tessaro {

AboutPageModel::AboutPageModel(QObject* parent) : MineScreenModel(parent) {}

QString AboutPageModel::siteName() const
{
    // Without a session an empty name is passed on, and AppInfo decides what is shown.
    return AppInfo::siteName(session_ ? session_->state().config.sysInfo.name : QString());
}

QStringList AboutPageModel::features() const
{
    QStringList out;
    if (!container_)
        return out;
    for (const QString& key : aboutFeatureKeysFor(container_->read(desktopFeaturesProvider)))
        out.append(t(key));
    return out;
}

QVariantList AboutPageModel::helpTopics() const
{
    struct Topic {
        const char16_t* title;
        QList<const char16_t*> paragraphs;
    };
    // Holds translation keys only and is built once. The texts are looked up on each call, so
    // another language shows at the next read.
    static const QList<Topic> kTopics{
        {u"help.notifyTitle",
         {u"help.notifyP1", u"help.notifyP2", u"help.notifyP3", u"help.notifyP4", u"help.notifyP5",
          u"help.notifyP6"}},
        {u"help.certTitle", {u"help.certP1"}}};
    QVariantList out;
    for (const Topic& topic : kTopics) {
        QStringList paragraphs;
        for (const char16_t* key : topic.paragraphs)
            paragraphs.append(t(QString::fromUtf16(key)));
        // The map is built before it is appended, so out is still empty for the first topic, which
        // gets expanded = true; the second topic sees one entry and gets false.
        out.append(QVariantMap{{QStringLiteral("title"), t(QString::fromUtf16(topic.title))},
                               {QStringLiteral("paragraphs"), paragraphs},
                               {QStringLiteral("expanded"), out.isEmpty()}});
    }
    return out;
}

void AboutPageModel::complain()
{
    OverlayPresenter* presenter = overlay();
    if (presenter && view())
        spawn(presenter->showSuccessCheck(view(), t(QStringLiteral("chat.complaintDone"))),
              QStringLiteral("[关于] 投诉"));
}

void AboutPageModel::checkUpdate()
{
    if (!container_)
        return;
    // The update flow can outlast the page, so its callback holds weak pointers and tests both
    // before it asks for visibility.
    const QPointer<QQuickItem> page = view();
    const QPointer<AboutPageModel> self(this);
    spawn(runAppUpdate(*container_, true,
                       [self, page] { return self && page && page->isVisible(); }),
          QStringLiteral("[更新]"));
}

} // namespace tessaro
