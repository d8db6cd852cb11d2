/*
 * Backs a sheet that picks one friend: rows() filters the stored friends by keyword, choose()
 * keeps a copy of the chosen one, and complete() packs it into a map that contactOf() turns back
 * into a contact on the caller's side. Every change of keyword, choice, friends or session raises
 * revision_ and emits changed(), which makes QML read the rows again.
 */
#include "features/chat_input/contact_card_picker_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "data/repo/contact_list_model.h"
#include "data/repo/contact_repository.h"
#include "domain/contacts/contact_index.h"

#include <QQmlEngine>

namespace tessaro {

ContactCardPickerServices ContactCardPickerServices::from(WindowContainer& c)
{
    ContactCardPickerServices s;
    s.friends = &c.read(friendListProvider);
    s.session = &c.read(sessionStoreProvider);
    s.notices = &c.read(noticeBusProvider);
    s.i18n = &c.read(appI18nProvider);
    return s;
}

ContactCardPickerModel::ContactCardPickerModel(QObject* parent) : QObject(parent) {}

void ContactCardPickerModel::setServices(ContactCardPickerServices services)
{
    services_ = std::move(services);
    const auto refresh = [this] {
        ++revision_;
        emit changed();
    };
    if (services_.friends)
        connect(services_.friends, &ContactListModel::contactsChanged, this, refresh);
    if (services_.session)
        connect(services_.session, &SessionStore::stateChanged, this, refresh);
    // Run once by hand so that QML reads the lists that are already there, without waiting for
    // their next change.
    refresh();
}

void ContactCardPickerModel::componentComplete()
{
    // Services given earlier stay in place; the friends pointer is what marks them as given.
    if (services_.friends)
        return;
    if (auto* context = WindowContext::of(qmlEngine(this)))
        setServices(ContactCardPickerServices::from(context->container()));
}

void ContactCardPickerModel::setKeyword(const QString& keyword)
{
    if (keyword_ == keyword)
        return;
    keyword_ = keyword;
    ++revision_;
    emit changed();
}

// Built anew on each read and not cached, so it follows the friend list, the keyword and the
// choice. The ids are compared for `checked`, since selected_ is a copy and not a pointer into the
// list.
QVariantList ContactCardPickerModel::rows() const
{
    QVariantList list;
    if (!services_.friends)
        return list;
    for (const Contact& c : searchContacts(services_.friends->contacts(), keyword_)) {
        list.append(QVariantMap{{QStringLiteral("id"), c.id},
                                {QStringLiteral("name"), c.displayName},
                                {QStringLiteral("avatar"), c.avatar},
                                {QStringLiteral("checked"), selected_ && selected_->id == c.id}});
    }
    return list;
}

bool ContactCardPickerModel::circleAvatar() const
{
    return services_.session && services_.session->state().setting.circleAvatar;
}

QString ContactCardPickerModel::t(const QString& key) const
{
    return services_.i18n && services_.i18n->isLoaded() ? services_.i18n->t(key) : key;
}

// Searches the full list and not the filtered rows. An unknown id changes nothing, so the previous
// choice stays and no signal goes out.
void ContactCardPickerModel::choose(const QString& id)
{
    if (!services_.friends)
        return;
    for (const Contact& c : services_.friends->contacts()) {
        if (c.id == id) {
            // Copied by value, which lets the choice survive the friend's removal from the list;
            // it also keeps the details as they were when chosen.
            selected_ = c;
            ++revision_;
            emit changed();
            return;
        }
    }
}

QVariant ContactCardPickerModel::complete() const
{
    // The invalid QVariant returned here tells the sheet that there is no answer yet.
    if (!selected_) {
        if (services_.notices)
            services_.notices->toast(t(QStringLiteral("chat.chooseOne")));
        return {};
    }
    return QVariantMap{{QStringLiteral("id"), selected_->id},
                       {QStringLiteral("name"), selected_->displayName},
                       {QStringLiteral("realName"), selected_->realName},
                       {QStringLiteral("avatar"), selected_->avatar},
                       {QStringLiteral("account"), selected_->account}};
}

// Must use the same keys as complete(). A missing key yields an empty string, so callers check the
// id, as ChatSendController::pickContact() does.
Contact ContactCardPickerModel::contactOf(const QVariantMap& answer)
{
    Contact c;
    c.id = answer.value(QStringLiteral("id")).toString();
    c.displayName = answer.value(QStringLiteral("name")).toString();
    c.realName = answer.value(QStringLiteral("realName")).toString();
    c.avatar = answer.value(QStringLiteral("avatar")).toString();
    c.account = answer.value(QStringLiteral("account")).toString();
    return c;
}

} // namespace tessaro
