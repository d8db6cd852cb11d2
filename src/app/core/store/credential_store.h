#pragma once

#include "core/platform/provider.h"

#include "core/store/preference_backend.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

namespace tessaro {

// The background picture of one conversation and whether the veil is laid
// over it.
struct ChatBackground {
    bool filter = false;
    QString image;
    bool operator==(const ChatBackground&) const = default;
};

// One window's typed view of the process-wide preference store. After init()
// every read is answered from memory; a write is visible to the next read at
// once (in every window) and reaches the disk or the credential store in the
// background. Before init() has finished every operation throws StateError.
class CredentialStore final : public QObject {
    Q_OBJECT
public:
    explicit CredentialStore(PreferenceBackend& backend, QObject* parent = nullptr);

    [[nodiscard]] static QString notInitializedMessage();

    // Opens the shared store (once per process) and makes this facade usable.
    // A failure of the store reaches the caller.
    QCoro::Task<> init();
    [[nodiscard]] bool isInitialized() const { return initialized_; }

    [[nodiscard]] std::optional<QString> getString(const QString& key) const;
    QCoro::Task<> setString(const QString& key, const std::optional<QString>& value);
    // The stored object; none when missing, empty, not JSON or not an object.
    [[nodiscard]] std::optional<QJsonObject> getJson(const QString& key) const;
    QCoro::Task<> setJson(const QString& key, const std::optional<QJsonObject>& value);
    [[nodiscard]] bool getBool(const QString& key) const;
    QCoro::Task<> setBool(const QString& key, bool value);

    [[nodiscard]] std::optional<QString> authToken() const;
    [[nodiscard]] std::optional<QString> clientId() const;
    [[nodiscard]] std::optional<QString> cid() const;
    [[nodiscard]] std::optional<QString> language() const;
    [[nodiscard]] std::optional<QJsonObject> userInfo() const;
    [[nodiscard]] std::optional<QJsonObject> appSetting() const;
    [[nodiscard]] std::optional<QJsonObject> globalConfig() const;
    [[nodiscard]] QString lastUserId() const;
    [[nodiscard]] bool hasSession() const;

    QCoro::Task<> saveAuthToken(const std::optional<QString>& token);
    QCoro::Task<> saveClientId(const std::optional<QString>& clientId);
    // None returns the choice to the system language.
    QCoro::Task<> saveLanguage(const std::optional<QString>& code);
    QCoro::Task<> saveLastUserId(const std::optional<QString>& userId);
    QCoro::Task<> saveUserInfo(const QJsonObject& user);
    QCoro::Task<> saveAppSetting(const QJsonObject& setting);
    QCoro::Task<> saveGlobalConfig(const QJsonObject& config);

    // Removes the token, the user and the client id, in that order.
    QCoro::Task<> clearSession();

    [[nodiscard]] static QString chatBackgroundKey(const QString& conversationId);
    [[nodiscard]] ChatBackground chatBackground(const QString& conversationId) const;
    QCoro::Task<> saveChatBackground(const QString& conversationId, const QString& imagePath);
    // Removes the background of every conversation.
    QCoro::Task<> clearChatBackgrounds();

signals:
    // A key changed, written through any window's facade.
    void changed(const QString& key);

private:
    void requireInit() const;

    PreferenceBackend& backend_;
    bool initialized_ = false;
};

// The window's facade of the process's preference store (not yet open).
extern const Provider<CredentialStore> credentialStoreProvider;

} // namespace tessaro
