/*
 * Gives one window typed access to the shared preference backend: texts, JSON objects, booleans
 * and a set of named settings. init() has to finish first, since requireInit() throws until then.
 * The named getters and savers only supply a key and go through getString(), setString(),
 * getJson() or setJson(), where that check is made. Operations that call the backend directly
 * check for themselves, and those that touch several keys join their tasks with awaitAll().
 * Changes in the backend are passed on as changed().
 */
#include "core/store/credential_store.h"
#include "core/platform/window_hub.h"

#include "core/store/completion.h"
#include "core/store/state_error.h"
#include "core/store/stored_json.h"
#include "core/util/json_value.h"
#include "core/util/owner_guard.h"

#include <vector>

namespace tessaro {
namespace {

const QString kAuthToken = QStringLiteral("authToken");
const QString kUserInfo = QStringLiteral("userInfo");
const QString kClientId = QStringLiteral("client_id");
const QString kCid = QStringLiteral("cid");
const QString kLanguage = QStringLiteral("language");
const QString kAppSetting = QStringLiteral("appSetting");
const QString kGlobalConfig = QStringLiteral("globalConfig");
const QString kLastUserId = QStringLiteral("lastUserId");
// The conversation id follows directly, so conversation 42 has the key "chat-bg-info42".
// clearChatBackgrounds() removes whatever starts with this text, so no other setting may have such
// a key.
const QString kChatBackgroundPrefix = QStringLiteral("chat-bg-info");

// The stored flag counts as on only for true, the number 1 and the text "1".
bool isFilterOn(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() == 1.0;
    if (value.isString())
        return value.toString() == u"1";
    return false;
}

} // namespace

CredentialStore::CredentialStore(PreferenceBackend& backend, QObject* parent)
    : QObject(parent), backend_(backend)
{
    // Signal to signal: each facade on this backend repeats the change, the one that wrote it
    // included.
    connect(&backend_, &PreferenceBackend::valueChanged, this, &CredentialStore::changed);
}

QString CredentialStore::notInitializedMessage()
{
    return QStringLiteral(
        "CredentialStore 尚未初始化：请在 main() 中先 await CredentialStore.init()");
}

QCoro::Task<> CredentialStore::init()
{
    OwnerGuard guard(this);
    co_await guard(backend_.open());
    // Reached only when the open succeeded; after a failure the exception leaves init() and the
    // facade stays unusable.
    initialized_ = true;
}

void CredentialStore::requireInit() const
{
    if (!initialized_)
        throw StateError(notInitializedMessage());
}

std::optional<QString> CredentialStore::getString(const QString& key) const
{
    requireInit();
    return backend_.string(key);
}

QCoro::Task<> CredentialStore::setString(const QString& key, const std::optional<QString>& value)
{
    // This is not a coroutine, so the StateError comes out of the call itself and not out of the
    // returned task.
    requireInit();
    // No value removes the key, while an empty text is passed on as a value like any other.
    if (!value)
        return backend_.remove(key);
    return backend_.setString(key, *value);
}

std::optional<QJsonObject> CredentialStore::getJson(const QString& key) const
{
    // getString() makes the init check, so a call that comes too early throws here as well and
    // does not look like a missing object.
    return decodeStoredObject(getString(key));
}

QCoro::Task<> CredentialStore::setJson(const QString& key, const std::optional<QJsonObject>& value)
{
    if (!value)
        return setString(key, std::nullopt);
    return setString(key, encodeStoredJson(*value));
}

bool CredentialStore::getBool(const QString& key) const
{
    requireInit();
    // A key that was never set reads as false, so callers cannot tell it from a stored false.
    return backend_.boolean(key).value_or(false);
}

QCoro::Task<> CredentialStore::setBool(const QString& key, bool value)
{
    requireInit();
    return backend_.setBool(key, value);
}

std::optional<QString> CredentialStore::authToken() const
{
    return getString(kAuthToken);
}

std::optional<QString> CredentialStore::clientId() const
{
    return getString(kClientId);
}

std::optional<QString> CredentialStore::cid() const
{
    return getString(kCid);
}

std::optional<QString> CredentialStore::language() const
{
    return getString(kLanguage);
}

std::optional<QJsonObject> CredentialStore::userInfo() const
{
    return getJson(kUserInfo);
}

std::optional<QJsonObject> CredentialStore::appSetting() const
{
    return getJson(kAppSetting);
}

std::optional<QJsonObject> CredentialStore::globalConfig() const
{
    return getJson(kGlobalConfig);
}

QString CredentialStore::lastUserId() const
{
    return getString(kLastUserId).value_or(QString());
}

// Goes by the token alone: a missing one and an empty one both mean no session, whatever user info
// or client id is still stored.
bool CredentialStore::hasSession() const
{
    const auto token = authToken();
    return token && !token->isEmpty();
}

QCoro::Task<> CredentialStore::saveAuthToken(const std::optional<QString>& token)
{
    return setString(kAuthToken, token);
}

QCoro::Task<> CredentialStore::saveClientId(const std::optional<QString>& clientId)
{
    return setString(kClientId, clientId);
}

QCoro::Task<> CredentialStore::saveLanguage(const std::optional<QString>& code)
{
    return setString(kLanguage, code);
}

QCoro::Task<> CredentialStore::saveLastUserId(const std::optional<QString>& userId)
{
    return setString(kLastUserId, userId);
}

QCoro::Task<> CredentialStore::saveUserInfo(const QJsonObject& user)
{
    return setJson(kUserInfo, user);
}

QCoro::Task<> CredentialStore::saveAppSetting(const QJsonObject& setting)
{
    return setJson(kAppSetting, setting);
}

QCoro::Task<> CredentialStore::saveGlobalConfig(const QJsonObject& config)
{
    return setJson(kGlobalConfig, config);
}

// The cid, language, app setting, global config and last user id are left in place.
QCoro::Task<> CredentialStore::clearSession()
{
    // Needed here because the removals below go straight to the backend, past the check in
    // setString().
    requireInit();
    std::vector<QCoro::Task<>> writes;
    writes.push_back(backend_.remove(kAuthToken));
    writes.push_back(backend_.remove(kUserInfo));
    writes.push_back(backend_.remove(kClientId));
    // All three removals have been asked for by now, so a task that fails does not keep the others
    // from running; awaitAll() rethrows the first failure once all are done.
    return awaitAll(std::move(writes));
}

QString CredentialStore::chatBackgroundKey(const QString& conversationId)
{
    return kChatBackgroundPrefix + conversationId;
}

ChatBackground CredentialStore::chatBackground(const QString& conversationId) const
{
    const auto stored = getJson(chatBackgroundKey(conversationId));
    if (!stored)
        return {};
    // Filled by position, so the order has to follow the members of ChatBackground. With nothing
    // stored, the default above gives no veil and no picture.
    return {isFilterOn(stored->value(u"filter")), asText(stored->value(u"image"))};
}

QCoro::Task<> CredentialStore::saveChatBackground(const QString& conversationId,
                                                  const QString& imagePath)
{
    // The whole object is replaced and the filter written as false, so choosing a picture also
    // takes off a veil that was on before.
    return setJson(
        chatBackgroundKey(conversationId),
        QJsonObject{{QStringLiteral("image"), imagePath}, {QStringLiteral("filter"), false}});
}

QCoro::Task<> CredentialStore::clearChatBackgrounds()
{
    requireInit();
    std::vector<QCoro::Task<>> writes;
    for (const QString& key : backend_.keys())
        if (key.startsWith(kChatBackgroundPrefix))
            writes.push_back(backend_.remove(key));
    // With no background stored the list is empty and the task finishes without waiting.
    return awaitAll(std::move(writes));
}

const Provider<CredentialStore> credentialStoreProvider{
    QStringLiteral("credentialStore"),
    [](WindowContainer& c) { return std::make_unique<CredentialStore>(preferencesOf(c)); }};

} // namespace tessaro
