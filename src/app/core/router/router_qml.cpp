/*
 * Puts a StackRouter within reach of QML. Navigation calls are forwarded to it, its signals are
 * repeated, and its pages are turned into plain maps. A view reads those maps through pages() and
 * gets the object to instantiate from component(), which compiles a small QML text per type name
 * and caches it. Without a router the calls return empty or false results, but component() still
 * works.
 */
#include "core/router/router_qml.h"

#include "core/platform/desktop_window_args.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/util/log.h"

#include <QQmlEngine>
#include <QRegularExpression>

namespace tessaro {

RouterQml::RouterQml(StackRouter* router, QQmlEngine* engine, QObject* parent)
    : QObject(parent), router_(router), engine_(engine)
{
    if (!router)
        return;
    connect(router, &StackRouter::stackReset, this, &RouterQml::stackReset);
    connect(router, &StackRouter::pagePushed, this, &RouterQml::pagePushed);
    connect(router, &StackRouter::topReplaced, this, &RouterQml::topReplaced);
    connect(router, &StackRouter::pagePopped, this, &RouterQml::pagePopped);
    connect(router, &StackRouter::pageRemoved, this, &RouterQml::pageRemoved);
    // Connected after the forwarding above, and Qt calls slots in connection order: on each stack
    // change the view hears the specific signal first, then the property bindings hear changed.
    for (auto signal : {&StackRouter::stackReset, &StackRouter::pagePushed,
                        &StackRouter::topReplaced, &StackRouter::pagePopped})
        connect(router, signal, this, &RouterQml::changed);
    // Kept out of the loop because its int argument gives the signal another pointer type; changed
    // simply drops the index.
    connect(router, &StackRouter::pageRemoved, this, &RouterQml::changed);
}

RouterQml* RouterQml::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    WindowContext* context = WindowContext::of(qmlEngine);
    // Stays null without a context, in a window that is neither the main one nor one with window
    // args, and when the provider's router is no StackRouter, as the pointer cast then yields
    // null. The object is made all the same.
    StackRouter* router = nullptr;
    // A child window's container holds its own router under the same provider.
    if (context && (context->isMain() || windowArgsOf(context->args())))
        router = dynamic_cast<StackRouter*>(&context->container().read(appRouterProvider));
    return new RouterQml(router, qmlEngine);
}

QString RouterQml::currentPath() const
{
    // router_ is a QPointer and turns null if the router is destroyed first, so it is tested on
    // every call and not just at construction.
    return router_ ? router_->currentPath() : QString();
}

QString RouterQml::currentLocation() const
{
    return router_ ? router_->currentLocation() : QString();
}

bool RouterQml::canPop() const
{
    return router_ && router_->canPop();
}

void RouterQml::go(const QString& location)
{
    if (router_)
        router_->go(location);
}

void RouterQml::push(const QString& location)
{
    if (router_)
        router_->push(location);
}

void RouterQml::replace(const QString& location)
{
    if (router_)
        router_->replace(location);
}

bool RouterQml::pop()
{
    return router_ && router_->pop();
}

void RouterQml::pushPage(const QString& component, const QVariantMap& properties)
{
    if (router_)
        router_->pushPage(component, properties);
}

QVariantList RouterQml::pages() const
{
    QVariantList out;
    if (!router_)
        return out;
    for (const RouterPage& page : router_->pages()) {
        const RoutePlacement& p = page.view.placement;
        QString kind;
        switch (p.kind) {
        case RoutePlacementKind::None: kind = QStringLiteral("none"); break;
        case RoutePlacementKind::Own: kind = QStringLiteral("own"); break;
        case RoutePlacementKind::Page: kind = QStringLiteral("page"); break;
        }
        // The key travels as text because a JavaScript number holds integers exactly only up to
        // 2^53, less than a quint64 can reach.
        out.append(QVariantMap{
            {QStringLiteral("key"), QString::number(page.key)},
            {QStringLiteral("location"), page.location},
            {QStringLiteral("component"), page.view.component},
            {QStringLiteral("properties"), page.view.properties},
            {QStringLiteral("placement"),
             QVariantMap{{QStringLiteral("kind"), kind},
                         {QStringLiteral("section"), p.section},
                         {QStringLiteral("paneId"), p.paneId},
                         {QStringLiteral("conversationId"), p.conversationId}}}});
    }
    return out;
}

QQmlComponent* RouterQml::component(const QString& typeName)
{
    if (QQmlComponent* made = components_.value(typeName))
        return made;
    // Only names of types: anything else would be QML text of its own.
    static const QRegularExpression typeNamePattern(QStringLiteral("^[A-Z][A-Za-z0-9_]*$"));
    QString name = typeName;
    if (!typeNamePattern.match(name).hasMatch()) {
        logEvent(u"[路由]", QStringLiteral("页面类型名无效：") + typeName);
        name = QString::fromLatin1(kRouteNotFoundComponent);
    }
    // Parented to this object, which frees it; components_ holds plain pointers to it.
    auto* component = new QQmlComponent(engine_, this);
    // For "ChatScreen" the text is an import line and "ChatScreen {}". The URL names this text in
    // error messages and is its base for relative addresses; the content comes from setData, not
    // from there.
    component->setData(QStringLiteral("import Tessaro\n%1 {}\n").arg(name).toUtf8(),
                       QUrl(QStringLiteral("qrc:/Tessaro/route/%1.qml").arg(name)));
    if (component->isError())
        logEvent(u"[路由]", QStringLiteral("页面加载失败：") + name + u' ' +
                                component->errorString());
    // Stored under the name asked for, not the substitute, so an invalid name is logged once and
    // then served from the cache. A component with errors is cached too and is not compiled again.
    components_.insert(typeName, component);
    return component;
}

} // namespace tessaro
