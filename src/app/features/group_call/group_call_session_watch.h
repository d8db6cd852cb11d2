#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

namespace tessaro {

class GroupCallSession;
class GroupCallSessionHost;

// Calls back on every notification of the window's session host and on
// every change of the running call's view, as long as it lives: the
// group-call screens redraw from what they read then.
class GroupCallSessionWatch final : public QObject {
    Q_OBJECT
public:
    GroupCallSessionWatch(GroupCallSessionHost& host, std::function<void()> changed,
                          QObject* parent = nullptr);

private:
    void follow();

    QPointer<GroupCallSessionHost> host_;
    QPointer<GroupCallSession> session_;
    QMetaObject::Connection sessionConnection_;
    std::function<void()> changed_;
};

} // namespace tessaro
