#include "core/store/melodeck_store.h"
#include "core/platform/window_hub.h"

#include "core/store/state_error.h"
#include "core/store/stored_json.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"

namespace tessaro {
namespace {

const QString kToken = QStringLiteral("melodeck.token");
const QString kDownloads = QStringLiteral("melodeck.downloads");
const QString kCache = QStringLiteral("melodeck.cache");
const QString kSearchHistory = QStringLiteral("melodeck.searchHistory");

} // namespace

MelodeckStore::MelodeckStore(PreferenceBackend& backend, QObject* parent)
    : QObject(parent), backend_(backend)
{}

QString MelodeckStore::notInitializedMessage()
{
    return QStringLiteral("MelodeckStore 尚未初始化：请在 main() 中先 await MelodeckStore.init()");
}

QCoro::Task<> MelodeckStore::init()
{
    OwnerGuard guard(this);
    co_await guard(backend_.open());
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

QMap<qint64, MelodeckDownload> MelodeckStore::downloads() const
{
    requireInit();
    QMap<qint64, MelodeckDownload> out;
    const auto stored = decodeStoredObject(backend_.string(kDownloads));
    if (!stored)
        return out;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        bool numeric = false;
        const qint64 songId = it.key().toLongLong(&numeric);
        if (!numeric)
            continue;
        if (auto record = MelodeckDownload::fromStore(it.value()))
            out.insert(songId, *record);
    }
    return out;
}

QJsonObject MelodeckStore::cacheRoot() const
{
    const auto text = backend_.string(kCache);
    if (!text || text->isEmpty())
        return {};
    const auto decoded = decodeStoredJson(text);
    if (!decoded) {
        logEvent(logtag::melodeck, QStringLiteral("缓存坏了，当作没有"));
        return {};
    }
    return decoded->toObject();
}

std::optional<QJsonValue> MelodeckStore::cacheRead(const QString& key) const
{
    requireInit();
    const QJsonValue entry = cacheRoot().value(key);
    if (!entry.isObject())
        return std::nullopt;
    const QJsonValue value = entry.toObject().value(u"v");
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

const Provider<MelodeckStore> melodeckStoreProvider{
    QStringLiteral("melodeckStore"),
    [](WindowContainer& c) { return std::make_unique<MelodeckStore>(preferencesOf(c)); }};

} // namespace tessaro
