/*
 * Holds three lists behind the picker: the candidates, the rows that pass the keyword, and the
 * chosen targets. componentComplete watches the window's candidates, and follow feeds each settled
 * state into setTargets or setFailed; these and setKeyword end in refilter, which rebuilds the
 * rows without touching the choice. toggle edits the choice, and complete packs it into maps that
 * targetsOfAnswer unpacks on the other side of the sheet.
 */
#include "features/message_media/forward_picker_model.h"
#include "features/message_media/window_texts.h"

#include "core/platform/window_context.h"
#include "data/repo/forward_targets_value.h"
#include "domain/contacts/forward_target_filter.h"

#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>

namespace tessaro {

namespace {

// Only the ids are compared, so a row stays checked when a new candidate list brings the same
// target with a changed name.
bool holds(const QList<ForwardTarget>& list, const QString& id)
{
    return std::any_of(list.cbegin(), list.cend(),
                       [&id](const ForwardTarget& t) { return t.id == id; });
}

} // namespace

ForwardPickerModel::ForwardPickerModel(QObject* parent) : QAbstractListModel(parent) {}

ForwardPickerModel::~ForwardPickerModel() = default;

int ForwardPickerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant ForwardPickerModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ForwardTarget& target = shown_.at(index.row());
    switch (role) {
    case IdRole:
        return target.id;
    case LabelRole:
        return forwardTargetLabel(target, QStringLiteral("（") + t(QStringLiteral("user.group")) +
                                              QStringLiteral("）"));
    case AvatarRole:
        return target.avatar;
    case IsGroupRole:
        return target.isGroup == 1;
    case CheckedRole:
        return holds(chosen_, target.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> ForwardPickerModel::roleNames() const
{
    return {{IdRole, "targetId"},
            {LabelRole, "label"},
            {AvatarRole, "avatar"},
            {IsGroupRole, "isGroup"},
            {CheckedRole, "checked"}};
}

void ForwardPickerModel::componentComplete()
{
    // QML calls this after the initial property values are set, so excludeId_ already holds the
    // sheet's value when it keys the watch below.
    WindowContext* context = WindowContext::of(qmlEngine(this));
    if (!context)
        return;
    WindowContainer& c = context->container();
    WindowTexts texts = windowTexts(c);
    setTexts(std::move(texts.translate), std::move(texts.toast));
    // Stored in held_ first, since follow keeps a reference to the value and needs it alive beyond
    // this call.
    held_ = c.watch(forwardTargetsProvider, excludeId_);
    follow(*held_);
}

void ForwardPickerModel::follow(ForwardTargetsValue& value)
{
    const auto apply = [this, &value] {
        // A value that is loading again leaves the present rows in place.
        if (value.loading())
            return;
        if (value.failed())
            setFailed();
        else
            setTargets(value.targets());
    };
    connect(&value, &ForwardTargetsValue::changed, this, apply);
    // The value may have settled before the connection was made, and then no signal would bring
    // its state, so it is read once directly.
    apply();
}

void ForwardPickerModel::setTexts(Translate translate, std::function<void(const QString&)> toast)
{
    translate_ = std::move(translate);
    toast_ = std::move(toast);
    // QML cannot see that t() now answers differently; a binding that also reads revision is
    // evaluated again.
    ++revision_;
    emit changed();
}

QString ForwardPickerModel::t(const QString& key) const
{
    return translate_ ? translate_(key, {}) : key;
}

void ForwardPickerModel::setTargets(const QList<ForwardTarget>& targets)
{
    targets_ = targets;
    loading_ = false;
    failed_ = false;
    refilter();
}

void ForwardPickerModel::setFailed()
{
    // Only the candidates go; chosen_ is kept, so complete can still answer with targets picked
    // before the failure.
    targets_.clear();
    loading_ = false;
    failed_ = true;
    refilter();
}

void ForwardPickerModel::setKeyword(const QString& keyword)
{
    if (keyword == keyword_)
        return;
    keyword_ = keyword;
    refilter();
}

void ForwardPickerModel::refilter()
{
    // Any number of rows may come or go, so the view gets a full reset; shown_ must change only
    // between the two calls.
    beginResetModel();
    shown_ = searchForwardTargets(targets_, keyword_);
    endResetModel();
    emit changed();
}

bool ForwardPickerModel::toggle(int row)
{
    if (row < 0 || row >= shown_.size())
        return false;
    const ForwardTarget target = shown_.at(row);
    const auto at = std::find_if(chosen_.begin(), chosen_.end(),
                                 [&target](const ForwardTarget& t) { return t.id == target.id; });
    // Un-choosing is tested before the limit, so a full choice of five can still be reduced.
    // Dropping A from A, B, C and picking it again gives B, C, A.
    if (at != chosen_.end()) {
        chosen_.erase(at);
    } else if (chosen_.size() < kLimit) {
        chosen_.append(target);
    } else {
        if (toast_)
            toast_(t(QStringLiteral("message.forwardLimit")));
        return false;
    }
    // Duplicated rows of one target change together.
    for (qsizetype i = 0; i < shown_.size(); ++i) {
        if (shown_.at(i).id == target.id)
            emit dataChanged(index(int(i)), index(int(i)), {CheckedRole});
    }
    emit changed();
    return true;
}

QVariant ForwardPickerModel::complete()
{
    if (chosen_.isEmpty()) {
        if (toast_)
            toast_(t(QStringLiteral("message.chooseUser")));
        return {};
    }
    QVariantList answer;
    // The keys must match those read in targetsOfAnswer; a differing one would come back as an
    // empty or zero field.
    for (const ForwardTarget& target : chosen_)
        answer.append(QVariantMap{{QStringLiteral("id"), target.id},
                                  {QStringLiteral("displayName"), target.displayName},
                                  {QStringLiteral("avatar"), target.avatar},
                                  {QStringLiteral("namePy"), target.namePy},
                                  {QStringLiteral("isGroup"), target.isGroup}});
    return answer;
}

QList<ForwardTarget> ForwardPickerModel::targetsOfAnswer(const QVariant& answer)
{
    QList<ForwardTarget> targets;
    const QVariantList rows = answer.toList();
    for (const QVariant& row : rows) {
        const QVariantMap map = row.toMap();
        ForwardTarget target;
        target.id = map.value(QStringLiteral("id")).toString();
        target.displayName = map.value(QStringLiteral("displayName")).toString();
        target.avatar = map.value(QStringLiteral("avatar")).toString();
        target.namePy = map.value(QStringLiteral("namePy")).toString();
        target.isGroup = map.value(QStringLiteral("isGroup")).toLongLong();
        // A row that is no map, or has no id, arrives here with an empty id and is dropped.
        if (!target.id.isEmpty())
            targets.append(target);
    }
    return targets;
}

} // namespace tessaro
