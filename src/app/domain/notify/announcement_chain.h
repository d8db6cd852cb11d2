#pragma once

#include "core/model/app_setting.h"
#include "data/model/conversation.h"
#include "data/model/message.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <deque>
#include <optional>

namespace tessaro {

class MessageNotifier;

// The announcements of new messages, outside the work that stored them: a
// frame hands its announcement over and goes on, so no frame waits for a
// sound. They start one after another in the order they were handed over. A
// notification (the window behind) is shown before the next one starts; an
// alert (the window in front) only has to have started: its sound is the
// alerter's to wait for, and a sound still playing keeps the alerts after it
// to a vibration, so a burst of messages plays one sound.
class AnnouncementChain final : public QObject {
public:
    explicit AnnouncementChain(MessageNotifier& notifier, QObject* parent = nullptr);

    void push(std::optional<Conversation> conversation, Message message, QString myUserId,
              AppSetting setting);

    // Announcements handed over and not yet started.
    [[nodiscard]] std::size_t pending() const { return pending_.size(); }

private:
    struct Pending {
        std::optional<Conversation> conversation;
        Message message;
        QString myUserId;
        AppSetting setting;
    };

    QCoro::Task<> drain();

    MessageNotifier& notifier_;
    std::deque<Pending> pending_;
    bool draining_ = false;
};

} // namespace tessaro
