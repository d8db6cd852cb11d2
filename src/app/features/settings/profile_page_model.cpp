/*
 * Edits a copy of the signed-in user's profile and puts it into the session once the server has
 * accepted it. attached() fills the form, and the field setters replace one value each through
 * setForm. save and pickAvatar spawn coroutines with separate busy flags, so one does not block
 * the other. The avatar is not handled through the form: a finished upload goes into the session
 * at once, without a save.
 */
#include "features/settings/profile_page_model.h"

#include "core/media/media_picker.h"
#include "core/net/api_exception.h"
#include "core/platform/window_container.h"
#include "core/store/session_store.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/profile_repository.h"

#include <QPointer>
#include <QUrl>

namespace tessaro {
namespace {

const QString kProfileTag = QStringLiteral("[个人信息]");

// The session's user by then, when it is still the one the change was for.
std::optional<UserInfo> sameUser(const SessionStore& session, const QString& userId)
{
    // Read anew after a request, because a sign-out or another sign-in may have happened during
    // the wait. The user is returned as a copy, so the caller can replace the session's state
    // while using it.
    const auto& current = session.state().user;
    if (!current || current->id != userId)
        return std::nullopt;
    return current;
}

QString localPathOf(const QString& pathOrUrl)
{
    if (pathOrUrl.startsWith(u"file:"))
        return QUrl(pathOrUrl).toLocalFile();
    return pathOrUrl;
}

} // namespace

ProfilePageModel::ProfilePageModel(QObject* parent) : MineScreenModel(parent) {}

void ProfilePageModel::attached()
{
    setForm(ProfileForm::fromUser(session_->state().user));
}

QString ProfilePageModel::account() const
{
    return session_ && session_->state().user ? session_->state().user->account : QString();
}

QString ProfilePageModel::avatarUrl() const
{
    return session_ && session_->state().user ? session_->state().user->avatar : QString();
}

QString ProfilePageModel::storedRealName() const
{
    return session_ && session_->state().user ? session_->state().user->realName : QString();
}

bool ProfilePageModel::nameEditable() const
{
    if (!session_)
        return true;
    const SysInfo& sys = session_->state().config.sysInfo;
    // The name is locked only when runMode is 1 and diyName is not 1: 1 with 0 gives false, 1 with
    // 1 gives true, and any other runMode gives true.
    return sys.runMode != 1 || sys.diyName == 1;
}

QString ProfilePageModel::nameLabel() const
{
    // Without a session the nickname label is used.
    const bool runModeOne = session_ && session_->state().config.sysInfo.runMode == 1;
    return t(runModeOne ? QStringLiteral("user.realname") : QStringLiteral("user.nickname"));
}

void ProfilePageModel::setForm(const ProfileForm& form)
{
    // An equal form emits nothing, which also stops a field bound both ways from triggering itself
    // again.
    if (form == form_)
        return;
    form_ = form;
    emit formChanged();
}

void ProfilePageModel::setRealName(const QString& value)
{
    // copyWith starts from the current form, so edits in the other fields are kept.
    setForm(form_.copyWith({.realName = value}));
}

void ProfilePageModel::setEmail(const QString& value)
{
    setForm(form_.copyWith({.email = value}));
}

void ProfilePageModel::setSex(qint64 value)
{
    setForm(form_.copyWith({.sex = value}));
}

void ProfilePageModel::setMotto(const QString& value)
{
    setForm(form_.copyWith({.motto = value}));
}

void ProfilePageModel::save()
{
    spawn(runSave(), kProfileTag);
}

void ProfilePageModel::pickAvatar()
{
    spawn(runPickAvatar(), kProfileTag);
}

QCoro::Task<> ProfilePageModel::runSave()
{
    if (!container_ || saving_)
        co_return;
    // An invalid form ends here with a toast; nothing is sent and the busy flag was never set.
    if (const auto key = form_.validationErrorKey()) {
        toast(t(*key));
        co_return;
    }
    // A copy of the user at the time of saving: its id later tells whether the session still
    // belongs to the same person.
    const auto user = session_->state().user;
    if (!user)
        co_return;
    // What outlives the page: the window's session and repository.
    SessionStore* session = session_;
    ProfileRepository& profiles = container_->read(profileRepositoryProvider);
    // Also a copy, so typing during the request changes neither what is sent nor what is merged
    // into the session afterwards.
    const ProfileForm form = form_;
    const QPointer<ProfilePageModel> self(this);
    // Every way out frees the button, a reply that went without an answer too.
    const BusyFlag busy(this, saving_, [this] { emit busyChanged(); });
    try {
        co_await profiles.updateProfile(*user, form);
        // Merges into the user the session holds now, not into the older copy, so that other
        // changes made meanwhile are not rolled back. If someone else is signed in by then, the
        // session is left alone.
        if (const auto current = sameUser(*session, user->id))
            session->applyLogin(mergeProfile(*current, form));
        if (self)
            self->toast(self->t(QStringLiteral("common.saveOk")));
    } catch (const ApiException& e) {
        logEvent(kProfileTag, QStringLiteral("保存失败：") + e.message());
        if (self)
            self->toast(e.message());
    }
}

QCoro::Task<> ProfilePageModel::runPickAvatar()
{
    if (!container_ || uploading_)
        co_return;
    const auto user = session_->state().user;
    if (!user)
        co_return;
    SessionStore* session = session_;
    ProfileRepository& profiles = container_->read(profileRepositoryProvider);
    MediaPicker& picker = container_->read(mediaPickerProvider);
    const QPointer<ProfilePageModel> self(this);
    // The busy flag is not set while the picker is open, so a second picker can be started in that
    // time.
    const QList<PickedMedia> picked = co_await picker.pickImages(1);
    // An empty list means nothing was picked. The flag is tested again because another pick may
    // have begun its upload during the wait, and then this one is dropped.
    if (picked.isEmpty() || !self || self->uploading_)
        co_return;
    const BusyFlag busy(this, uploading_, [this] { emit busyChanged(); });
    toast(t(QStringLiteral("common.uploading")));
    try {
        const QString address = co_await profiles.uploadAvatar(localPathOf(picked.first().path));
        // An upload can succeed without giving an address; storing that would blank the avatar, so
        // it is logged and reported as an error.
        if (address.isEmpty()) {
            logEvent(kProfileTag, u"头像上传成功但没拿到地址");
            if (self)
                self->toast(self->t(QStringLiteral("network.error")));
        } else if (const auto current = sameUser(*session, user->id)) {
            // Needs only the session, so the new avatar is stored even when the page has closed
            // meanwhile.
            session->applyLogin(mergeAvatar(*current, address));
        }
    } catch (const OwnerGone&) {
        // Passed on from the first handler, so an owner that is gone is not reported as a failed
        // upload.
        throw;
    } catch (const ApiException& e) {
        logEvent(kProfileTag, QStringLiteral("头像上传失败：") + e.message());
        if (self)
            self->toast(e.message());
    } catch (const std::exception& e) {
        logEvent(kProfileTag, QStringLiteral("选图失败：") + QString::fromUtf8(e.what()));
        if (self)
            self->toast(self->t(QStringLiteral("common.notAuth")));
    }
}

} // namespace tessaro
