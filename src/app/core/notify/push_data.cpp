/*
 * Flattens a received push map into texts and reads the call id from it; a missing id and a blank
 * one both come out empty.
 */
#include "core/notify/push_data.h"

#include "core/util/json_value.h"

namespace tessaro {

PushData pushDataOf(const QVariantMap& data)
{
    PushData texts;
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        texts.insert(it.key(), asText(it.value()));
    return texts;
}

QString pushCallIdOf(const PushData& push)
{
    return push.value(QStringLiteral("call_id")).trimmed();
}

} // namespace tessaro
