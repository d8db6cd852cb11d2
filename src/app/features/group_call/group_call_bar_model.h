#pragma once

#include "core/i18n/translate.h"
#include "features/group_call/group_call_bar_text.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tessaro {

class GroupCallPresenceTracker;
class GroupCallSessionHost;

// The strip above a group chat's messages: the user's own call in this
// conversation to return to, or the live one to join, or nothing at all.
// The chat page runs its own open action on a tap.
class GroupCallBarModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString action READ action NOTIFY changed)

public:
    struct Services {
        Translate translate;
        GroupCallSessionHost* host = nullptr;
        GroupCallPresenceTracker* presence = nullptr;
    };

    explicit GroupCallBarModel(QObject* parent = nullptr);

    void attach(Services services);

    [[nodiscard]] QString conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);
    [[nodiscard]] bool shown() const { return texts_.has_value(); }
    [[nodiscard]] QString text() const { return texts_ ? texts_->text : QString(); }
    [[nodiscard]] QString action() const { return texts_ ? texts_->action : QString(); }

    Q_INVOKABLE void refresh();

signals:
    void changed();

protected:
    void classBegin() override {}
    void componentComplete() override;

private:
    Services services_;
    QString conversationId_;
    std::optional<GroupCallBarText> texts_;
};

} // namespace tessaro
