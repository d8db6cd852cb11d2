#pragma once

#include "core/ui/app_menu_item.h"
#include "core/ui/desktop_layout.h"
#include "core/ui/velic_dialog_action.h"

#include <QColor>
#include <QCoroTask>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QStringList>
#include <QVariantMap>
#include <QtQmlIntegration>

#include <optional>

class QQmlComponent;

namespace tessaro {

class AppI18n;
class OverlaySession;
class Scheduler;

struct ConfirmOptions {
    // The text of "common.cancel" / "common.ok" when not given.
    std::optional<QString> cancelLabel;
    std::optional<QString> confirmLabel;
    // The confirm button in red instead of blue.
    bool danger = false;
};

// The bottom sheet's own look; the desktop card ignores all of it.
struct SheetOptions {
    // Up to the window's full height instead of 9/16 of it.
    bool isScrollControlled = false;
    // Radius of the top corners.
    qreal cornerRadius = 0;
    // Size limits of the sheet; a negative side means none.
    QSizeF maxSize{-1, -1};
};

// How a context menu draws its entries.
struct MenuLook {
    // The label size, in design pixels of the phone the menu is drawn for:
    // on a desktop window wider than a phone, those of a 500-wide one.
    qreal labelDesignPixels = 31;
    // The narrowest an entry may be, in logical pixels (the widest is 280).
    qreal minEntryWidth = 112;
};

// Shows the modal pieces of one window: dialogs, the text prompt, the
// success check, sheets and context menus. Each routine takes the item it is
// called from (it finds the window through it) and answers through a task
// that completes when the piece closes; the same routines take a callback
// for QML. Labels come from the window's translations; the success check's
// time from the window's scheduler.
class OverlayPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The overlay presenter is made by the window")
    // Off in child windows: sheets stay bottom sheets, dialogs keep the
    // window's proportions.
    Q_PROPERTY(bool desktopFeatures READ desktopFeatures WRITE setDesktopFeatures NOTIFY
                   desktopFeaturesChanged)

public:
    static constexpr qint64 kSuccessCheckMs = 1400;
    static constexpr qreal kMenuEntryHeight = 48;

    OverlayPresenter(AppI18n& i18n, Scheduler& scheduler, QObject* parent = nullptr);

    [[nodiscard]] bool desktopFeatures() const { return desktopFeatures_; }
    void setDesktopFeatures(bool on);

    // The centred desktop card for sheets: desktop features on and the real
    // window at least 900 wide.
    Q_INVOKABLE bool desktopOverlayLayout(QQuickItem* context) const;

    // Completes when the alert closes (its OK button or a tap outside).
    QCoro::Task<> showVelicAlert(QQuickItem* context, QString message);
    // True only when the confirm button closed it.
    QCoro::Task<bool> showVelicConfirm(QQuickItem* context, QString message,
                                       ConfirmOptions options = {});
    // The field's text trimmed when confirmed (possibly empty); nothing when
    // cancelled or dismissed.
    QCoro::Task<std::optional<QString>> showTextPrompt(QQuickItem* context, QString initialText,
                                                       QString message);
    // Completes 1.4 s later, when the check has played and closed itself.
    QCoro::Task<> showSuccessCheck(QQuickItem* context, QString message);
    // A dialog card of any content over the given buttons: the value of the
    // button that closed it, or nothing for a tap outside.
    QCoro::Task<std::optional<QVariant>>
    showVelicDialog(QQuickItem* context, QQmlComponent* content, QList<VelicDialogAction> actions);
    // The value the sheet's content closed it with, or nothing.
    QCoro::Task<std::optional<QVariant>> showAppSheet(QQuickItem* context, QQmlComponent* content,
                                                      QColor background, SheetOptions options = {});
    // The chosen entry's value, or nothing when the menu is dismissed.
    // scenePosition is in the window's coordinates.
    template<typename T>
    QCoro::Task<std::optional<T>> showAppContextMenu(QQuickItem* context, QPointF scenePosition,
                                                     QList<AppMenuItem<T>> items,
                                                     MenuLook look = {});
    // The label size of a menu shown from context, in logical pixels.
    [[nodiscard]] qreal menuLabelPixelSize(QQuickItem* context, qreal designPixels) const;

    // For QML: the same routines, answering through callback (undefined for
    // "nothing"). Before the translations are loaded, the ones that need
    // them raise an error in the caller instead.
    Q_INVOKABLE void showVelicAlert(QQuickItem* context, const QString& message,
                                    const QJSValue& done);
    // options: cancelLabel, confirmLabel (strings), danger (bool).
    Q_INVOKABLE void showVelicConfirm(QQuickItem* context, const QString& message,
                                      const QVariantMap& options, const QJSValue& answer);
    Q_INVOKABLE void showTextPrompt(QQuickItem* context, const QString& initialText,
                                    const QString& message, const QJSValue& answer);
    Q_INVOKABLE void showSuccessCheck(QQuickItem* context, const QString& message,
                                      const QJSValue& done);
    // options: isScrollControlled (bool), cornerRadius, maxWidth, maxHeight.
    Q_INVOKABLE void showAppSheet(QQuickItem* context, QQmlComponent* content,
                                  const QColor& background, const QVariantMap& options,
                                  const QJSValue& answer);
    // items: a list of {value, label}.
    Q_INVOKABLE void showAppContextMenu(QQuickItem* context, const QPointF& scenePosition,
                                        const QVariantList& items, const QJSValue& answer);
    // look: labelDesignPixels, minEntryWidth (see MenuLook).
    Q_INVOKABLE void showAppContextMenu(QQuickItem* context, const QPointF& scenePosition,
                                        const QVariantList& items, const QVariantMap& look,
                                        const QJSValue& answer);
    // {left, top, right, bottom} of a menu box just below anchor.
    Q_INVOKABLE QVariantMap appMenuPosition(QQuickItem* context, QQuickItem* anchor,
                                            qreal gap = 6) const;

signals:
    void desktopFeaturesChanged();

private:
    // The chosen entry's index.
    QCoro::Task<std::optional<int>> showMenu(QQuickItem* context, QPointF scenePosition,
                                             QStringList labels, MenuLook look);
    // Throws I18nNotLoadedError before the first table load.
    void requireTranslations() const;
    // For QML: false after raising the not-loaded error in context's engine.
    bool translationsReadyFor(QQuickItem* context) const;

    AppI18n& i18n_;
    Scheduler& scheduler_;
    bool desktopFeatures_ = true;
};

template<typename T>
QCoro::Task<std::optional<T>> OverlayPresenter::showAppContextMenu(QQuickItem* context,
                                                                   QPointF scenePosition,
                                                                   QList<AppMenuItem<T>> items,
                                                                   MenuLook look)
{
    QStringList labels;
    for (const auto& item : items)
        labels.append(item.label);
    const std::optional<int> chosen = co_await showMenu(context, scenePosition, labels, look);
    if (!chosen || *chosen < 0 || *chosen >= items.size())
        co_return std::nullopt;
    co_return items.at(*chosen).value;
}

} // namespace tessaro
