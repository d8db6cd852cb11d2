#pragma once

#include "data/model/conversation_rules.h"

#include <QObject>
#include <QStringList>

namespace tessaro {

class ConversationListModel;

// The badge figures (unread total, mention total, the conversations with
// something unread) of a conversation list, kept up to date with it. The list
// must outlive it.
class ConversationTotals final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 unread READ unread NOTIFY totalsChanged)
    Q_PROPERTY(qint64 at READ at NOTIFY totalsChanged)
    Q_PROPERTY(QStringList ids READ ids NOTIFY totalsChanged)

public:
    explicit ConversationTotals(ConversationListModel& list, QObject* parent = nullptr);

    [[nodiscard]] const Totals& totals() const { return totals_; }
    [[nodiscard]] qint64 unread() const { return totals_.unread; }
    [[nodiscard]] qint64 at() const { return totals_.at; }
    [[nodiscard]] QStringList ids() const { return totals_.ids; }

signals:
    void totalsChanged();

private:
    void recompute();

    ConversationListModel& list_;
    Totals totals_;
};

} // namespace tessaro
