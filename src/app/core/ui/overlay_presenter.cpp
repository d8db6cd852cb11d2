/*
 * Shows modal popups built from QML files and turns the way they close into the answer of a
 * coroutine. The C++ routines make a session or dialog and pass it down to present(), which builds
 * the popup, opens it, waits for the session to close and then disposes of both. The overloads for
 * QML parse loose option maps, start the matching coroutine and let runForQml() carry its answer
 * to a script callback. Routines that need translated labels check for them first: the coroutines
 * throw, while the QML overloads raise a script error in the caller.
 */
#include "core/ui/overlay_presenter.h"

#include "core/i18n/app_i18n.h"
#include "core/theme/rpx.h"
#include "core/theme/rpx_scope.h"
#include "core/ui/overlay_session.h"
#include "core/ui/qml_views.h"
#include "core/ui/velic_dialog.h"
#include "core/util/log.h"
#include "core/util/scheduler.h"
#include "core/util/spawn.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <stdexcept>

namespace tessaro {
namespace {

const QString kOk = QStringLiteral("common.ok");
const QString kCancel = QStringLiteral("common.cancel");

// The content item is the root of the window's items, so a popup is hosted by the whole window and
// not by the caller's area. Called inside a coroutine, the exception reaches whoever awaits the
// task.
QQuickItem* hostFor(QQuickItem* context)
{
    if (!context || !context->window())
        throw std::logic_error("an overlay needs an item that is shown in a window");
    return context->window()->contentItem();
}

// Shows file's popup in context's window and answers with the value session
// closes with (properties hand the session to the popup). The session is owned by the popup; both
// go when it closes or with the window (which answers nothing).
QCoro::Task<std::optional<QVariant>> present(QQuickItem* context, QString file,
                                             OverlaySession* session, QVariantMap properties)
{
    // Holds the session until the popup becomes its parent, so it is deleted if hostFor() or the
    // build throws. After setParent() the popup owns it, and release() prevents a second delete.
    std::unique_ptr<OverlaySession> owned(session);
    QQuickItem* host = hostFor(context);
    QObject* popup = createQmlObject(host, file, properties);
    if (!popup)
        throw std::runtime_error("the overlay could not be built: " + file.toStdString());
    session->setParent(popup);
    owned.release();

    QPointer<QObject> guard(popup);
    // Taken before the popup opens, so the session is asked for its closing before anything on
    // screen can close it.
    auto awaiter = session->awaitClose();
    // The popup is known here only as a QObject, so open and close are invoked by name and the QML
    // file's root must have both.
    QMetaObject::invokeMethod(popup, "open");
    std::optional<QVariant> value = co_await awaiter;
    // The popup may have been destroyed during the wait, so it is reached only through the guard.
    // deleteLater() also takes the session, its child, but not before control returns to the event
    // loop, so a handler that is still running keeps its objects.
    if (guard) {
        QMetaObject::invokeMethod(guard.data(), "close");
        guard->deleteLater();
    }
    co_return value;
}

// Gives a dialog file the two properties it is built with, on top of the caller's own; insert()
// replaces a caller's entry of the same name. The dialog travels twice, as the session to wait for
// and as the property the file reads.
QCoro::Task<std::optional<QVariant>> presentDialog(QQuickItem* context, QString file,
                                                   VelicDialog* dialog, bool desktopFeatures,
                                                   QVariantMap properties = {})
{
    properties.insert(QStringLiteral("dialog"), QVariant::fromValue(dialog));
    properties.insert(QStringLiteral("desktopFeatures"), desktopFeatures);
    // Named: a temporary task with a non-trivial destructor is not co_awaited.
    auto shown = present(context, std::move(file), dialog, std::move(properties));
    co_return co_await std::move(shown);
}

template<typename T>
QJSValue toScript(QJSEngine* engine, const T& value)
{
    return engine->toScriptValue(value);
}

// Chosen over the plain overload for optionals, being the more specialised one, so an empty answer
// reaches the script as undefined.
template<typename T>
QJSValue toScript(QJSEngine* engine, const std::optional<T>& value)
{
    if (!value)
        return QJSValue(QJSValue::UndefinedValue);
    return engine->toScriptValue(*value);
}

void call(QJSValue callback, const QJSValueList& arguments = {})
{
    // Lets a QML caller pass undefined or null when it wants no answer.
    if (!callback.isCallable())
        return;
    const QJSValue result = callback.call(arguments);
    // An exception in the script comes back as an error value, not as a C++ exception, so it would
    // pass unnoticed if it were not logged.
    if (result.isError())
        logEvent(uiLogTag, QStringLiteral("回调出错：") + result.toString());
}

// Runs task for QML and hands its answer to callback.
template<typename T>
QCoro::Task<> answerTo(QCoro::Task<T> task, QJSValue callback, QPointer<QQmlEngine> engine)
{
    // The parameters are taken by value because this coroutine outlives the call that started it.
    // If the task throws, the exception leaves at the co_await and the callback is not called.
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        call(callback);
    } else {
        const T value = co_await std::move(task);
        // The engine may be gone by the time the popup closes; the answer is then dropped, as no
        // script value can be made without it.
        if (engine)
            call(callback, {toScript(engine.data(), value)});
    }
}

template<typename T>
void runForQml(QCoro::Task<T>&& task, const QJSValue& callback, QQuickItem* context)
{
    // QCoro tasks start at once, so the task has already run to its first wait when it arrives
    // here. The engine is looked up now, since context may not live until the answer.
    spawn(answerTo<T>(std::move(task), callback, engineOf(context)), uiLogTag.toString());
}

} // namespace

