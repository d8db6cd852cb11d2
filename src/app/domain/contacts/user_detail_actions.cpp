/*
 * Derives the buttons of a user's detail page, with send as the base: call, webrtc and del all
 * require it.
 */
#include "domain/contacts/user_detail_actions.h"

#include <algorithm>

namespace tessaro {

bool isMobileAccount(const QString& account)
{
    const QString text = account.trimmed();
    // The length test comes first, so that reading positions 0 and 1 is valid even for an empty
    // account.
    if (text.size() != 11 || text.at(0) != u'1' || text.at(1) < u'3' || text.at(1) > u'9')
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; });
}

UserDetailActions userDetailActionsOf(const UserDetail& detail, const QString& selfId,
                                      qint64 runMode, bool oneToOneChatAllowed, bool callsAllowed)
{
    // With an empty selfId no page counts as one's own.
    const bool self = !selfId.isEmpty() && selfId == detail.id;
    const bool isFriend = detail.isFriend();
    UserDetailActions actions;
    actions.send = !self && (runMode == 1 || isFriend);
    actions.call = actions.send && isMobileAccount(detail.account);
    actions.webrtc = actions.send && callsAllowed && oneToOneChatAllowed;
    actions.add = !self && runMode == 2 && !isFriend;
    // In run mode 2 send already implies a friend, so del needs no check of its own.
    actions.del = actions.send && runMode == 2;
    return actions;
}

} // namespace tessaro
