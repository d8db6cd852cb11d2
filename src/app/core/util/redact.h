#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <utility>

namespace tessaro {

struct RedactOptions {
    // Sign-in and account bodies carry SMS codes under "code" and "newCode"; the reply
    // envelope's "code" is a status and stays readable.
    bool maskCode = false;
};

inline constexpr QStringView redactedMark = u"***";

// Masks secrets (tokens, passwords, the Authorization header, TURN usernames
// and credentials, the speech-to-text key) wherever they appear: in maps, in
// JSON text, in query strings and in header lines. Everything else is kept.
[[nodiscard]] QJsonValue redactSecrets(const QJsonValue& value, RedactOptions options = {});
[[nodiscard]] QJsonObject redactSecrets(const QJsonObject& object, RedactOptions options = {});
[[nodiscard]] QVariantMap redactSecrets(const QVariantMap& map, RedactOptions options = {});
[[nodiscard]] QString redactSecrets(const QString& text, RedactOptions options = {});

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;
[[nodiscard]] HeaderList redactSecrets(const HeaderList& headers, RedactOptions options = {});

// Whether a map or header key names a secret under the given options.
[[nodiscard]] bool isSecretKey(QStringView key, RedactOptions options = {});

} // namespace tessaro