// Both references are kept, not owned: the translations and the scheduler must outlive the
// presenter.
OverlayPresenter::OverlayPresenter(AppI18n& i18n, Scheduler& scheduler, QObject* parent)
    : QObject(parent), i18n_(i18n), scheduler_(scheduler)
{
}

void OverlayPresenter::setDesktopFeatures(bool on)
{
    // Popups receive this flag as a plain value when they are built, so a change reaches only
    // those shown later.
    if (desktopFeatures_ == on)
        return;
    desktopFeatures_ = on;
    emit desktopFeaturesChanged();
}

bool OverlayPresenter::desktopOverlayLayout(QQuickItem* context) const
{
    const QQuickWindow* window = context ? context->window() : nullptr;
    // The qualified name picks the free function, which the method of the same name would
    // otherwise hide. Without a context or a window the answer is false.
    return window && tessaro::desktopOverlayLayout(desktopFeatures_, window->width());
}

// The coroutines call this before they create a dialog, so a throw leaves nothing to clean up. It
// surfaces when the task is awaited, not at the call itself.
void OverlayPresenter::requireTranslations() const
{
    if (!i18n_.isLoaded())
        throw I18nNotLoadedError();
}

QCoro::Task<> OverlayPresenter::showVelicAlert(QQuickItem* context, QString message)
{
    requireTranslations();
    // The raw pointer is safe to pass on only because present() takes ownership as its first step.
    // The value "ok" is not read: the task ends alike however the alert closes.
    auto* dialog = new VelicDialog(
        std::move(message),
        {VelicDialogAction{i18n_.t(kOk), QStringLiteral("ok"), VelicDialogTone::primary, {}}});
    auto shown =
        presentDialog(context, QStringLiteral("VelicMessageDialog.qml"), dialog, desktopFeatures_);
    co_await std::move(shown);
}

