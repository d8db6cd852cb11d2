/*
 * Feeds the QML emoji panel from three sources: the recent list, a sticker list fetched on demand
 * and the fixed catalog. The getters keep no cache; they build their answer from the services, the
 * current tab and the sticker list, so a change to one of these has to end in changed() for QML to
 * read again. Services arrive through setServices() or, failing that, from the window when the
 * component completes. Choices travel the other way, to the input model and the recent list.
 */
#include "features/chat_input/emoji_panel_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/store/recent_emoji_notifier.h"
#include "core/util/emoji_text.h"
#include "core/util/spawn.h"
#include "data/repo/custom_emoji_list.h"
#include "features/chat_input/chat_input_model.h"
#include "features/chat_input/emoji_catalog.h"

#include <QQmlEngine>
#include <QVariantMap>
#include <algorithm>

namespace tessaro {

EmojiPanelServices EmojiPanelServices::from(WindowContainer& c)
{
    EmojiPanelServices s;
    s.recent = &c.read(recentEmojiProvider);
    // Only the lookup is stored, so the sticker provider is not read until the sticker tab needs
    // it. The container is captured by reference and must outlive this function object.
    s.stickers = [&c] { return &c.read(customEmojiProvider); };
    s.router = &c.read(appRouterProvider);
    s.i18n = &c.read(appI18nProvider);
    return s;
}

EmojiPanelModel::EmojiPanelModel(QObject* parent) : QObject(parent) {}

void EmojiPanelModel::setServices(EmojiPanelServices services)
{
    services_ = std::move(services);
    if (services_.recent)
        connect(services_.recent, &StoredTextList::itemsChanged, this, [this] {
            ++revision_;
            emit changed();
        });
    ++revision_;
    emit changed();
    // The sticker tab may have been selected before the services came; setTab() could fetch
    // nothing then, so the attempt is repeated here.
    watchStickers();
}

void EmojiPanelModel::componentComplete()
{
    // A non-null i18n is the mark that services were already given; a set without it is replaced
    // by the window's.
    if (services_.i18n)
        return;
    if (auto* context = WindowContext::of(qmlEngine(this)))
        setServices(EmojiPanelServices::from(context->container()));
}

void EmojiPanelModel::setInput(ChatInputModel* input)
{
    if (input_ == input)
        return;
    input_ = input;
    // revision_ stays as it is, because no tab, cell or sticker depends on the field.
    emit changed();
}

void EmojiPanelModel::setTab(int tab)
{
    const int categories = int(emojiCategories().size());
    // With ten categories -2 to 9 pass, while -3 and 10 are ignored. The upper bound is what lets
    // cells() index the catalog unchecked.
    if (tab == tab_ || tab < StickerTab || tab >= categories)
        return;
    tab_ = tab;
    ++revision_;
    emit changed();
    watchStickers();
}

void EmojiPanelModel::watchStickers()
{
    // The sticker list is asked of the server the first time it is shown.
    if (tab_ != StickerTab || stickerList_ || !services_.stickers)
        return;
    stickerList_ = services_.stickers();
    if (stickerList_)
        connect(stickerList_, &CustomEmojiList::changed, this, [this] {
            ++revision_;
            emit changed();
        });
}

QVariantList EmojiPanelModel::tabs() const
{
    QVariantList list{
        QVariantMap{{QStringLiteral("value"), RecentTab},
                    {QStringLiteral("icon"), QString()},
                    {QStringLiteral("label"), tr(QStringLiteral("chat.emojiRecent"))}},
        QVariantMap{{QStringLiteral("value"), StickerTab},
                    {QStringLiteral("icon"), QString()},
                    {QStringLiteral("label"), tr(QStringLiteral("common.diyEmoji"))}},
    };
    const QList<EmojiCategory>& categories = emojiCategories();
    // The value is the catalog index, not the position in this list: the first category has value
    // 0 but stands third.
    for (qsizetype i = 0; i < categories.size(); ++i)
        list.append(QVariantMap{{QStringLiteral("value"), int(i)},
                                {QStringLiteral("icon"), categories.at(i).icon},
                                {QStringLiteral("label"), tr(categories.at(i).labelKey)}});
    return list;
}

QStringList EmojiPanelModel::cells() const
{
    if (tab_ == RecentTab)
        return services_.recent ? services_.recent->items() : QStringList{};
    // The sticker tab has no text cells, and its -2 must not reach at() below.
    if (tab_ < 0)
        return {};
    QStringList texts;
    for (const QString& code : emojiCategories().at(tab_).codes)
        texts.append(emojiCharOf(code).value_or(QString()));
    return texts;
}

int EmojiPanelModel::stickerState() const
{
    // No list yet also counts as loading, which covers the time before the sticker tab is first
    // shown.
    if (!stickerList_ || stickerList_->loading())
        return Loading;
    return stickerList_->error().isEmpty() ? Loaded : Failed;
}

QStringList EmojiPanelModel::stickers() const
{
    QStringList list;
    if (stickerList_)
        for (const CustomEmoji& sticker : stickerList_->items())
            list.append(sticker.src);
    return list;
}

QString EmojiPanelModel::tr(const QString& key) const
{
    return services_.i18n && services_.i18n->isLoaded() ? services_.i18n->t(key) : key;
}

double EmojiPanelModel::panelHeight(double windowHeight, double rpx)
{
    // With rpx 0.5, a window 600 high gives min(280, 240) = 240, and one 800 high gives min(280,
    // 320) = 280.
    return std::min(560 * rpx, windowHeight * 0.4);
}

void EmojiPanelModel::chooseEmoji(const QString& text)
{
    // cells() holds "" for a code without characters; choosing such a cell must not enter the
    // recent list.
    if (text.isEmpty())
        return;
    if (input_)
        input_->insertText(text);
    // Recorded even when the field had no room for it.
    if (services_.recent)
        spawn(services_.recent->use(text), QStringLiteral("chat.emoji.recent"));
}

void EmojiPanelModel::chooseSticker(int index)
{
    // The index comes from QML and the list can change after it was drawn, so it is checked
    // against the current items.
    if (!stickerList_ || !input_ || index < 0 || index >= stickerList_->items().size())
        return;
    spawn(input_->sendSticker(stickerList_->items().at(index)), QStringLiteral("chat.sticker"));
}

void EmojiPanelModel::manageStickers()
{
    if (services_.router)
        services_.router->push(QStringLiteral("/message/emoji"));
}

} // namespace tessaro
