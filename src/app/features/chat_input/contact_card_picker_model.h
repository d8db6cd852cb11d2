#pragma once

#include "data/model/contact.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQmlIntegration>
#include <optional>

namespace tessaro {

class AppI18n;
class ContactListModel;
class NoticeBus;
class SessionStore;
class WindowContainer;

// What the contact card picker reads from its window; a test gives its own.
struct ContactCardPickerServices {
    // The stored friends, following every change.
    ContactListModel* friends = nullptr;
    SessionStore* session = nullptr;
    NoticeBus* notices = nullptr;
    AppI18n* i18n = nullptr;

    [[nodiscard]] static ContactCardPickerServices from(WindowContainer& container);
};

// The contact card picker sheet: one friend out of the stored ones, with a
// search field. The choice holds while the keyword hides it and while the
// list changes, even when the friend leaves the list.
class ContactCardPickerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY changed)
    // {id, name, avatar, checked}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool circleAvatar READ circleAvatar NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit ContactCardPickerModel(QObject* parent = nullptr);

    void setServices(ContactCardPickerServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] const QString& keyword() const { return keyword_; }
    void setKeyword(const QString& keyword);
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] bool circleAvatar() const;
    [[nodiscard]] int revision() const { return revision_; }
    [[nodiscard]] const std::optional<Contact>& selected() const { return selected_; }

    Q_INVOKABLE QString t(const QString& key) const;
    Q_INVOKABLE void choose(const QString& id);
    // The chosen friend as the sheet's answer ({id, name, realName, avatar,
    // account}); undefined, with the toast, while nobody is chosen.
    Q_INVOKABLE QVariant complete() const;

    // The friend of such an answer.
    [[nodiscard]] static Contact contactOf(const QVariantMap& answer);

signals:
    void changed();

private:
    ContactCardPickerServices services_;
    QString keyword_;
    std::optional<Contact> selected_;
    int revision_ = 0;
};

} // namespace tessaro
