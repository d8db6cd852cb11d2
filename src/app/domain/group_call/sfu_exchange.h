#pragma once

#include "data/api/sfu_replies.h"

#include <QCoroTask>
#include <QString>

namespace tessaro {

class SfuApi;
class SfuPeerConnection;

// What completing an exchange did.
enum class SfuExchangeStep {
    // The reply held neither an answer nor an offer.
    nothing,
    // The SFU answered the offer; it is the remote description now.
    answerApplied,
    // The SFU made an offer of its own; it was answered and the answer
    // posted with renegotiate.
    offerAnswered,
};

// Completes a publish or close exchange on one side: the SFU's answer is set
// on the connection (an answer wins when the reply holds both), or the SFU's
// offer is answered and the answer returned with renegotiate for the side's
// session. The caller keeps the connection alive until this ends and runs it
// inside the side's queue; failures pass through.
QCoro::Task<SfuExchangeStep> completeSfuExchange(SfuPeerConnection& connection, SfuApi& api,
                                                 QString sessionId, SfuExchangeResult result);

} // namespace tessaro
