#pragma once

#include "core/i18n/translate.h"
#include "data/repo/conversation_list_model.h"
#include "data/repo/row_diff_list_model.h"
#include "features/conversations/tile_presentation.h"

#include <QPointer>
#include <functional>
#include <optional>

namespace tessaro {

// The rows of the conversation list page over the visible conversations:
// the pinned rows left out while they are folded, and beside the stored
// values the decisions of each tile (title, prefix, preview, badge, online
// dot, time label). Every change of the list or of the fold reaches the view
// as row changes (a conversation that went to the top is one moved row), so
// only the tiles that changed read their roles again.
class ConversationRowsModel final : public RowDiffListModel<Conversation> {
    Q_OBJECT

public:
    enum Role {
        TitleRole = ConversationListModel::DraftRole + 100,
        PrefixRole,
        PreviewRole,
        LiveRole,
        BadgeRole,
        BadgeTextRole,
        OnlineRole,
        TimeLabelRole,
    };

    struct Inputs {
        Translate translate;
        std::function<bool(const QString&)> manualUnread;
        std::function<std::optional<QString>(const QString&)> liveCall;
        std::function<QString(qint64)> timeLabel;
        bool onlineShown = true;
    };

    explicit ConversationRowsModel(QObject* parent = nullptr);

    void setList(ConversationListModel* list);
    void setInputs(Inputs inputs);
    void setHidePinned(bool hide);
    [[nodiscard]] bool hidePinned() const { return hidePinned_; }

    // Every row's tile again (translations, settings, manual marks).
    void refreshTiles();
    // Only the live-call text and the preview it replaces.
    void refreshLiveCalls();
    // After the day changed: tells the rows whose time label now differs
    // from what `before` gives (the labels as they were read).
    void refreshTimeLabels(const std::function<QString(qint64)>& before);

    [[nodiscard]] const QList<Conversation>& shown() const { return rows_; }
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    void follow();
    void changedAll(const QList<int>& roles);
    [[nodiscard]] const TilePresentation& tileOf(const Conversation& c) const;

    QPointer<ConversationListModel> list_;
    QMetaObject::Connection listChanged_;
    QList<Conversation> rows_;
    Inputs inputs_;
    bool hidePinned_ = false;
    // A tile reads its roles one after the other, each from the same
    // decisions: they are made once for the row last read, until the row or
    // the inputs change (inputsRevision_ counts the inputs' changes).
    struct TileCache {
        Conversation conversation;
        quint64 inputsRevision = 0;
        TilePresentation tile;
    };
    mutable std::optional<TileCache> tileCache_;
    quint64 inputsRevision_ = 0;
};

} // namespace tessaro
