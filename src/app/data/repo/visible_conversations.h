#pragma once

#include "data/repo/conversation_list_model.h"

namespace tessaro {

class HiddenConversationsNotifier;

// The conversation list without the conversations the user hid, recomputed
// whenever the list or the hidden set changes. Both sources must outlive it.
class VisibleConversations final : public ConversationListModel {
    Q_OBJECT

public:
    VisibleConversations(ConversationListModel& all, HiddenConversationsNotifier& hidden,
                         QObject* parent = nullptr);

private:
    void recompute();

    ConversationListModel& all_;
    HiddenConversationsNotifier& hidden_;
};

} // namespace tessaro
