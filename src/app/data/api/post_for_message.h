#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace tessaro {

class ApiClient;

// Posts the body without any notice and gives the envelope's msg, "" when
// the server sent none: for calls whose callers show the server's own text.
QCoro::Task<QString> postForMessage(ApiClient& client, QString path, QJsonObject body);

} // namespace tessaro
