#pragma once

#include "core/i18n/translate.h"
#include "core/platform/window_container.h"
#include "data/model/forward_target.h"

#include <QAbstractListModel>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tessaro {

class ForwardTargetsValue;

// The forward picker's list: friends, then groups, filtered by the keyword
// (name or pinyin); up to five chosen in the order of choosing, the choice
// kept while the keyword hides a target. Made by the sheet, it holds the
// window's candidates for the sheet's life only, so every opening asks the
// server again.
class ForwardPickerModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString excludeId MEMBER excludeId_ NOTIFY changed)
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(int chosenCount READ chosenCount NOTIFY changed)
    Q_PROPERTY(int limit READ limit CONSTANT)
    // Changes when texts should be read again through t().
    Q_PROPERTY(int revision MEMBER revision_ NOTIFY changed)

public:
    static constexpr int kLimit = 5;

    enum Role { IdRole = Qt::UserRole + 1, LabelRole, AvatarRole, IsGroupRole, CheckedRole };

    explicit ForwardPickerModel(QObject* parent = nullptr);
    ~ForwardPickerModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void classBegin() override {}
    void componentComplete() override;

    // For tests and the window glue: texts and toasts.
    void setTexts(Translate translate, std::function<void(const QString&)> toast);
    // The candidates once they are known, or the failure of the friend list.
    void setTargets(const QList<ForwardTarget>& targets);
    void setFailed();

    [[nodiscard]] QString keyword() const { return keyword_; }
    void setKeyword(const QString& keyword);
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] int chosenCount() const { return int(chosen_.size()); }
    [[nodiscard]] int limit() const { return kLimit; }
    [[nodiscard]] const QList<ForwardTarget>& chosen() const { return chosen_; }

    Q_INVOKABLE QString t(const QString& key) const;
    // Chooses or un-chooses the target of a shown row; a sixth choice is
    // refused with a toast. Whether the choice changed.
    Q_INVOKABLE bool toggle(int row);
    // The chosen targets in choice order as maps for the sheet's answer, or
    // undefined (with a toast) when nobody is chosen: the sheet stays.
    Q_INVOKABLE QVariant complete();

    // The sheet's answer back as targets; empty for anything else.
    [[nodiscard]] static QList<ForwardTarget> targetsOfAnswer(const QVariant& answer);

signals:
    void changed();

private:
    void refilter();
    void follow(ForwardTargetsValue& value);

    QString excludeId_;
    QString keyword_;
    bool loading_ = true;
    bool failed_ = false;
    QList<ForwardTarget> targets_;
    QList<ForwardTarget> shown_;
    QList<ForwardTarget> chosen_;
    Translate translate_;
    std::function<void(const QString&)> toast_;
    Watched<ForwardTargetsValue> held_;
    int revision_ = 0;
};

} // namespace tessaro
