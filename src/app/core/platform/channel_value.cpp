/*
 * Rebuilds a variant recursively from the few types that may cross between windows. Containers are
 * copied item by item, and JSON is first turned into plain variants and then sent through the same
 * function, so the type check reaches every depth.
 */
#include "core/platform/channel_value.h"

#include "core/platform/window_channel_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariantHash>

namespace tessaro {

QVariant copyChannelValue(const QVariant& value)
{
    switch (value.typeId()) {
    // An invalid variant passes as it is, which lets a call made without an argument through.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
        // Plain values: Qt copies them (texts are shared copy-on-write, which
        // no window can observe).
        return value;
    // Becomes a QVariantList, so the receiver meets one list type whichever one the sender used.
    case QMetaType::QStringList: {
        QVariantList out;
        for (const QString& text : value.toStringList())
            out.append(text);
        return out;
    }
    case QMetaType::QVariantList: {
        QVariantList out;
        const QVariantList in = value.toList();
        out.reserve(in.size());
        for (const QVariant& item : in)
            out.append(copyChannelValue(item));
        return out;
    }
    case QMetaType::QVariantMap: {
        QVariantMap out;
        const QVariantMap in = value.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            out.insert(it.key(), copyChannelValue(it.value()));
        return out;
    }
    // Leaves as a QVariantMap: a receiver that tests for that type would not recognise a hash.
    case QMetaType::QVariantHash: {
        QVariantMap out;
        const QVariantHash in = value.toHash();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            out.insert(it.key(), copyChannelValue(it.value()));
        return out;
    }
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        // Undefined is folded into null here; toVariant would turn it into an invalid variant
        // instead.
        if (json.isNull() || json.isUndefined())
            return QVariant::fromValue(nullptr);
        return copyChannelValue(json.toVariant());
    }
    case QMetaType::QJsonObject:
        return copyChannelValue(value.toJsonObject().toVariantMap());
    case QMetaType::QJsonArray:
        return copyChannelValue(value.toJsonArray().toVariantList());
    default:
        break;
    }
    // Thrown from inside the recursion, it discards the containers built so far: a list with one
    // bad item gives no partial copy.
    throw WindowChannelError(WindowChannelError::Code::InvalidValue,
                             QStringLiteral("这个值不能跨窗口传：") +
                                 QString::fromLatin1(value.metaType().name()));
}

} // namespace tessaro
