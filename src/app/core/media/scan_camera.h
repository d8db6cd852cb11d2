#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tessaro {

// The camera could not start: the user refused it, or it failed.
class ScanCameraError : public std::runtime_error {
public:
    ScanCameraError(bool permissionDenied, const QString& text)
        : std::runtime_error(text.toStdString()), permissionDenied_(permissionDenied), text_(text)
    {}
    [[nodiscard]] bool permissionDenied() const { return permissionDenied_; }
    [[nodiscard]] const QString& text() const { return text_; }

private:
    bool permissionDenied_;
    QString text_;
};

// The camera the scanner looks through: pictures while it runs, and a torch
// where it has one.
class ScanCamera : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Fails with ScanCameraError.
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> stop() = 0;
    [[nodiscard]] virtual bool hasTorch() const { return false; }
    [[nodiscard]] virtual bool torchOn() const { return false; }
    virtual void setTorch(bool) {}

signals:
    void frame(const QImage& picture);
    // A failure after the start.
    void failed(const QString& text);
    void torchChanged();
};

// Makes the camera of a scan page; a camera that fails to start when the
// machine has none.
struct ScanCameraFactory {
    std::function<std::unique_ptr<ScanCamera>()> make;
};

extern const Provider<ScanCameraFactory> scanCameraFactoryProvider;

} // namespace tessaro
