#pragma once

#include <QJsonValue>
#include <QString>

namespace tessaro {

// A diagnostic trace of the traffic with the messaging server: one line per
// request, reply and received frame. Off unless a developer switches it on;
// secrets in bodies are masked before a line is written.
class ProtocolLog {
public:
    [[nodiscard]] bool enabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }

    // "<method> <path> <body>"
    void httpRequest(const QString& method, const QString& path, const QJsonValue& body) const;
    // "<status> <path> <body>"
    void httpResponse(const QString& path, int status, const QJsonValue& body) const;
    // The frame's text.
    void wsIn(const QJsonValue& frame) const;

    // Null as "", text as itself, anything else as compact JSON.
    [[nodiscard]] static QString bodyText(const QJsonValue& body);

private:
    bool enabled_ = false;
};

} // namespace tessaro
