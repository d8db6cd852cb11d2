#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tessaro {

class WindowContainer;

// The behaviour of NotificationHost, once per main window: keeps the
// application foreground flag following the application's state and opens
// the conversation of the notification that launched the application.
class NotificationHostModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
public:
    explicit NotificationHostModel(QObject* parent = nullptr);
    explicit NotificationHostModel(WindowContainer& container, QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    // Withdraws the conversation's notifications and opens its chat.
    Q_INVOKABLE void openConversation(const QString& conversationId);

private:
    void start(WindowContainer& container);
    QCoro::Task<> initialize();

    WindowContainer* container_ = nullptr;
};

} // namespace tessaro
