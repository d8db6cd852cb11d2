#pragma once

#include "core/platform/provider.h"
#include "data/model/friend_apply.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace tessaro {

class FriendApi;

// One page of friend applications.
struct ApplyPageResult {
    QList<FriendApply> rows;
    // The server's count of applications in the tab.
    qint64 total = 0;
    // The page number that was asked for.
    int page = 1;

    bool operator==(const ApplyPageResult&) const = default;
};

// Reads and answers friend applications for the new-friends page. Nothing is
// stored locally: an accepted friend reaches the contact table with the next
// contact synchronisation. Server failures reach the caller unchanged.
class FriendApplyRepository {
public:
    static constexpr int pageLimit = 10;

    explicit FriendApplyRepository(FriendApi& friends) : friends_(friends) {}

    QCoro::Task<ApplyPageResult> page(int page, ApplyTab tab);
    // Accepts or refuses one application; gives the server's message text
    // ("" when it sent none). An empty friend id fails with an
    // UnknownApiException before anything is sent.
    QCoro::Task<QString> respond(bool accept, QString friendId);

private:
    FriendApi& friends_;
};

extern const Provider<FriendApplyRepository> friendApplyRepositoryProvider;

} // namespace tessaro
