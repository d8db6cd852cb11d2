#pragma once

#include "domain/call/call_route_info.h"
#include "features/mine/mine_screen_model.h"

#include <QCoroTask>
#include <QColor>
#include <QPointer>
#include <QQmlComponent>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tessaro {

// The route sheet's content for one CallRouteInfo, fixed when the sheet
// opens: every text it shows, and the copy of the server list.
class CallRouteSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the call route row")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QColor hintColor READ hintColor CONSTANT)
    Q_PROPERTY(QString publicTitle READ publicTitle CONSTANT)
    Q_PROPERTY(QStringList publicLines READ publicLines CONSTANT)
    Q_PROPERTY(QString siteTitle READ siteTitle CONSTANT)
    Q_PROPERTY(QString fallbackNote READ fallbackNote CONSTANT)
    Q_PROPERTY(QStringList siteLines READ siteLines CONSTANT)
    Q_PROPERTY(QString authNote READ authNote CONSTANT)
    Q_PROPERTY(QStringList warnings READ warnings CONSTANT)
    Q_PROPERTY(QString copyLabel READ copyLabel CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)

public:
    using Tr = std::function<QString(const QString& key, const QString& url)>;

    CallRouteSheetModel(CallRouteInfo info, const Tr& tr, std::function<void(const QString&)> toast,
                        QObject* parent = nullptr);

    [[nodiscard]] const CallRouteInfo& info() const { return info_; }
    [[nodiscard]] QString title() const { return title_; }
    [[nodiscard]] QString hint() const { return hint_; }
    [[nodiscard]] QColor hintColor() const;
    [[nodiscard]] QString publicTitle() const { return publicTitle_; }
    [[nodiscard]] QStringList publicLines() const { return info_.builtIn; }
    [[nodiscard]] QString siteTitle() const { return siteTitle_; }
    [[nodiscard]] QString fallbackNote() const { return fallbackNote_; }
    [[nodiscard]] QStringList siteLines() const { return info_.site; }
    [[nodiscard]] QString authNote() const { return authNote_; }
    [[nodiscard]] QStringList warnings() const { return warnings_; }
    [[nodiscard]] QString copyLabel() const { return copyLabel_; }
    [[nodiscard]] QString closeLabel() const { return closeLabel_; }

    // The server list to the clipboard, then the copied toast.
    Q_INVOKABLE void copy();

private:
    CallRouteInfo info_;
    std::function<void(const QString&)> toast_;
    QString title_, hint_, publicTitle_, siteTitle_, fallbackNote_, authNote_, copyLabel_,
        closeLabel_, copiedText_;
    QStringList warnings_;
};

// The call settings' route row: which route calls can take with the site's
// current configuration, redrawn only when that changes; a tap opens the
// route sheet for the value shown.
class CallRouteRowModel : public MineScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasTurn READ hasTurn NOTIFY routeChanged)
    Q_PROPERTY(QString valueKey READ valueKey NOTIFY routeChanged)
    Q_PROPERTY(QColor valueColor READ valueColor NOTIFY routeChanged)
    // The open sheet's content (null while none is open).
    Q_PROPERTY(tessaro::CallRouteSheetModel* sheet READ sheet NOTIFY sheetChanged)

public:
    explicit CallRouteRowModel(QObject* parent = nullptr);

    [[nodiscard]] const CallRouteInfo& route() const { return route_; }
    [[nodiscard]] bool hasTurn() const { return route_.hasTurn(); }
    [[nodiscard]] QString valueKey() const;
    [[nodiscard]] QColor valueColor() const;
    [[nodiscard]] CallRouteSheetModel* sheet() const { return sheet_; }

    // Opens the route sheet (its content component from QML) for the value
    // the row shows.
    Q_INVOKABLE void openSheet(QQmlComponent* content);

signals:
    void routeChanged();
    void sheetChanged();

protected:
    void attached() override;

private:
    void derive();
    QCoro::Task<> showSheet(QPointer<QQmlComponent> content);

    CallRouteInfo route_;
    bool derived_ = false;
    QPointer<CallRouteSheetModel> sheet_;
};

} // namespace tessaro
