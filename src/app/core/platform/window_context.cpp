#include "core/platform/window_context.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace tessaro {

WindowContext::WindowContext(int id, QStringList args, const TessaroHost* host, QObject* parent)
    : QObject(parent), id_(id), args_(std::move(args)), host_(host),
      engine_(std::make_unique<QQmlEngine>()), plugins_(std::make_unique<PluginRegistry>())
{
    engine_->addImportPath(QStringLiteral("qrc:/"));
}

WindowContext::~WindowContext()
{
    // The root window goes before the engine that created it.
    delete window_.data();
}

QString WindowContext::loadRoot(const QString& qmlFile, const QVariantMap& properties)
{
    plugins_->runHostRegistration(host_);

    QQmlComponent component(engine_.get(),
                            QUrl(QStringLiteral("qrc:/Tessaro/") + qmlFile));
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
    if (isMain() && host_)
        window->setMinimumSize(QSize(host_->mainMinContentWidth, host_->mainMinContentHeight));
    return {};
}

} // namespace tessaro
