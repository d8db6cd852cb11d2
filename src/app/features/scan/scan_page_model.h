#pragma once

#include "domain/group/scan_target.h"
#include "features/conversations/screen_basics.h"
#include "features/scan/barcode_scanner.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class WindowContainer;

// The page a verdict of the server leads to, with its id encoded: the group
// join page, a user's page or the sign-in confirmation; none for anything
// else or an empty value.
[[nodiscard]] std::optional<QString> scanRouteOf(const ScanVerdict& verdict);

// What the scan page reads from its window. Tests fill in their own.
struct ScanServices {
    ScreenBasics basics;
    bool desktopFeatures = true;
    // The server's scheme, "://" and host: codes under it are the server's.
    QString serverBase;
    // Makes the camera; nothing makes none (the page still reads pictures).
    std::function<std::unique_ptr<ScanCamera>()> makeCamera;
    // Asks the server about one of its codes.
    std::function<QCoro::Task<ScanVerdict>(ScanInternalTarget)> verify;
    // Opens a web link through the link opener (not awaited).
    std::function<void(const QString&)> openLink;
    // Opens a page over the scan page; ends when that page is closed.
    std::function<QCoro::Task<>(QString location, QVariant extra)> openAndWait;
    // The local path of one picked picture; none when the user chose none.
    std::function<QCoro::Task<std::optional<QString>>()> pickPicture;
    // The codes in a picture file; fails for a file that is no picture.
    std::function<QStringList(const QString&)> analyzePicture = analyzeQrPicture;
    // Shows the scanned text; true when the user chose to copy it.
    std::function<QCoro::Task<bool>(QString text)> askCopy;
    std::function<void(const QString&)> copy;
    std::function<void()> openSettings;

    [[nodiscard]] static ScanServices from(WindowContainer& container);
};

// The view model of the scan page: the camera (only with desktop features
// off) started with the page, each code it or a picked picture gives handled
// once at a time with the camera stopped, by what the code is: a web link is
// opened, plain text shown for copying, the server's own code verified and
// the page it names opened (the camera waits until that page closes).
class ScanPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickItem* view MEMBER view_)
    Q_PROPERTY(QQmlComponent* textContent MEMBER textContent_)
    Q_PROPERTY(bool desktopFeatures READ desktopFeatures NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool cameraRunning READ cameraRunning NOTIFY changed)
    Q_PROPERTY(bool cameraFailed READ cameraFailed NOTIFY changed)
    Q_PROPERTY(bool permissionDenied READ permissionDenied NOTIFY changed)
    Q_PROPERTY(bool hasTorch READ hasTorch NOTIFY changed)
    Q_PROPERTY(bool torchOn READ torchOn NOTIFY changed)
    Q_PROPERTY(QString shownText READ shownText NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit ScanPageModel(QObject* parent = nullptr);
    ~ScanPageModel() override;

    void setServices(ScanServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] bool desktopFeatures() const { return services_.desktopFeatures; }
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] BarcodeScanner* scanner() const { return scanner_.get(); }
    [[nodiscard]] bool cameraRunning() const { return scanner_ && scanner_->running(); }
    // The error view instead of the camera picture.
    [[nodiscard]] bool cameraFailed() const;
    [[nodiscard]] bool permissionDenied() const { return scanner_ && scanner_->permissionDenied(); }
    [[nodiscard]] bool hasTorch() const { return scanner_ && scanner_->hasTorch(); }
    [[nodiscard]] bool torchOn() const { return scanner_ && scanner_->torchOn(); }
    // The text the copy dialog shows.
    [[nodiscard]] QString shownText() const { return shownText_; }
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const { return t(key); }
    Q_INVOKABLE void firstFrameShown();
    Q_INVOKABLE void toggleTorch();
    Q_INVOKABLE void pickFromAlbum();
    Q_INVOKABLE void openSettings();

    QCoro::Task<> startCamera();
    QCoro::Task<> album();
    QCoro::Task<> handle(QString text);

signals:
    void changed();
    void previewChanged();

private:
    [[nodiscard]] QString t(const QString& key) const { return services_.basics.text(key); }
    void toast(const QString& text) const;
    void logCameraError();
    QCoro::Task<> stopCamera();
    QCoro::Task<> restartQuietly();
    QCoro::Task<> showText(QString text);
    QCoro::Task<> verify(ScanInternalTarget target);

    ScanServices services_;
    std::unique_ptr<BarcodeScanner> scanner_;
    QPointer<QQuickItem> view_;
    QPointer<QQmlComponent> textContent_;
    bool busy_ = false;
    bool started_ = false;
    QString lastLoggedError_;
    QString shownText_;
    int revision_ = 0;
};

} // namespace tessaro
