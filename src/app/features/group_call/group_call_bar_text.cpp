/*
 * Chooses the strip's text and action from the user's own call and the live one.
 */
#include "features/group_call/group_call_bar_text.h"

namespace tessaro {

namespace {

// An unknown count or one below 1 gives the general wording: 3 names three people, 0 only says
// that a call is running.
QString peopleOr(std::optional<qint64> people, const Translate& t)
{
    if (people && *people >= 1)
        return t(QStringLiteral("group.callPeople"), {{QStringLiteral("n"), QString::number(*people)}});
    return t(QStringLiteral("group.callInProgress"), {});
}

} // namespace

std::optional<GroupCallBarText> barText(std::optional<int> session,
                                        const std::optional<GroupCallLive>& live,
                                        const Translate& t)
{
    // Tests for presence, not the number, so an own call with 0 members still offers the return.
    if (session)
        return GroupCallBarText{peopleOr(*session, t), t(QStringLiteral("group.callReturn"), {})};
    if (live)
        return GroupCallBarText{peopleOr(live->members, t),
                                t(QStringLiteral("group.callLiveJoin"), {})};
    return std::nullopt;
}

} // namespace tessaro
