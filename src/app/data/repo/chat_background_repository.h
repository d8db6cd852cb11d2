#pragma once

#include "core/platform/provider.h"
#include "core/store/credential_store.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace tessaro {

// The background picture of each conversation, behind its message list.
// The revision rises by one after every change; the chat screen redraws its
// background when it does.
class ChatBackgroundRepository : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    using QObject::QObject;

    [[nodiscard]] int revision() const { return revision_; }

    // The stored background; an empty image means none.
    [[nodiscard]] virtual ChatBackground load(const QString& conversationId) const = 0;
    // Lets the user pick a picture and makes it the conversation's
    // background; none when nothing usable was picked.
    virtual QCoro::Task<std::optional<ChatBackground>> pickImage(QString conversationId) = 0;
    // The conversation goes back to no background.
    virtual QCoro::Task<> remove(QString conversationId) = 0;
    // Deletes the background of every conversation.
    virtual QCoro::Task<> clearAll() = 0;

signals:
    void revisionChanged(int revision);

protected:
    void raiseRevision();

private:
    int revision_ = 0;
};

// The window's backgrounds (files under the documents folder). Throws
// StateError when the credential store has not been initialised.
extern const Provider<ChatBackgroundRepository> chatBackgroundRepositoryProvider;

} // namespace tessaro
