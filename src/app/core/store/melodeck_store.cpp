/*
 * Turns the music feature's values into texts under six preference keys and back again. Reads
 * decode the backend's in-memory text anew on each call; no decoded value is kept here. Writes
 * build the whole new value and pass it to the backend, which changes memory before its call
 * returns, so a read right after a write sees the new value. Some writes hand their task to the
 * caller, while making the anonymous id and adding or removing a keyword spawn it. init() has to
 * finish before a value is touched.
 */
#include "core/store/melodeck_store.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_hub.h"

#include "core/store/state_error.h"
#include "core/store/stored_json.h"
#include "core/util/clock.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/ordered_json.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>
#include <vector>

namespace tessaro {
namespace {

const QString kAnonymousId = QStringLiteral("melodeck.anonymousId");
// Spelled exactly as in PreferenceBackend::protectedKeys(); a different name here would send the
// token to the plain file.
const QString kToken = QStringLiteral("melodeck.token");
const QString kMemberId = QStringLiteral("melodeck.memberId");
const QString kDownloads = QStringLiteral("melodeck.downloads");
const QString kCache = QStringLiteral("melodeck.cache");
const QString kSearchHistory = QStringLiteral("melodeck.searchHistory");

} // namespace

MelodeckStore::MelodeckStore(PreferenceBackend& backend, const Clock& clock, QObject* parent)
    : QObject(parent), backend_(backend), clock_(clock)
{}

QString MelodeckStore::notInitializedMessage()
{
    return QStringLiteral("MelodeckStore 尚未初始化：请在 main() 中先 await MelodeckStore.init()");
}

QCoro::Task<> MelodeckStore::init()
{
    OwnerGuard guard(this);
    co_await guard(backend_.open());
    // Reached only when open() succeeded: a failure leaves the flag false, and init() may be
    // called again.
    initialized_ = true;
}

void MelodeckStore::requireInit() const
{
    if (!initialized_)
        throw StateError(notInitializedMessage());
}

std::optional<QString> MelodeckStore::token() const
{
    requireInit();
    return backend_.string(kToken);
}

bool MelodeckStore::hasSession() const
{
    const auto stored = token();
    return stored && !stored->isEmpty();
}

MelodeckDownloadRecords MelodeckStore::downloads() const
{
    requireInit();
    MelodeckDownloadRecords out;
    const std::optional<QString> text = backend_.string(kDownloads);
    if (!text || text->isEmpty())
        return out;
    // Read in the text's order: QJsonObject would sort the ids.
    const std::optional<OrderedJsonObject> stored = readOrderedJsonObject(*text);
    if (!stored)
        return out;
    for (const auto& [key, value] : *stored) {
        bool numeric = false;
        // Keys such as "7" and "07" both parse to 7; insert() then keeps the first one's place and
        // the later one's record.
        const qint64 songId = key.toLongLong(&numeric);
        if (!numeric)
            continue;
        if (auto record = MelodeckDownload::fromStore(value))
            out.insert(songId, *record);
    }
    return out;
}

QJsonObject MelodeckStore::cacheRoot() const
{
    const auto text = backend_.string(kCache);
    // A cache that was never written is not a corrupt one, so it returns before the decode that
    // would log it.
    if (!text || text->isEmpty())
        return {};
    const auto decoded = decodeStoredJson(text);
    if (!decoded) {
        logEvent(logtag::melodeck, QStringLiteral("缓存坏了，当作没有"));
        return {};
    }
    // Valid JSON that is not an object becomes an empty object here, without a log line.
    return decoded->toObject();
}

std::optional<QJsonValue> MelodeckStore::cacheRead(const QString& key) const
{
    requireInit();
    const QJsonValue entry = cacheRoot().value(key);
    if (!entry.isObject())
        return std::nullopt;
    const QJsonValue value = entry.toObject().value(u"v");
    // A null stored by cacheWrite() therefore reads like a missing entry.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return value;
}

QStringList MelodeckStore::searchHistory() const
{
    requireInit();
    QStringList out;
    const auto decoded = decodeStoredJson(backend_.string(kSearchHistory));
    if (!decoded || !decoded->isArray())
        return out;
    for (const QJsonValue& item : decoded->toArray()) {
        const QString keyword = asText(item);
        if (!keyword.isEmpty())
            out.append(keyword);
    }
    return out;
}

QString MelodeckStore::anonymousId()
{
    requireInit();
    if (const auto stored = backend_.string(kAnonymousId); stored && !stored->isEmpty())
        return *stored;
    static constexpr char16_t hex[] = u"0123456789abcdef";
    // A clock reading of 1700000000000 gives "tessaro-18bcfe56800-" and eight random digits. The
    // backend's memory holds the id once setString returns, so a second call finds it even while
    // the write is still under way.
    QString id = QStringLiteral("tessaro-") + QString::number(clock_.nowMs(), 16) + u'-';
    for (int i = 0; i < 8; ++i)
        id += QChar(hex[QRandomGenerator::system()->bounded(16)]);
    spawn(backend_.setString(kAnonymousId, id), QStringLiteral("melodeck.anonymousId"));
    return id;
}

QCoro::Task<> MelodeckStore::saveSession(qint64 memberId, const QString& token)
{
    // This is a coroutine, so the StateError arrives through its task; saveDownloads(),
    // cacheWrite() and clearSearchHistory() are plain functions that return a task, and they throw
    // at the call.
    requireInit();
    // The member id is written with the token in the same turn, so a reader
    // never sees a new token beside an old member id.
    auto tokenWrite = backend_.setString(kToken, token);
    auto memberWrite = backend_.setString(kMemberId, QString::number(memberId));
    co_await std::move(tokenWrite);
    co_await std::move(memberWrite);
}

QCoro::Task<> MelodeckStore::saveDownloads(const MelodeckDownloadRecords& downloads)
{
    requireInit();
    // The new text replaces the stored one whole, so a song absent from the argument is dropped.
    OrderedJsonObject members;
    members.reserve(downloads.size());
    for (const auto& [songId, record] : downloads)
        members.append({QString::number(songId), record.toJson()});
    return backend_.setString(kDownloads, writeOrderedJsonObject(members));
}

QCoro::Task<> MelodeckStore::cacheWrite(const QString& key, const QJsonValue& value)
{
    requireInit();
    QJsonObject root = cacheRoot();
    root.insert(key, QJsonObject{{QStringLiteral("at"), clock_.nowMs()},
                                 {QStringLiteral("v"), value}});
    // Rewriting a known key leaves the size as it was; a new key on top of 300 makes 301 and costs
    // one entry.
    if (root.size() > kCacheCapacity) {
        // Oldest write first; an entry without a readable time is older than
        // any, and equal times keep the key order for a stable choice.
        std::vector<std::pair<qint64, QString>> byAge;
        byAge.reserve(root.size());
        for (auto it = root.begin(); it != root.end(); ++it) {
            const qint64 at = it.key() == key ? clock_.nowMs()
                                              : asInt(asMap(it.value()).value(u"at"), -1);
            // The entry just written gets the largest possible time, so it sorts last and stays
            // even if the clock was set back.
            byAge.emplace_back(it.key() == key ? std::numeric_limits<qint64>::max() : at,
                               it.key());
        }
        std::stable_sort(byAge.begin(), byAge.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // With 302 entries whose lowest times are -1, 50 and 70, the excess is 2 and the entries
        // at -1 and 50 go.
        const auto excess = qsizetype(byAge.size()) - kCacheCapacity;
        for (qsizetype i = 0; i < excess; ++i)
            root.remove(byAge[std::size_t(i)].second);
    }
    return backend_.setString(kCache, encodeStoredJson(root));
}

void MelodeckStore::addSearchHistory(const QString& keyword)
{
    requireInit();
    const QString trimmed = keyword.trimmed();
    if (trimmed.isEmpty())
        return;
    // With a, b, c stored, adding " b " gives b, a, c. With 20 other keywords stored, a new one
    // keeps the first 19 of them. The comparison is case-sensitive.
    QJsonArray list{trimmed};
    for (const QString& stored : searchHistory()) {
        if (list.size() >= kSearchHistoryCapacity)
            break;
        if (stored != trimmed)
            list.append(stored);
    }
    spawn(backend_.setString(kSearchHistory, encodeStoredJson(list)),
          QStringLiteral("melodeck.searchHistory"));
}

void MelodeckStore::removeSearchHistory(const QString& keyword)
{
    requireInit();
    // Removing the last keyword stores an empty array, while clearSearchHistory() drops the key;
    // both read as an empty history.
    QJsonArray list;
    for (const QString& stored : searchHistory()) {
        if (stored != keyword)
            list.append(stored);
    }
    spawn(backend_.setString(kSearchHistory, encodeStoredJson(list)),
          QStringLiteral("melodeck.searchHistory"));
}

QCoro::Task<> MelodeckStore::clearSearchHistory()
{
    requireInit();
    return backend_.remove(kSearchHistory);
}

// This only constructs the store; init() must still be awaited before use. The store keeps
// references, so the backend and the clock must outlive it.
const Provider<MelodeckStore> melodeckStoreProvider{
    QStringLiteral("melodeckStore"), [](WindowContainer& c) {
        return std::make_unique<MelodeckStore>(preferencesOf(c), c.read(clockProvider));
    }};

} // namespace tessaro
