#pragma once

#include "core/i18n/translate.h"
#include "core/ui/overlay_presenter.h"
#include "domain/call/call_diagnostics.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tessaro {

class CallController;
class CallControllerSlot;
class WindowContainer;

// What the diagnostics sheet reaches outside itself. Tests fill in their own.
struct CallDiagnosticsSheetServices {
    Translate translate;
    std::function<void(const QString&)> setClipboard;
    // Writes the summary into the documents folder and returns the file's
    // path; throws DumpWriteError.
    std::function<QString(const QString&)> writeDump;
    std::function<void(const QString&)> toast;
    std::function<void(const QString& message, const QString& action, std::function<void()>)>
        toastWithAction;
    std::function<void(const QString& path)> openFile;

    [[nodiscard]] static CallDiagnosticsSheetServices from(WindowContainer& container);
};

// The diagnostics sheet of the current or last one-to-one call: the lines
// of the snapshot the window's controller publishes (redrawn on every new
// one), copying its summary and exporting it as a file.
class CallDiagnosticsSheetModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool hasRecord READ hasRecord NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QColor hintColor READ hintColor NOTIFY changed)
    Q_PROPERTY(QString candidatesLine READ candidatesLine NOTIFY changed)
    Q_PROPERTY(QStringList connectionLines READ connectionLines NOTIFY changed)
    Q_PROPERTY(QStringList iceServers READ iceServers NOTIFY changed)
    Q_PROPERTY(QString signalsLine READ signalsLine NOTIFY changed)
    Q_PROPERTY(QStringList timeline READ timeline NOTIFY changed)
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)
    Q_PROPERTY(tessaro::OverlayPresenter* overlays READ overlays CONSTANT)

public:
    explicit CallDiagnosticsSheetModel(QObject* parent = nullptr);
    ~CallDiagnosticsSheetModel() override;

    // For tests: the services and the controllers to follow.
    void attach(CallDiagnosticsSheetServices services, CallControllerSlot& slot);

    [[nodiscard]] int revision() const { return revision_; }
    [[nodiscard]] const CallDiagnostics& diagnostics() const { return diagnostics_; }
    [[nodiscard]] bool hasRecord() const { return diagnostics_.startedAt.has_value(); }
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString hint() const { return diagnostics_.hint; }
    [[nodiscard]] QColor hintColor() const;
    [[nodiscard]] QString candidatesLine() const;
    [[nodiscard]] QStringList connectionLines() const;
    [[nodiscard]] QStringList iceServers() const { return diagnostics_.iceServers; }
    [[nodiscard]] QString signalsLine() const;
    [[nodiscard]] QStringList timeline() const;
    [[nodiscard]] bool exporting() const { return exporting_; }
    [[nodiscard]] OverlayPresenter* overlays() const { return overlays_; }

    Q_INVOKABLE QString tr(const QString& key) const;
    // The summary to the clipboard, then the "copied" toast.
    Q_INVOKABLE void copy();
    // The summary into a file of the documents folder, then a toast naming
    // it with an action that opens it; a failure toasts its reason.
    Q_INVOKABLE void exportSummary();

signals:
    void changed();
    void exportingChanged();

protected:
    void classBegin() override {}
    void componentComplete() override;

private:
    void follow(CallController* controller);
    void take(const CallDiagnostics& diagnostics);
    [[nodiscard]] Translate translate() const;

    CallDiagnosticsSheetServices services_;
    QPointer<CallControllerSlot> slot_;
    QPointer<CallController> controller_;
    QMetaObject::Connection connection_;
    QPointer<OverlayPresenter> overlays_;
    CallDiagnostics diagnostics_;
    int revision_ = 0;
    bool exporting_ = false;
};

} // namespace tessaro
