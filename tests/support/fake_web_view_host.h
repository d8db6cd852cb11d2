#pragma once

#include "core/platform/web_view_host.h"

#include <QList>
#include <QQuickItem>
#include <QString>

namespace tessaro::test {

// Web views that load nothing: each build is recorded with its callbacks, so
// a test can report progress or a failed load as the view would.
class FakeWebViewHost final : public WebViewHost {
public:
    struct Built {
        QString address;
        ProgressCallback onProgress;
        ErrorCallback onError;
    };
    QList<Built> built;

    QQuickItem* build(const QString& address, ProgressCallback onProgress, ErrorCallback onError,
                      QQuickItem* parent) override
    {
        if (!parent)
            return nullptr;
        auto* view = new QQuickItem(parent);
        view->setObjectName(QStringLiteral("fakeWebView"));
        view->setProperty("address", address);
        view->setSize(parent->size());
        built.append({address, std::move(onProgress), std::move(onError)});
        return view;
    }
};

} // namespace tessaro::test
