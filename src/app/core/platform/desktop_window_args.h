#pragma once

#include "core/model/news_card.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace tessaro {

// What a child window shows. Its name is the host of the window's descriptor
// and the suffix of its inter-window channel ("tessaro/window/web").
enum class DesktopWindowKind { Article, Melodeck, News, Web, Call };

[[nodiscard]] QString desktopWindowKindName(DesktopWindowKind kind);
[[nodiscard]] std::optional<DesktopWindowKind> desktopWindowKindFromName(QStringView name);

// The arguments of a child window, carried in its descriptor
// "tessaro://<kind>?id=…&title=…&url=…&avatar=…&video=1&caller=1&ice=<json>&card=<json>"
// (keys in this order, each only when it is not empty or false).
struct DesktopWindowArgs {
    DesktopWindowKind kind = DesktopWindowKind::Article;
    // Article id; for the call window the peer's user id.
    QString id;
    // First web page of the web window.
    QString url;
    // The peer's avatar address (call window).
    QString avatar;
    bool video = false;
    bool caller = false;
    // ICE servers of the call, each map as the call subsystem writes it.
    QList<QJsonObject> ice;
    QString title;
    // The shared card of the article window.
    std::optional<NewsCard> card;

    [[nodiscard]] QUrl toUri() const;
    [[nodiscard]] QString encode() const;
    // Nothing for an empty text, another scheme, a text that is not a URI or
    // a host that names no kind. Unreadable "ice" or "card" JSON is logged
    // (never the descriptor itself, which may carry credentials) and read as
    // no servers or no card.
    [[nodiscard]] static std::optional<DesktopWindowArgs> decode(const QString& text);

    bool operator==(const DesktopWindowArgs&) const = default;
};

// The first entry argument that decodes.
[[nodiscard]] std::optional<DesktopWindowArgs> windowArgsOf(const QStringList& args);

// The host of an address, or the empty text when it does not parse.
[[nodiscard]] QString webWindowTitleOf(const QString& address);

} // namespace tessaro
