#pragma once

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

} // namespace tessaro::test
