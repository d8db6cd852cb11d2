#pragma once

#include "core/i18n/translate.h"
#include "core/webrtc/call_media_stream.h"
#include "features/group_call/group_call_members_model.h"
#include "features/group_call/group_call_screen_state.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// The stage of the group-call page: which of its views shows, and what that
// view draws. It holds no state of its own and follows the page's state.
class GroupCallStageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the group-call page")
    // "failure", "joining", "screen", "ownScreen", "speaker", "wall".
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(tessaro::CallMediaStream* screenStream READ screenStream NOTIFY changed)
    Q_PROPERTY(QString sharingLabel READ sharingLabel NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The failure view: what it says and what its first button does ("try
    // again", or move the call back from the user's other device).
    Q_PROPERTY(bool movedAway READ movedAway NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(QString retryText READ retryText NOTIFY changed)
    // The speaker view's main member: {memberId, name, avatar, muted, sharing}.
    Q_PROPERTY(QVariantMap speaker READ speaker NOTIFY changed)
    // The wall's tiles: the members in the call.
    Q_PROPERTY(tessaro::GroupCallMembersModel* wallMembers READ wallMembers CONSTANT)
    // The speaker view's strip: the members in the call but the speaker.
    Q_PROPERTY(tessaro::GroupCallMembersModel* stripMembers READ stripMembers CONSTANT)

public:
    explicit GroupCallStageModel(QObject* parent = nullptr);

    void update(const GroupCallScreenState& state, const Translate& t);

    [[nodiscard]] QString kind() const { return kind_; }
    [[nodiscard]] CallMediaStream* screenStream() const { return screenStream_; }
    [[nodiscard]] QString sharingLabel() const { return sharingLabel_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] bool movedAway() const { return movedAway_; }
    [[nodiscard]] QString failureText() const { return failureText_; }
    [[nodiscard]] QString retryText() const { return retryText_; }
    [[nodiscard]] QVariantMap speaker() const { return speaker_; }
    [[nodiscard]] GroupCallMembersModel* wallMembers() const { return wall_; }
    [[nodiscard]] GroupCallMembersModel* stripMembers() const { return strip_; }

    // The walls and strips at the stage's size. Narrow sizes are in rpx.
    // {columns, cellWidth, cellHeight, gap}
    Q_INVOKABLE QVariantMap narrowWall(qreal widthRpx) const;
    // {sideMargin, columns, cellWidth, cellHeight, gap, padding}
    Q_INVOKABLE QVariantMap wideWall(qreal width) const;
    // The strip's height in rpx, 0 for none; and its tiles' avatar.
    Q_INVOKABLE qreal narrowStrip(qreal stageHeight, qreal pixelsPerRpx) const;
    Q_INVOKABLE qreal narrowStripAvatar(qreal stripRpx) const;
    // The strip's height in pixels, 0 for none.
    Q_INVOKABLE qreal wideStrip(qreal stageHeight) const;

signals:
    void changed();

private:
    QString kind_;
    QPointer<CallMediaStream> screenStream_;
    QString sharingLabel_;
    QString error_;
    bool movedAway_ = false;
    QString failureText_;
    QString retryText_;
    QVariantMap speaker_;
    GroupCallMembersModel* wall_;
    GroupCallMembersModel* strip_;
};

} // namespace tessaro
