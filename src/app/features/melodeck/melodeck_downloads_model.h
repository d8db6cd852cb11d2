#pragma once

#include "features/melodeck/melodeck_screen_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace tessaro {

class OverlayPresenter;

// The downloads page: one row per downloaded song, in the records' order; a
// tap plays them all from there, a long press or a right click asks and
// then deletes one. Missing names are completed once when it opens.
class MelodeckDownloadsModel : public MelodeckScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    using Confirm = std::function<QCoro::Task<bool>(QQuickItem* context, QString message)>;

    explicit MelodeckDownloadsModel(QObject* parent = nullptr);
    ~MelodeckDownloadsModel() override;

    [[nodiscard]] QVariantList rows() const;

    Q_INVOKABLE void play(int row);
    Q_INVOKABLE void remove(int row, QQuickItem* context);
    QCoro::Task<> runRemove(int row, QQuickItem* context);

    // For tests: the question instead of the window's dialog.
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

protected:
    void attach() override;

private:
    Confirm confirm_;
    std::shared_ptr<OverlayPresenter> presenter_;
};

} // namespace tessaro
