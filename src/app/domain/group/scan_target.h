#pragma once

#include "data/model/group_join_info.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <variant>

namespace tessaro {

class ScanApi;

// A code that points into the messaging server: the path to ask about it
// and the token it carries.
struct ScanInternalTarget {
    // Starts with a single "/".
    QString path;
    QString token;

    bool operator==(const ScanInternalTarget&) const = default;
    // "ScanInternalTarget(" path ", token=" token ")"
    [[nodiscard]] QString toString() const;
};

// A web link, opened by the link opener.
struct ScanUrlTarget {
    QString text;

    bool operator==(const ScanUrlTarget&) const = default;
    [[nodiscard]] QString toString() const;
};

// Anything else, shown as it is.
struct ScanTextTarget {
    QString text;

    bool operator==(const ScanTextTarget&) const = default;
    [[nodiscard]] QString toString() const;
};

using ScanTarget = std::variant<ScanInternalTarget, ScanUrlTarget, ScanTextTarget>;

// What the scanned text is. serverBase: the API's scheme, "://" and host.
// A code counts as the server's own only when the text starts with the base
// followed by a single "/" and ends in a non-empty segment (the token; a
// query stays in it). A base elsewhere in the text, or followed by "//"
// (another host for any resolver), does not make a code the server's: the
// text is then a link when it starts with http:// or https:// in any case,
// else plain text.
[[nodiscard]] ScanTarget parseScanTarget(const QString& serverBase, const QString& scanned);

// The server's answer about one of its codes.
struct ScanVerdict {
    // "groupInfo", "userInfo" or "qrLogin" are understood.
    QString action;
    // The group id or user id.
    QString id;
    QString loginToken;
    // Only for "groupInfo": read from the same reply.
    std::optional<GroupJoinInfo> group;

    bool operator==(const ScanVerdict&) const = default;

    [[nodiscard]] static ScanVerdict fromJson(const QJsonObject& map);
    // "ScanVerdict(" action ", id=" id ")"
    [[nodiscard]] QString toString() const;
};

// Asks the server about one of its codes, without a notice on failure.
QCoro::Task<ScanVerdict> verifyScanTarget(ScanApi& api, ScanInternalTarget target);

} // namespace tessaro
