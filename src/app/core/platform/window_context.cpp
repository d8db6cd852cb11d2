#include "core/platform/window_context.h"

#include "core/platform/native_window_side.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_hub.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tessaro {
namespace {

// The engine's dynamic property that names its window.
constexpr char kContextProperty[] = "_tessaroWindowContext";

} // namespace

WindowContext::WindowContext(int id, QStringList args, const TessaroHost* host, WindowHub* hub,
                             QObject* parent)
    : QObject(parent), id_(id), args_(std::move(args)), host_(host), hub_(hub),
      inbox_(std::make_unique<ChannelEndpoint>(QStringLiteral("窗口 %1").arg(id))),
      nativeEndpoint_(
          std::make_unique<ChannelEndpoint>(QStringLiteral("窗口 %1 的原生端").arg(id))),
      engineEndpoint_(std::make_unique<ChannelEndpoint>(QStringLiteral("窗口 %1 的引擎").arg(id))),
      container_(std::make_unique<WindowContainer>(this)), engine_(std::make_unique<QQmlEngine>()),
      plugins_(std::make_unique<PluginRegistry>())
{
    engine_->addImportPath(QStringLiteral("qrc:/"));
    engine_->setProperty(kContextProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    native_ = std::make_unique<NativeWindowSide>(*this);
}

WindowContext::~WindowContext()
{
    shutDown();
    native_.reset();
    // The root window and its QML objects go first, then the engine (and the
    // per-engine singletons it owns), and only then the objects they used.
    deleteRoot();
    engine_.reset();
    container_->dispose();
}

QString WindowContext::argumentText() const
{
    if (args_.size() >= 3 && args_.first() == u"multi_window")
        return args_.at(2);
    return args_.join(u' ');
}

WindowContext* WindowContext::of(const QJSEngine* engine)
{
    if (!engine)
        return nullptr;
    return qobject_cast<WindowContext*>(engine->property(kContextProperty).value<QObject*>());
}

QString WindowContext::loadRoot(const QString& qmlFile, const QVariantMap& properties)
{
    plugins_->runHostRegistration(host_);

    QQmlComponent component(engine_.get(), QUrl(QStringLiteral("qrc:/Tessaro/") + qmlFile));
    if (component.isError())
        return component.errorString();
    QObject* root = component.createWithInitialProperties(properties);
    if (!root)
        return component.errorString();
    auto* window = qobject_cast<QQuickWindow*>(root);
    if (!window) {
        delete root;
        return QStringLiteral("root of %1 is not a window").arg(qmlFile);
    }
    window_ = window;
    window->installEventFilter(this);
    if (isMain() && host_)
        window->setMinimumSize(QSize(host_->mainMinContentWidth, host_->mainMinContentHeight));
    return {};
}

QString WindowContext::loadIntoRoot(const QString& qmlFile)
{
    QQuickWindow* window = window_.data();
    if (!window)
        return QStringLiteral("no root window for %1").arg(qmlFile);
    // An ApplicationWindow's own content item, under its overlay; a plain
    // window's root item otherwise.
    auto* parent = window->property("contentItem").value<QQuickItem*>();
    if (!parent)
        parent = window->contentItem();
    QQmlComponent component(engine_.get(), QUrl(QStringLiteral("qrc:/Tessaro/") + qmlFile));
    if (component.isError())
        return component.errorString();
    QObject* made = component.beginCreate(engine_->rootContext());
    if (!made)
        return component.errorString();
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        component.completeCreate();
        delete made;
        return QStringLiteral("%1 is not an item").arg(qmlFile);
    }
    // In place before its bindings run, so they see the window's size.
    item->setParentItem(parent);
    item->setParent(parent);
    component.completeCreate();
    return {};
}

void WindowContext::deleteRoot()
{
    QQuickWindow* window = window_.data();
    if (!window)
        return;
    // A window being destroyed still sends events (hide, surface teardown),
    // by then no longer as a QQuickWindow: the filter must not see them.
    window->removeEventFilter(this);
    window_.clear();
    delete window;
    // Some of the window's items only get scheduled for deletion as it goes:
    // a StackView's pages, the delegates its views release. Left to a later
    // turn of the event loop they would run (watches, replies, bindings)
    // after this window's engine and services are gone, in whatever window
    // comes next. Deletions scheduled from here are due now; ones scheduled
    // from an outer level of the event loop are left to it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void WindowContext::setChannelHandler(const QString& channel, ChannelHandler handler)
{
    inbox_->setHandler(channel, std::move(handler));
}

void WindowContext::removeChannelHandler(const QString& channel)
{
    inbox_->removeHandler(channel);
}

QCoro::Task<QVariant> WindowContext::invokeWindow(int targetId, const QString& channel,
                                                  const QString& method, const QVariant& args,
                                                  std::optional<qint64> timeoutMs)
{
    if (!hub_)
        throw WindowChannelError(WindowChannelError::Code::ChannelUnregistered,
                                 QStringLiteral("窗口 %1 不在任何窗口表里").arg(id_));
    Scheduler& scheduler = container_->read(schedulerProvider);
    QCoro::Task<QVariant> call =
        hub_->invoke(scheduler, targetId, channel, method, args, timeoutMs);
    co_return co_await std::move(call);
}

QCoro::Task<QVariant> WindowContext::invokeNative(const QString& channel, const QString& method,
                                                  const QVariant& args)
{
    QCoro::Task<QVariant> call = nativeEndpoint_->call(channel, method, args);
    co_return co_await std::move(call);
}

void WindowContext::setNativeCallHandler(const QString& channel, ChannelHandler handler)
{
    engineEndpoint_->setHandler(channel, std::move(handler));
}

void WindowContext::shutDown()
{
    if (closed_)
        return;
    closed_ = true;
    inbox_->shutDown();
    nativeEndpoint_->shutDown();
    engineEndpoint_->shutDown();
}

bool WindowContext::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_.data() || event->type() != QEvent::Close || closed_)
        return QObject::eventFilter(watched, event);
    if (native_->holdClose()) {
        event->ignore();
        return true;
    }
    // Whether the close went through is known once the window has handled
    // the event (QML may still refuse it).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!closed_ && window_ && !window_->isVisible())
                emit rootClosed();
        },
        Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

} // namespace tessaro
