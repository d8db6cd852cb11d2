#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringView>
#include <QVariantMap>

class QQmlEngine;

namespace tessaro {

// Log lines of the UI kit.
inline constexpr QStringView uiLogTag = u"[界面]";

// The QML engine that built item or the nearest item above it.
[[nodiscard]] QQmlEngine* engineOf(const QQuickItem* item);

// Creates a component of the kit (a file under core/ui/qml) in the engine of
// host, with the given initial properties. An item becomes a child of host; a
// popup gets host as its parent item. Either way host's item tree owns it.
// Returns null (after one log line) when it cannot be built.
QObject* createQmlObject(QQuickItem* host, const QString& file, const QVariantMap& properties);
QQuickItem* createQmlView(QQuickItem* host, const QString& file, const QVariantMap& properties);

// Takes an item off screen at once and deletes it once control is back in the
// event loop (it may be the sender of the signal being handled).
void destroyQmlView(const QPointer<QQuickItem>& view);

} // namespace tessaro
