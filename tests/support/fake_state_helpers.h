#pragma once

#include "fake_messaging_server.h"
#include "fake_reply.h"
#include "fake_session_state.h"
#include "recorded_request.h"

#include <QJsonObject>
#include <QString>

namespace tessaro::test {

// The JSON object a request carried (empty for anything else) and the
// refusal a fake answers a bad request with: every fake state reads its
// requests and refuses them the same way.
inline QJsonObject bodyOf(const RecordedRequest& request)
{
    return request.json.isObject() ? request.json.toObject() : QJsonObject{};
}

inline FakeReply refused(const QString& message)
{
    return FakeReply::envelope(FakeSessionState::refusedCode, message);
}

// A text the client shows as it comes (a refusal, a call record), written as
// the service writes it: in Chinese when the request being answered asks for
// Chinese, in English otherwise (and outside any request).
inline QString shown(const QString& chinese, const QString& english)
{
    const RecordedRequest* request = FakeMessagingServer::answering();
    return request && request->asksForChinese() ? chinese : english;
}

inline FakeReply refused(const QString& chinese, const QString& english)
{
    return refused(shown(chinese, english));
}

} // namespace tessaro::test
