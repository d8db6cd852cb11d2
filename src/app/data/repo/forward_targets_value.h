#pragma once

#include "core/platform/provider.h"
#include "core/util/wait_list.h"
#include "data/model/forward_target.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <exception>

namespace tessaro {

class ContactRepository;

// The forward candidates without one id, as a value that arrives later: the
// repository is asked once, when this object is made, and its answer, a
// failure included, is kept for the object's life. Nothing refreshes it.
class ForwardTargetsValue final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)

public:
    ForwardTargetsValue(ContactRepository& repository, QString excludeId,
                        QObject* parent = nullptr);
    ~ForwardTargetsValue() override;

    [[nodiscard]] const QString& excludeId() const { return excludeId_; }
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] bool failed() const { return !loading_ && error_ != nullptr; }
    // Empty while loading and after a failure.
    [[nodiscard]] const QList<ForwardTarget>& targets() const { return targets_; }

    // The candidates once they are known, or the fetch's failure thrown
    // again. Throws OwnerGone when this object ends first.
    QCoro::Task<QList<ForwardTarget>> get();

signals:
    // Once, when the answer arrives.
    void changed();

private:
    QCoro::Task<> fetch(ContactRepository& repository);

    QString excludeId_;
    bool loading_ = true;
    QList<ForwardTarget> targets_;
    std::exception_ptr error_;
    WaitList waiters_;
};

// Keyed by the id to leave out: the open conversation's id when a message
// is forwarded, an empty text when a card is shared. Each key is fetched on
// its first read and kept for the life of the window's container.
extern const Family<QString, ForwardTargetsValue> forwardTargetsProvider;

} // namespace tessaro