QCoro::Task<bool> OverlayPresenter::showVelicConfirm(QQuickItem* context, QString message,
                                                     ConfirmOptions options)
{
    requireTranslations();
    // Only an unset label falls back to the translation; an empty string that was given stays
    // empty.
    const QString cancel = options.cancelLabel ? *options.cancelLabel : i18n_.t(kCancel);
    const QString confirm = options.confirmLabel ? *options.confirmLabel : i18n_.t(kOk);
    auto* dialog = new VelicDialog(
        std::move(message),
        {VelicDialogAction{cancel, false, VelicDialogTone::plain, {}},
         VelicDialogAction{confirm,
                           true,
                           options.danger ? VelicDialogTone::danger : VelicDialogTone::primary,
                           {}}});
    auto shown =
        presentDialog(context, QStringLiteral("VelicMessageDialog.qml"), dialog, desktopFeatures_);
    const std::optional<QVariant> value = co_await std::move(shown);
    // Demands a real bool, so no other value can pass for consent. Confirm closes with true,
    // cancel with false, and a dismissal without a value also gives false.
    co_return value && value->typeId() == QMetaType::Bool && value->toBool();
}

QCoro::Task<std::optional<QString>>
OverlayPresenter::showTextPrompt(QQuickItem* context, QString initialText, QString message)
{
    requireTranslations();
    // The confirm button reads the field, so it needs the dialog it sits in.
    auto self = std::make_shared<QPointer<VelicDialog>>();
    // The action is needed to construct the dialog it refers to, so it shares a pointer that is
    // filled in just afterwards. That pointer is weak: the dialog does not keep itself alive
    // through its own action, and a late press does nothing.
    auto confirm = [self] {
        if (VelicDialog* dialog = *self)
            dialog->submitText(dialog->text());
    };
    auto* dialog = new VelicDialog(
        std::move(message),
        {VelicDialogAction{i18n_.t(kCancel), QVariant(), VelicDialogTone::plain, {}},
         VelicDialogAction{i18n_.t(kOk), QVariant(), VelicDialogTone::primary, confirm}});
    *self = dialog;
    dialog->setText(initialText);
    auto shown =
        presentDialog(context, QStringLiteral("TextPromptDialog.qml"), dialog, desktopFeatures_);
    const std::optional<QVariant> value = co_await std::move(shown);
    if (!value)
        co_return std::nullopt;
    // A confirmed empty field comes back as an empty string, which callers can tell apart from
    // nullopt.
    co_return value->toString();
}

QCoro::Task<> OverlayPresenter::showSuccessCheck(QQuickItem* context, QString message)
{
    // No translation check here, as the only text shown is the caller's message.
    auto* session = new OverlaySession(false);
    const QPointer<OverlaySession> guard(session);
    // The 1400 ms run from here, before the popup is built. The guard covers a session that went
    // with its window before the timer fired.
    const Scheduler::TimerId timer = scheduler_.schedule(kSuccessCheckMs, [guard] {
        if (guard)
            guard->closeEmpty();
    });
    // Copied out of the object so that the handler below, which may run after the wait, does not
    // have to go through this.
    Scheduler& scheduler = scheduler_;
    try {
        auto shown = present(context, QStringLiteral("SuccessCheckDialog.qml"), session,
                             {{QStringLiteral("session"), QVariant::fromValue(session)},
                              {QStringLiteral("message"), message}});
        co_await std::move(shown);
    } catch (...) {
        // Reached when the popup could not be shown, for instance without a window; the timer then
        // has nothing left to close.
        scheduler.cancel(timer);
        throw;
    }
}

QCoro::Task<std::optional<QVariant>>
OverlayPresenter::showVelicDialog(QQuickItem* context, QQmlComponent* content,
                                  QList<VelicDialogAction> actions)
{
    // The message stays empty because the content component fills the card, and the labels come
    // with the actions, so no translations are needed.
    auto* dialog = new VelicDialog(QString(), std::move(actions));
    auto shown =
        presentDialog(context, QStringLiteral("VelicContentDialog.qml"), dialog, desktopFeatures_,
                      {{QStringLiteral("contentComponent"), QVariant::fromValue(content)}});
    co_return co_await std::move(shown);
}

