/*
 * Packs a window's translation lookup and toast into two callables. They hold plain pointers to
 * the container's services, so they must not be used after those are gone.
 */
#include "features/message_media/window_texts.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/ui/notice_bus.h"

namespace tessaro {

WindowTexts windowTexts(WindowContainer& container)
{
    AppI18n* i18n = &container.read(appI18nProvider);
    NoticeBus* notices = &container.read(noticeBusProvider);
    return {[i18n](const QString& key, const TranslateParams& params) {
                return i18n->isLoaded() ? i18n->t(key, params) : key;
            },
            [notices](const QString& text) { notices->toast(text); }};
}

} // namespace tessaro
