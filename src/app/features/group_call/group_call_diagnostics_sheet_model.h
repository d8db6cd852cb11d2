#pragma once

#include "core/i18n/translate.h"
#include "core/ui/overlay_presenter.h"
#include "domain/group_call/sfu_room_diagnostics.h"
#include "features/group_call/group_call_diagnostics_rows.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tessaro {

class GroupCallSessionHost;
class SfuRoom;

// What the sheet reaches of its window; tests give their own.
struct GroupCallDiagnosticsServices {
    Translate translate;
    std::function<void(const QString& text)> setClipboard;
    std::function<void(const QString& text)> toast;
};

// The group-call diagnostics sheet: the running call's room as a fresh
// snapshot on every new entry of its trace, and its summary for the
// clipboard. Without a running call it shows the empty room.
class GroupCallDiagnosticsSheetModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString roomTitle READ roomTitle NOTIFY changed)
    Q_PROPERTY(QStringList roomLines READ roomLines NOTIFY changed)
    Q_PROPERTY(QString subscriptionsTitle READ subscriptionsTitle NOTIFY changed)
    Q_PROPERTY(QStringList subscriptions READ subscriptions NOTIFY changed)
    Q_PROPERTY(QString countersTitle READ countersTitle NOTIFY changed)
    Q_PROPERTY(QString counters READ counters NOTIFY changed)
    Q_PROPERTY(QString timelineTitle READ timelineTitle NOTIFY changed)
    // {text, failure} per line.
    Q_PROPERTY(QVariantList timeline READ timeline NOTIFY changed)
    Q_PROPERTY(tessaro::OverlayPresenter* overlays READ overlays CONSTANT)

public:
    explicit GroupCallDiagnosticsSheetModel(QObject* parent = nullptr);
    ~GroupCallDiagnosticsSheetModel() override;

    // Follows the room (none: the empty sheet); tests call it directly.
    void attach(GroupCallDiagnosticsServices services, SfuRoom* room);

    [[nodiscard]] int revision() const { return revision_; }
    [[nodiscard]] QString title() const { return rows_.title; }
    [[nodiscard]] QString roomTitle() const { return rows_.roomTitle; }
    [[nodiscard]] QStringList roomLines() const { return rows_.room; }
    [[nodiscard]] QString subscriptionsTitle() const { return rows_.subscriptionsTitle; }
    [[nodiscard]] QStringList subscriptions() const { return rows_.subscriptions; }
    [[nodiscard]] QString countersTitle() const { return rows_.countersTitle; }
    [[nodiscard]] QString counters() const { return rows_.counters; }
    [[nodiscard]] QString timelineTitle() const { return rows_.timelineTitle; }
    [[nodiscard]] QVariantList timeline() const { return rows_.timelineList(); }
    [[nodiscard]] OverlayPresenter* overlays() const { return overlays_; }
    [[nodiscard]] const GroupCallDiagnosticsRows& rows() const { return rows_; }

    Q_INVOKABLE QString tr(const QString& key) const;
    // The summary to the clipboard, then the toast.
    Q_INVOKABLE void copy();
    // Takes the running call's room again (the sheet opens).
    Q_INVOKABLE void refresh();

signals:
    void changed();

protected:
    void classBegin() override {}
    void componentComplete() override;

private:
    void follow(SfuRoom* room);
    void take();
    [[nodiscard]] Translate translate() const;

    GroupCallDiagnosticsServices services_;
    QPointer<GroupCallSessionHost> host_;
    QPointer<SfuRoom> room_;
    QMetaObject::Connection traceConnection_;
    SfuRoomDiagnostics diagnostics_;
    GroupCallDiagnosticsRows rows_;
    QPointer<OverlayPresenter> overlays_;
    int revision_ = 0;
};

} // namespace tessaro
