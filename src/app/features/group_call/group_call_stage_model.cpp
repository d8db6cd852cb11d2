/*
 * Turns one snapshot of the call into what the stage draws. update() picks a single view through
 * the stage rules, then refills the texts, the screen stream, the speaker map and the two member
 * lists, and announces them together with one signal. The size methods can be called between
 * updates: they combine a size given by the caller with the row counts the last update left in the
 * lists.
 */
#include "features/group_call/group_call_stage_model.h"

#include "features/group_call/group_call_page_texts.h"
#include "features/group_call/group_call_stage_rules.h"

namespace tessaro {

GroupCallStageModel::GroupCallStageModel(QObject* parent)
    : QObject(parent), wall_(new GroupCallMembersModel(this)),
      strip_(new GroupCallMembersModel(this))
{
    // Gives a valid view name before the first update.
    kind_ = groupCallStageKindName(GroupCallStageKind::joining);
}

void GroupCallStageModel::update(const GroupCallScreenState& state, const Translate& t)
{
    const QList<GroupCallScreenMember> inCall = state.inCallMembers();
    // Null without an active speaker; the stage then falls to another view and the strip list
    // leaves nobody out.
    const GroupCallScreenMember* speaker =
        state.activeSpeaker ? state.member(*state.activeSpeaker) : nullptr;
    const GroupCallStageKind kind = groupCallStageKindOf(
        {state.phase, !state.screenStream.isNull(), state.screenSharing, speaker != nullptr,
         int(inCall.size())});

    kind_ = groupCallStageKindName(kind);
    // A rebuild never chooses the screen view, so a stream still in the state is held back until
    // the call is joined again.
    screenStream_ = kind == GroupCallStageKind::screen ? state.screenStream : nullptr;
    sharingLabel_.clear();
    if (kind == GroupCallStageKind::screen) {
        const GroupCallScreenMember* sharer = state.member(state.screenUserId);
        const QString name = sharer ? groupCallMemberName(sharer->name, sharer->isMe, t)
                                    : t(QStringLiteral("group.user"), {});
        sharingLabel_ = t(QStringLiteral("group.callIsSharing"), {{QStringLiteral("name"), name}});
    }
    error_ = state.error;
    movedAway_ = state.movedAway;
    failureText_ =
        t(movedAway_ ? QStringLiteral("group.callMovedAway") : QStringLiteral("group.callFailed"),
          {});
    retryText_ = t(
        movedAway_ ? QStringLiteral("group.callMoveHere") : QStringLiteral("group.callRetry"), {});

    QList<GroupCallMemberRow> wall;
    QList<GroupCallMemberRow> strip;
    for (const GroupCallScreenMember& m : inCall) {
        const GroupCallMemberRow row = groupCallMemberRowOf(m, t);
        wall << row;
        if (!speaker || m.id != speaker->id)
            strip << row;
    }
    speaker_.clear();
    if (kind == GroupCallStageKind::speaker) {
        // The speaker kind needs speakerFound, which was set from this pointer, so it is not null
        // here.
        const GroupCallMemberRow row = groupCallMemberRowOf(*speaker, t);
        speaker_ = {{QStringLiteral("memberId"), row.id},
                    {QStringLiteral("name"), row.name},
                    {QStringLiteral("avatar"), row.avatar},
                    {QStringLiteral("muted"), row.muted},
                    {QStringLiteral("sharing"), row.sharing}};
    }
    // The list of a view that is not showing is emptied. Both are set before changed(), so a
    // handler that asks for sizes gets the new counts.
    wall_->setRows(kind == GroupCallStageKind::wall ? wall : QList<GroupCallMemberRow>());
    strip_->setRows(kind == GroupCallStageKind::speaker ? strip : QList<GroupCallMemberRow>());
    emit changed();
}

QVariantMap GroupCallStageModel::narrowWall(qreal widthRpx) const
{
    const NarrowWallGeometry g = narrowWallGeometry(widthRpx, wall_->count());
    return {{QStringLiteral("columns"), g.columns},
            {QStringLiteral("cellWidth"), g.cellWidth},
            {QStringLiteral("cellHeight"), g.cellHeight},
            {QStringLiteral("gap"), NarrowWallGeometry::gap}};
}

QVariantMap GroupCallStageModel::wideWall(qreal width) const
{
    const WideWallGeometry g = wideWallGeometry(width, wall_->count());
    return {{QStringLiteral("sideMargin"), g.sideMargin},
            {QStringLiteral("columns"), g.columns},
            {QStringLiteral("cellWidth"), g.cellWidth},
            {QStringLiteral("cellHeight"), g.cellHeight},
            {QStringLiteral("gap"), WideWallGeometry::gap},
            {QStringLiteral("padding"), WideWallGeometry::verticalPadding}};
}

qreal GroupCallStageModel::narrowStrip(qreal stageHeight, qreal pixelsPerRpx) const
{
    return narrowStripHeight(stageHeight, pixelsPerRpx).value_or(0);
}

qreal GroupCallStageModel::narrowStripAvatar(qreal stripRpx) const
{
    // Qualified because the method hides the free function of the same name; a bare call would
    // recurse without end.
    return tessaro::narrowStripAvatar(stripRpx);
}

qreal GroupCallStageModel::wideStrip(qreal stageHeight) const
{
    // Outside the speaker view the strip has no rows, which gives 0.
    return wideStripHeight(stageHeight, strip_->count()).value_or(0);
}

} // namespace tessaro
