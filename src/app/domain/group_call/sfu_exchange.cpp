/*
 * Finishes one SDP exchange by acting on the first non-empty description in the SFU's reply.
 */
#include "domain/group_call/sfu_exchange.h"

#include "data/api/sfu_api.h"
#include "domain/group_call/sfu_peer_connection.h"

namespace tessaro {

QCoro::Task<SfuExchangeStep> completeSfuExchange(SfuPeerConnection& connection, SfuApi& api,
                                                 QString sessionId, SfuExchangeResult result)
{
    // An empty answer counts as none, so an offer beside it is still handled.
    if (result.answer && !result.answer->isEmpty()) {
        co_await connection.applyAnswer(*result.answer);
        co_return SfuExchangeStep::answerApplied;
    }
    if (result.offer && !result.offer->isEmpty()) {
        const QString answer = co_await connection.answerSfuOffer(*result.offer);
        // Reached only once the local answer exists; if making it throws, nothing is posted.
        co_await api.renegotiate(sessionId, answer);
        co_return SfuExchangeStep::offerAnswered;
    }
    co_return SfuExchangeStep::nothing;
}

} // namespace tessaro