QCoro::Task<std::optional<QVariant>> OverlayPresenter::showAppSheet(QQuickItem* context,
                                                                    QQmlComponent* content,
                                                                    QColor background,
                                                                    SheetOptions options)
{
    // Decided once, when the sheet opens; the popup gets the result as a plain bool, not as
    // something that follows the window's width.
    const bool desktop = desktopOverlayLayout(context);
    auto* session = new OverlaySession(true);
    auto shown = present(context, QStringLiteral("AppSheet.qml"), session,
                         {{QStringLiteral("session"), QVariant::fromValue(session)},
                          {QStringLiteral("desktopLayout"), desktop},
                          {QStringLiteral("content"), QVariant::fromValue(content)},
                          {QStringLiteral("backgroundColor"), background},
                          {QStringLiteral("scrollControlled"), options.isScrollControlled},
                          {QStringLiteral("cornerRadius"), options.cornerRadius},
                          {QStringLiteral("maxContentWidth"), options.maxSize.width()},
                          {QStringLiteral("maxContentHeight"), options.maxSize.height()}});
    co_return co_await std::move(shown);
}

qreal OverlayPresenter::menuLabelPixelSize(QQuickItem* context, qreal designPixels) const
{
    const RpxAttached* sizes = context ? Rpx::of(context) : nullptr;
    // No context or no scale gives 0, not a guessed size.
    if (!sizes)
        return 0;
    // The menu lies over the whole window, so the caller's area says nothing
    // about its scale: a window far wider than a phone would draw it huge.
    const qreal width = sizes->layoutWidth();
    // With desktop features on, growth stops at the phone width: a 1200-wide window gives the same
    // label as a 500-wide one. With them off, the full width counts.
    const qreal phone = desktopFeatures_ && width > kDesktopPhoneWidth ? kDesktopPhoneWidth : width;
    return designPixels * phone / RpxScope::kDesignWidth;
}

QCoro::Task<std::optional<int>> OverlayPresenter::showMenu(QQuickItem* context,
                                                           QPointF scenePosition,
                                                           QStringList labels, MenuLook look)
{
    // Found before the session is made, so an item without a window throws with nothing allocated.
    QQuickItem* host = hostFor(context);
    const QPointF at = host->mapFromScene(scenePosition);
    auto* session = new OverlaySession(true);
    auto shown = present(context, QStringLiteral("AppContextMenu.qml"), session,
                         {{QStringLiteral("session"), QVariant::fromValue(session)},
                          {QStringLiteral("labels"), labels},
                          {QStringLiteral("fontPixelSize"),
                           menuLabelPixelSize(context, look.labelDesignPixels)},
                          {QStringLiteral("minimumEntryWidth"), look.minEntryWidth},
                          {QStringLiteral("x"), at.x()},
                          {QStringLiteral("y"), at.y()}});
    const std::optional<QVariant> value = co_await std::move(shown);
    if (!value)
        co_return std::nullopt;
    // The popup must close its session with an index: toInt() turns a value that is no number into
    // 0, the first entry. The caller checks the range against its own items.
    co_return value->toInt();
}

bool OverlayPresenter::translationsReadyFor(QQuickItem* context) const
{
    if (i18n_.isLoaded())
        return true;
    // Done before any coroutine starts, because an exception inside one would not reach the
    // calling script. throwError() makes the QML statement that called fail once this returns;
    // without an engine the log is the only place left.
    if (QQmlEngine* engine = engineOf(context))
        engine->throwError(QString::fromUtf8(I18nNotLoadedError().what()));
    else
        logEvent(uiLogTag, QString::fromUtf8(I18nNotLoadedError().what()));
    return false;
}

void OverlayPresenter::showVelicAlert(QQuickItem* context, const QString& message,
                                      const QJSValue& done)
{
    // Two arguments select the coroutine overload, which copies the message, so the reference may
    // end with this call. When the check fails, done is not called.
    if (translationsReadyFor(context))
        runForQml(showVelicAlert(context, message), done, context);
}

