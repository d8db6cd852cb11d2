/*
 * Connects the notice page in QML to the group services. The route sets the conversation and
 * whether editing is allowed, load answers through the loaded signal, and save starts a coroutine
 * whose progress shows in the saving property. One signal, stateChanged, covers everything except
 * the language, which has its own counter.
 */
#pragma once

#include "features/chat_info/chat_info_services.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQmlIntegration>

namespace tessaro {

// The view model of the group notice page: the stored notice, and for the
// owner and managers its saving (trimmed; blank removes the notice).
class GroupNoticePageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY
                   stateChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    explicit GroupNoticePageModel(QObject* parent = nullptr);

    void setServices(ChatInfoServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] const QString& conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);
    [[nodiscard]] bool editable() const { return editable_; }
    void setEditable(bool on);
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] bool saving() const { return saving_; }
    [[nodiscard]] int revision() const { return revision_; }

    // Gives QML no change signal of its own; a binding must also read revision to be evaluated
    // again when the language changes.
    Q_INVOKABLE QString tr(const QString& key) const { return services_.t(key); }
    Q_INVOKABLE void save(const QString& text);

    QCoro::Task<> load();
    QCoro::Task<> runSave(QString text);

signals:
    void stateChanged();
    void revisionChanged();
    // The stored notice, once, when it has been read.
    void loaded(const QString& notice);

private:
    ChatInfoServices services_;
    // Set when the first load is started, so the notice is read once however often services are
    // set.
    bool started_ = false;
    bool completed_ = false;
    QString conversationId_;
    bool editable_ = false;
    // Starts true, so a save is refused until the stored notice has been read.
    bool loading_ = true;
    bool saving_ = false;
    int revision_ = 0;
};

} // namespace tessaro
