/*
 * Numbers each sticker list request and publishes its outcome through one changed signal. Calling
 * refresh takes the next number and spawns load, which writes the shared loading, error and item
 * fields only while its number is still the newest. The provider calls refresh as it makes the
 * list, so the first reader starts the first request.
 */
#include "data/repo/custom_emoji_list.h"

#include "core/net/api_exception.h"
#include "core/platform/window_container.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/emoji_repository.h"

#include <exception>
#include <optional>

namespace tessaro {

CustomEmojiList::CustomEmojiList(EmojiRepository& repository, QObject* parent)
    : QObject(parent), repository_(repository)
{}

void CustomEmojiList::refresh()
{
    const quint64 request = ++latestRequest_;
    loading_ = true;
    emit changed();
    spawn(load(request), QStringLiteral("customEmoji"));
}

QCoro::Task<> CustomEmojiList::load(quint64 request)
{
    OwnerGuard guard(this);
    std::optional<QList<CustomEmoji>> answer;
    QString failure;
    try {
        auto listing = guard(repository_.list());
        answer = co_await std::move(listing);
    } catch (const OwnerGone&) {
        // Passed on at once, since the code below the handlers uses members of an owner that has
        // ended.
        throw;
    } catch (const ApiException& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // With requests 1 and 2 running, latestRequest_ is 2, so the outcome of 1 is dropped, failure
    // included, and loading_ stays true until 2 ends.
    if (request != latestRequest_)
        co_return;
    loading_ = false;
    error_ = failure;
    if (answer)
        items_ = std::move(*answer);
    emit changed();
}

const Provider<CustomEmojiList> customEmojiProvider{
    QStringLiteral("customEmoji"), [](WindowContainer& c) {
        auto list = std::make_unique<CustomEmojiList>(c.read(emojiRepositoryProvider));
        list->refresh();
        return list;
    }};

} // namespace tessaro
