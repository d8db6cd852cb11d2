#pragma once

#include "data/model/user_search_result.h"
#include "data/repo/row_diff_list_model.h"
#include "features/people/people_services.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// The users one search found, in the server's order.
class UserSearchRows final : public RowDiffListModel<UserSearchResult> {
    Q_OBJECT
public:
    enum Role { UserIdRole = Qt::UserRole + 1, NameRole, AvatarRole, IsFriendRole };
    using RowDiffListModel::RowDiffListModel;

    void setRows(const QList<UserSearchResult>& rows);
    [[nodiscard]] const QList<UserSearchResult>& rows() const { return rows_; }
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<UserSearchResult> rows_;
};

// The view model of the user search: a keyword the user submits, the users
// found, and opening a found user's page or the chat with a friend. Only the
// newest search's answer is shown, whichever answer arrives last.
class UserSearchPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool searched READ searched NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit UserSearchPageModel(QObject* parent = nullptr);

    void setServices(PeopleServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] UserSearchRows* rowsModel() { return &rows_; }
    [[nodiscard]] QObject* rowsObject() { return &rows_; }
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] bool searched() const { return searched_; }
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const;
    Q_INVOKABLE void search(const QString& keyword);
    Q_INVOKABLE void openDetail(int row);
    Q_INVOKABLE void sendMessage(int row);

    QCoro::Task<> runSearch(QString keyword);
    QCoro::Task<> runSendMessage(QString userId);

signals:
    void changed();

private:
    PeopleServices services_;
    UserSearchRows rows_;
    bool loading_ = false;
    bool searched_ = false;
    quint64 latest_ = 0;
    int revision_ = 0;
};

} // namespace tessaro
