/*
 * Declares the state QML binds to while friends are picked for a group. The route sets the group
 * and the requester, the search field sets the keyword, and the candidates property stays one
 * object whose rows change. Separate signals carry the selection and the translations, so ticking
 * a friend does not make bindings on the loading state run again.
 */
#pragma once

#include "data/repo/contact_list_model.h"
#include "features/chat_info/chat_info_services.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQmlIntegration>

namespace tessaro {

// The view model of the page that picks friends to add to a group: the
// friends who are not members yet, filtered by the keyword and sorted by
// their index letter; the choice keeps its order and survives filtering.
class GroupMemberPickerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString groupId READ groupId WRITE setGroupId NOTIFY stateChanged)
    // Told membersAdded() once the server accepted an addition.
    Q_PROPERTY(QObject* requester READ requester WRITE setRequester NOTIFY stateChanged)
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(QObject* candidates READ candidatesObject CONSTANT)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    explicit GroupMemberPickerModel(QObject* parent = nullptr);

    // May be called directly instead of waiting for componentComplete(), which does nothing once
    // services were given.
    void setServices(ChatInfoServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] const QString& groupId() const { return groupId_; }
    void setGroupId(const QString& id);
    [[nodiscard]] QObject* requester() const { return requester_; }
    void setRequester(QObject* requester);
    [[nodiscard]] const QString& keyword() const { return keyword_; }
    void setKeyword(const QString& keyword);
    [[nodiscard]] bool loading() const { return loading_; }
    // Counts the whole selection, including friends the current keyword hides.
    [[nodiscard]] int selectedCount() const { return int(selected_.size()); }
    [[nodiscard]] const QStringList& selected() const { return selected_; }
    [[nodiscard]] ContactListModel* candidates() { return &candidates_; }
    [[nodiscard]] QObject* candidatesObject() { return &candidates_; }
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const { return services_.t(key); }
    // Being a method it has no notify signal of its own; a binding must also read selectedCount to
    // follow the ticks.
    Q_INVOKABLE bool isSelected(const QString& id) const { return selected_.contains(id); }
    Q_INVOKABLE void toggle(const QString& id);
    Q_INVOKABLE void submit();

    QCoro::Task<> loadMembers();
    QCoro::Task<> runSubmit();

signals:
    void stateChanged();
    void selectionChanged();
    void revisionChanged();

private:
    void recompute();

    ChatInfoServices services_;
    bool completed_ = false;
    QString groupId_;
    // Turns null by itself when the requesting object is destroyed, so it is tested before use.
    QPointer<QObject> requester_;
    QString keyword_;
    // Starts true, so the page shows its spinner from the first frame, before the deferred load
    // begins.
    bool loading_ = true;
    bool submitting_ = false;
    QStringList memberIds_;
    // Friend ids in the order they were picked, which is also the order sent to the server.
    QStringList selected_;
    ContactListModel candidates_;
    // Only ever grows; a binding that reads it next to tr() is evaluated again when the language
    // changes.
    int revision_ = 0;
};

} // namespace tessaro
