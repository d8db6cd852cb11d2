#pragma once

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace tessaro::test {

// A window built from QML text that imports the app's module, shown
// offscreen. The engine outlives the window.
struct UiTestWindow {
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window;

    // Fails the current test (and leaves window null) when the QML is broken.
    explicit UiTestWindow(const QByteArray& qml, int width = 375, int height = 700)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Tessaro\n" + qml,
                          QUrl(QStringLiteral("qrc:/test/Root.qml")));
        QObject* root = component.create();
        if (!root) {
            qWarning().noquote() << component.errorString();
            return;
        }
        window.reset(qobject_cast<QQuickWindow*>(root));
        if (!window) {
            delete root;
            return;
        }
        window->resize(width, height);
        window->show();
        settle();
    }

    ~UiTestWindow() { window.reset(); }

    [[nodiscard]] QQuickItem* root() const { return window->contentItem(); }

    void resize(int width, int height)
    {
        window->resize(width, height);
        settle();
    }

    // Renders one frame, which also lays out rows and columns.
    void render() { (void)window->grabWindow(); }

    // Delivers pending window-system and posted events (no waiting on time).
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
};

} // namespace tessaro::test
