/*
 * Sorts failures of SFU calls by what they mean for the session on the SFU. fromApiException picks
 * the kind from the exception's type and, for a BusinessException, from its code; requiresRebuild
 * then reads only that kind. The constructor renders the whole text once, so what() can hand out a
 * pointer into the object.
 */
#include "data/api/sfu_failure.h"

#include "core/net/api_exception.h"

namespace tessaro {

QString sfuFailureKindName(SfuFailureKind kind)
{
    switch (kind) {
    case SfuFailureKind::unauthorized:
        return QStringLiteral("unauthorized");
    case SfuFailureKind::sessionGone:
        return QStringLiteral("sessionGone");
    case SfuFailureKind::sessionConflict:
        return QStringLiteral("sessionConflict");
    case SfuFailureKind::rejected:
        return QStringLiteral("rejected");
    case SfuFailureKind::unknownOutcome:
        return QStringLiteral("unknownOutcome");
    }
    // Reached only by a value outside the enumerators; without a default label a compiler can
    // still warn about an unhandled one.
    return QStringLiteral("unknownOutcome");
}

SfuFailure::SfuFailure(SfuFailureKind kind, QString message, std::optional<qint64> code,
                       QString operation)
    : kind_(kind), message_(std::move(message)), code_(code), operation_(std::move(operation))
{
    // Must come after the other members are set, since toString() reads them.
    what_ = toString().toUtf8();
}

SfuFailure SfuFailure::fromApiException(const ApiException& failure, const QString& operation)
{
    if (const auto* business = dynamic_cast<const BusinessException*>(&failure)) {
        const qint64 code = business->code();
        // Any code not matched below, 4001 included, stays rejected. For example, 4002 becomes
        // sessionGone and asks for a rebuild, while 4003 becomes sessionConflict and does not. The
        // original code is kept in either case.
        SfuFailureKind kind = SfuFailureKind::rejected;
        if (code == codeSessionGone)
            kind = SfuFailureKind::sessionGone;
        else if (code == codeSessionConflict)
            kind = SfuFailureKind::sessionConflict;
        else if (code == codeUnauthorized)
            kind = SfuFailureKind::unauthorized;
        else if (code == codeUnknownOutcome)
            kind = SfuFailureKind::unknownOutcome;
        return {kind, failure.message(), code, operation};
    }
    if (dynamic_cast<const SessionExpiredException*>(&failure) ||
        dynamic_cast<const UnauthorizedException*>(&failure))
        return {SfuFailureKind::unauthorized, failure.message(), std::nullopt, operation};
    // A time-out, a lost connection, a 5xx or an unreadable reply: the SFU
    // may or may not have done what was asked.
    return {SfuFailureKind::unknownOutcome, failure.message(), std::nullopt, operation};
}

SfuFailure SfuFailure::fromCode(const QString& message, const QString& operation)
{
    return {SfuFailureKind::unknownOutcome, message, codeUnknownOutcome, operation};
}

// The other three kinds leave the session in place: the call failed, but what became of it is
// known.
bool SfuFailure::requiresRebuild() const
{
    return kind_ == SfuFailureKind::sessionGone || kind_ == SfuFailureKind::unknownOutcome;
}

QString SfuFailure::toString() const
{
    QString text = QStringLiteral("SfuFailure(") + sfuFailureKindName(kind_);
    if (code_)
        text += QStringLiteral(", code=") + QString::number(*code_);
    return text + QStringLiteral(", ") + operation_ + QStringLiteral("): ") + message_;
}

} // namespace tessaro
