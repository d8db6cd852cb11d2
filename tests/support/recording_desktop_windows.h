#pragma once

#include "core/platform/desktop_window_service.h"

#include <QStringList>

namespace tessaro::test {

// The desktop child windows a page asked for, one line each: "news:<title>",
// "melodeck:<title>", "article:<id>:<title>", "web:<url>". Opens nothing.
struct RecordingDesktopWindows final : DesktopWindowService {
    QStringList calls;
    void openNews(const QString& title) override { calls.append(QStringLiteral("news:") + title); }
    void openMelodeck(const QString& title) override
    {
        calls.append(QStringLiteral("melodeck:") + title);
    }
    void openArticle(const QString& id, const QString& title,
                     const std::optional<NewsCard>&) override
    {
        calls.append(QStringLiteral("article:") + id + u':' + title);
    }
    void openWeb(const QString&, const QString& url) override
    {
        calls.append(QStringLiteral("web:") + url);
    }
};

} // namespace tessaro::test