void OverlayPresenter::showVelicConfirm(QQuickItem* context, const QString& message,
                                        const QVariantMap& options, const QJSValue& answer)
{
    if (!translationsReadyFor(context))
        return;
    ConfirmOptions parsed;
    // An option left out, undefined or null leaves the label unset, so the coroutine puts in the
    // translated one.
    if (const QVariant cancel = options.value(QStringLiteral("cancelLabel"));
        cancel.isValid() && !cancel.isNull())
        parsed.cancelLabel = cancel.toString();
    if (const QVariant confirm = options.value(QStringLiteral("confirmLabel"));
        confirm.isValid() && !confirm.isNull())
        parsed.confirmLabel = confirm.toString();
    parsed.danger = options.value(QStringLiteral("danger")).toBool();
    runForQml(showVelicConfirm(context, message, parsed), answer, context);
}

void OverlayPresenter::showTextPrompt(QQuickItem* context, const QString& initialText,
                                      const QString& message, const QJSValue& answer)
{
    if (translationsReadyFor(context))
        runForQml(showTextPrompt(context, initialText, message), answer, context);
}

void OverlayPresenter::showSuccessCheck(QQuickItem* context, const QString& message,
                                        const QJSValue& done)
{
    runForQml(showSuccessCheck(context, message), done, context);
}

void OverlayPresenter::showAppSheet(QQuickItem* context, QQmlComponent* content,
                                    const QColor& background, const QVariantMap& options,
                                    const QJSValue& answer)
{
    SheetOptions parsed;
    parsed.isScrollControlled = options.value(QStringLiteral("isScrollControlled")).toBool();
    parsed.cornerRadius = options.value(QStringLiteral("cornerRadius"), 0).toReal();
    // The -1 applies only to a key that is absent: {maxWidth: 400} limits the width to 400 and
    // leaves the height free. A key whose value is no number reads as 0.
    parsed.maxSize = QSizeF(options.value(QStringLiteral("maxWidth"), -1).toReal(),
                            options.value(QStringLiteral("maxHeight"), -1).toReal());
    runForQml(showAppSheet(context, content, background, parsed), answer, context);
}

void OverlayPresenter::showAppContextMenu(QQuickItem* context, const QPointF& scenePosition,
                                          const QVariantList& items, const QJSValue& answer)
{
    // The empty map leaves every field of MenuLook at its default.
    showAppContextMenu(context, scenePosition, items, {}, answer);
}

void OverlayPresenter::showAppContextMenu(QQuickItem* context, const QPointF& scenePosition,
                                          const QVariantList& items, const QVariantMap& look,
                                          const QJSValue& answer)
{
    QList<AppMenuItem<QVariant>> entries;
    // An item that is not an object still becomes an entry, with an empty label, so the index
    // chosen in the menu keeps matching the list.
    for (const QVariant& item : items) {
        const QVariantMap map = item.toMap();
        entries.append(
            {map.value(QStringLiteral("value")), map.value(QStringLiteral("label")).toString()});
    }
    MenuLook parsed;
    // The defaults are read from the struct itself: {minEntryWidth: 160} gives labels of 31 and
    // entries at least 160 wide.
    parsed.labelDesignPixels =
        look.value(QStringLiteral("labelDesignPixels"), parsed.labelDesignPixels).toReal();
    parsed.minEntryWidth = look.value(QStringLiteral("minEntryWidth"), parsed.minEntryWidth).toReal();
    // Naming the type selects the template coroutine over these overloads. Values stay QVariants,
    // so the script gets back what it put in the chosen item.
    runForQml(showAppContextMenu<QVariant>(context, scenePosition, entries, parsed), answer,
              context);
}

QVariantMap OverlayPresenter::appMenuPosition(QQuickItem* context, QQuickItem* anchor,
                                              qreal gap) const
{
    // Qualified for the same reason as the layout check above: the method hides the free function,
    // and a plain call would find itself.
    const MenuPosition box = tessaro::appMenuPosition(context, anchor, gap);
    return {{QStringLiteral("left"), box.left},
            {QStringLiteral("top"), box.top},
            {QStringLiteral("right"), box.right},
            {QStringLiteral("bottom"), box.bottom}};
}

} // namespace tessaro
