#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace tessaro {

class ApiClient;

// Asks the messaging server about a code the user scanned. The code names
// the path to ask, so it is outside input: the request (which carries the
// session headers) only ever goes to the configured server.
class ScanApi {
public:
    explicit ScanApi(ApiClient& client) : client_(client) {}

    // Posts {"realToken": token} to the scanned path without any notice and
    // gives the reply's data. A scanned address that does not lie on the
    // server fails with UnknownApiException before anything is sent.
    QCoro::Task<QJsonObject> verify(QString path, QString token);

    // The path on the server that a scanned text names: an address only when
    // it starts with the server's base followed by "/" (its path, query
    // included, is kept); any other text without a scheme as a path, with a
    // leading "/" added when missing. None for another origin, another
    // scheme, or a "//host" path.
    [[nodiscard]] static std::optional<QString> pathOnServer(const QString& apiBase,
                                                             const QString& scanned);

private:
    ApiClient& client_;
};

} // namespace tessaro
