#pragma once

#include <QObject>

namespace tessaro {

class ContactRepository;

// The number of pending friend applications behind the contacts badge. It is
// asked again whenever a screen starts showing it or an answer changed it
// (refresh); only the answer to the latest request is kept. The repository
// must outlive it.
class PendingApplyCount final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit PendingApplyCount(ContactRepository& repository, QObject* parent = nullptr);

    [[nodiscard]] int count() const { return count_; }
    Q_INVOKABLE void refresh();

signals:
    void countChanged(int count);

private:
    void accept(quint64 request, int count);

    ContactRepository& repository_;
    quint64 latestRequest_ = 0;
    int count_ = 0;
};

} // namespace tessaro
