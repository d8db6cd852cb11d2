#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQmlIntegration>
#include <functional>

namespace tessaro {

class AppI18n;
class AppRouter;
class ChatInputModel;
class CustomEmojiList;
class RecentEmojiNotifier;
class WindowContainer;

// What the emoji panel reads from its window; a test gives its own.
struct EmojiPanelServices {
    RecentEmojiNotifier* recent = nullptr;
    // Made (and first asked of the server) when the sticker tab is shown.
    std::function<CustomEmojiList*()> stickers;
    AppRouter* router = nullptr;
    AppI18n* i18n = nullptr;

    [[nodiscard]] static EmojiPanelServices from(WindowContainer& container);
};

// The emoji and sticker panel under the input bar: the recent emoji (-1),
// the user's stickers (-2) and the ten categories (0 to 9). It always opens
// on the first category. A chosen emoji goes to the field at the caret and
// then to the recent list, even when the field refuses it; a chosen sticker
// is sent at once.
class EmojiPanelModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(ChatInputModel* input READ input WRITE setInput NOTIFY changed)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
    // {value, icon (characters, empty for the two drawn icons), label}
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    // The emoji of the shown grid (recent or a category); "" for a code
    // without characters.
    Q_PROPERTY(QStringList cells READ cells NOTIFY changed)
    // The sticker tab: 0 loading, 1 failed, 2 loaded.
    Q_PROPERTY(int stickerState READ stickerState NOTIFY changed)
    // The stickers' addresses, in list order.
    Q_PROPERTY(QStringList stickers READ stickers NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    // The two tabs before the categories (0 to 9).
    enum Tab { RecentTab = -1, StickerTab = -2 };
    Q_ENUM(Tab)
    enum StickerState { Loading = 0, Failed = 1, Loaded = 2 };
    Q_ENUM(StickerState)

    explicit EmojiPanelModel(QObject* parent = nullptr);

    void setServices(EmojiPanelServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] ChatInputModel* input() const { return input_; }
    void setInput(ChatInputModel* input);
    [[nodiscard]] int tab() const { return tab_; }
    void setTab(int tab);
    [[nodiscard]] QVariantList tabs() const;
    [[nodiscard]] QStringList cells() const;
    [[nodiscard]] int stickerState() const;
    [[nodiscard]] QStringList stickers() const;
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const;
    // The panel's height for a window that high: min(560 rpx, 40 %).
    Q_INVOKABLE static double panelHeight(double windowHeight, double rpx);
    Q_INVOKABLE void chooseEmoji(const QString& text);
    Q_INVOKABLE void chooseSticker(int index);
    // The manage tile: the sticker manager page.
    Q_INVOKABLE void manageStickers();

signals:
    void changed();

private:
    void watchStickers();

    EmojiPanelServices services_;
    QPointer<ChatInputModel> input_;
    QPointer<CustomEmojiList> stickerList_;
    int tab_ = 0;
    int revision_ = 0;
};

} // namespace tessaro
