/*
 * Gathers what the chat information and group pages need from one window into a single struct of
 * pointers and callable functions. Repositories and stores are read from the window's container
 * once and kept as raw pointers, while the functions capture such pointers and do their work when
 * called. The dialog and sheet functions share one presenter, which the struct itself keeps alive.
 * A second helper ties a page's texts to the language of its window.
 */
#include "features/chat_info/chat_info_services.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/store/cleared_chats_store.h"
#include "core/store/session_store.h"
#include "core/ui/overlay_presenter.h"
#include "data/repo/chat_background_repository.h"
#include "data/repo/contact_list_model.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/group_admin_repository.h"
#include "data/repo/message_repository.h"
#include "core/media/media_saver.h"
#include "core/platform/desktop_window_service.h"
#include "data/repo/search_repository.h"
#include "domain/group/group_admin_provider.h"
#include "domain/melodeck/melodeck_player.h"
#include "domain/melodeck/music_card.h"

#include <QColor>

namespace tessaro {

// The struct owns the overlay presenter and nothing else it points to, so neither it nor a
// function copied out of it may be used after the container's services are gone.
ChatInfoServices ChatInfoServices::from(WindowContainer& c)
{
    ChatInfoServices s;
    s.basics = ScreenBasics::from(c);
    s.conversations = &c.read(conversationRepositoryProvider);
    s.messages = &c.read(messageRepositoryProvider);
    s.cleared = &c.read(clearedChatsStoreProvider);
    s.groups = &c.read(groupAdminRepositoryProvider);
    s.backgrounds = &c.read(chatBackgroundRepositoryProvider);
    s.router = &c.read(appRouterProvider);
    s.clock = &c.read(clockProvider);
    s.friends = &c.read(friendListProvider);
    SessionStore* session = &c.read(sessionStoreProvider);
    // Looks the user up on each call, so a sign-in or sign-out after the struct was built is seen.
    // With no user the id is empty.
    s.myUserId = [session] {
        const auto& user = session->state().user;
        return user ? user->id : QString();
    };
    s.search = &c.read(searchRepositoryProvider);
    s.saver = &c.read(mediaSaverProvider);
    s.circleAvatar = [session] { return session->state().setting.circleAvatar; };
    WindowContainer* container = &c;
    AppI18n* i18n = &c.read(appI18nProvider);
    // The player is read from the container when a song is played, not here, and the label is
    // translated then too, so it follows a language change.
    s.playMusic = [container, i18n](MusicCard card) {
        return container->read(melodeckPlayerProvider)
            .playSong(card.toSong(), std::nullopt, i18n->t(QStringLiteral("melodeck.title")));
    };
    AppRouter* router = s.router;
    const bool desktop = c.read(desktopFeaturesProvider);
    s.openNews = [container, router, desktop](QQuickItem* context, NewsCard card) {
        // The width is measured at each opening, so resizing the window can change where the next
        // card goes; the desktop flag stays as read above.
        if (desktopWideLayout(desktop, realWindowWidth(context, 0))) {
            container->read(desktopWindowServiceProvider).openArticle(card.id, card.title, card);
            return;
        }
        // The id is percent-encoded so that its characters can't break the query: "a&b" is sent as
        // "a%26b". The card travels along as the route's extra value.
        router->push(QStringLiteral("/news/detail?id=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(card.id)),
                     QVariant::fromValue(card));
    };
    s.openVideo = [router](QString link, QString name) {
        router->pushPage(QStringLiteral("VideoPreviewPage"),
                         {{QStringLiteral("url"), link}, {QStringLiteral("name"), name}});
    };
    GroupAdminRepository* groups = s.groups;
    s.members = [groups](QString groupId) { return groups->members(std::move(groupId)); };

    auto presenter = std::make_shared<OverlayPresenter>(c.read(appI18nProvider),
                                                        c.read(schedulerProvider));
    presenter->setDesktopFeatures(c.read(desktopFeaturesProvider));
    // The functions below capture only the raw pointer, so this shared pointer must be copied
    // along with them; without it the presenter would die at the end of this function.
    s.keep = presenter;
    OverlayPresenter* overlay = presenter.get();
    s.confirm = [overlay](QQuickItem* context, QString message) {
        ConfirmOptions options;
        options.danger = true;
        return overlay->showVelicConfirm(context, std::move(message), options);
    };
    s.groupConfirm = [overlay](QQuickItem* context, QString message) {
        return overlay->showVelicConfirm(context, std::move(message));
    };
    s.prompt = [overlay](QQuickItem* context, QString initial, QString message) {
        return overlay->showTextPrompt(context, std::move(initial), std::move(message));
    };
    s.successCheck = [overlay](QQuickItem* context, QString message) {
        return overlay->showSuccessCheck(context, std::move(message));
    };
    s.sheet = [overlay](QQuickItem* context, QQmlComponent* content) {
        SheetOptions options;
        options.isScrollControlled = true;
        return overlay->showAppSheet(context, content, QColor(Qt::white), options);
    };
    return s;
}

// A null i18n leaves only the immediate call. Each call adds another connection, so calling it
// twice for one owner runs bump twice per change.
void followTranslations(QObject* owner, AppI18n* i18n, const std::function<void()>& bump)
{
    if (i18n)
        QObject::connect(i18n, &AppI18n::revisionChanged, owner, bump);
    bump();
}

} // namespace tessaro
