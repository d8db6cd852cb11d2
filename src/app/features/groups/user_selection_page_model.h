#pragma once

#include "data/repo/contact_list_model.h"
#include "features/people/people_services.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// The view model of creating a group: friends filtered by a keyword and
// ticked in order (preset ids first), the picked ones in the bottom bar, and
// one group created per press, replacing the page by its chat.
class UserSelectionPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
    Q_PROPERTY(QStringList presetIds READ picked WRITE setPresetIds NOTIFY changed)
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY changed)
    Q_PROPERTY(QStringList picked READ picked NOTIFY changed)
    Q_PROPERTY(int pickedCount READ pickedCount NOTIFY changed)
    Q_PROPERTY(QVariantList pickedFriends READ pickedFriends NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit UserSelectionPageModel(QObject* parent = nullptr);

    void setServices(PeopleServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] ContactListModel* rowsModel() { return &rows_; }
    [[nodiscard]] QObject* rowsObject() { return &rows_; }
    // Ticks the ids, in their order, before anything else was ticked.
    void setPresetIds(const QStringList& ids);
    [[nodiscard]] QString keyword() const { return keyword_; }
    void setKeyword(const QString& keyword);
    [[nodiscard]] QStringList picked() const { return picked_; }
    [[nodiscard]] int pickedCount() const { return int(picked_.size()); }
    // {id, avatar} of each picked id that is a friend, in picking order.
    [[nodiscard]] QVariantList pickedFriends() const;
    // "common.checked N group.per", N counting every picked id.
    [[nodiscard]] QString countText() const;
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const;
    Q_INVOKABLE bool isPicked(const QString& id) const { return picked_.contains(id); }
    Q_INVOKABLE void toggle(const QString& id);
    Q_INVOKABLE void submit();

    QCoro::Task<> runSubmit();

signals:
    void changed();

private:
    void rebuild();

    PeopleServices services_;
    ContactListModel rows_;
    QStringList picked_;
    QString keyword_;
    bool touched_ = false;
    bool busy_ = false;
    int revision_ = 0;
};

} // namespace tessaro
