#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQmlIntegration>

namespace tessaro {

class WindowContainer;

// The web-view, link confirmation and link blocked pages' one model: the
// address of the route and what its buttons do. Finds its window on
// completion; tests hand it a container with setContainer.
class LinkPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed)
    // The address's host ("" when it does not parse).
    Q_PROPERTY(QString host READ host NOTIFY changed)
    // The web-view page's load, in percent, and the description of a failed load.
    Q_PROPERTY(int progress READ progress NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // While 0 < progress < 100 and nothing failed.
    Q_PROPERTY(bool showProgress READ showProgress NOTIFY changed)
public:
    explicit LinkPageModel(QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;
    void setContainer(WindowContainer& container) { container_ = &container; }

    [[nodiscard]] QString url() const { return url_; }
    void setUrl(const QString& url);
    [[nodiscard]] QString host() const;
    [[nodiscard]] int progress() const { return progress_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] bool showProgress() const
    {
        return error_.isEmpty() && progress_ > 0 && progress_ < 100;
    }

    // The web-view page after its first frame: outside the web window, the
    // address goes to the web window when there is one, and the page closes.
    Q_INVOKABLE void pageShown();
    Q_INVOKABLE void reportProgress(int percent);
    Q_INVOKABLE void reportError(const QString& description);
    // Clears the failure; the view then builds its web view again.
    Q_INVOKABLE void retry();

    // The confirmation page's continue: the web window, else the web-view
    // page in place of this one.
    Q_INVOKABLE void continueToLink();
    // Cancel and back: closes the page.
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    bool handToWebWindow();

    WindowContainer* container_ = nullptr;
    QString url_;
    int progress_ = 0;
    QString error_;
};

} // namespace tessaro
