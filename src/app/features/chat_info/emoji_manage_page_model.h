#pragma once

#include "core/util/custom_emoji.h"
#include "features/conversations/screen_basics.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVariantList>
#include <QtQmlIntegration>
#include <functional>
#include <memory>

namespace tessaro {

class CustomEmojiList;
class EmojiRepository;
class MediaPicker;
class WindowContainer;

// What the sticker page reads from its window; tests fill in their own.
struct EmojiManageServices {
    ScreenBasics basics;
    EmojiRepository* repository = nullptr;
    // The window's sticker list, which the chat's emoji panel reads too.
    QPointer<CustomEmojiList> list;
    MediaPicker* picker = nullptr;
    // The danger-style confirmation: true only when confirmed.
    std::function<QCoro::Task<bool>(QQuickItem* context, QString message)> confirm;
    std::shared_ptr<void> keep;

    [[nodiscard]] static EmojiManageServices from(WindowContainer& container);
};

// The largest sticker file accepted: 2 MiB (exactly 2 MiB passes).
inline constexpr qint64 kMaxStickerBytes = 2 * 1024 * 1024;

// The view model of the sticker management page: the user's stickers as a
// grid after the upload tile, uploading from picked images, and in
// selection mode moving the chosen ones to the front or deleting them.
class EmojiManagePageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickItem* context MEMBER context_)
    Q_PROPERTY(bool managing READ managing NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The list has answered at least once (also with a failure).
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    // [{id, src}] in the server's order.
    Q_PROPERTY(QVariantList stickers READ stickers NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    explicit EmojiManagePageModel(QObject* parent = nullptr);
    ~EmojiManagePageModel() override;

    void setServices(EmojiManageServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] bool managing() const { return managing_; }
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] int count() const;
    [[nodiscard]] int selectedCount() const { return int(selected_.size()); }
    [[nodiscard]] const QList<qint64>& selected() const { return selected_; }
    [[nodiscard]] QVariantList stickers() const;
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const { return services_.basics.text(key); }
    Q_INVOKABLE bool isSelected(qint64 id) const { return selected_.contains(id); }
    Q_INVOKABLE void toggleManage();
    Q_INVOKABLE void toggleCheck(qint64 id);
    Q_INVOKABLE void upload();
    Q_INVOKABLE void moveToFront();
    Q_INVOKABLE void remove();

    // The flows, awaitable by tests.
    QCoro::Task<> runUpload();
    QCoro::Task<> runMoveToFront();
    QCoro::Task<> runRemove();

signals:
    void changed();
    void revisionChanged();

private:
    QCoro::Task<> refresh();
    void toast(const QString& text) const;
    void failed(const QString& line, const std::exception& e);

    EmojiManageServices services_;
    bool completed_ = false;
    QPointer<QQuickItem> context_;
    bool managing_ = false;
    bool busy_ = false;
    bool ready_ = false;
    QList<qint64> selected_;
    int revision_ = 0;
};

} // namespace tessaro
