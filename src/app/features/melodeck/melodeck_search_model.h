#pragma once

#include "core/util/scheduler.h"
#include "data/melodeck/melodeck_models.h"
#include "features/melodeck/melodeck_screen_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace tessaro {

// What the search page asks of the music service and the music store.
struct MelodeckSearchPorts {
    std::function<QCoro::Task<QStringList>(QString)> suggest;
    std::function<QCoro::Task<MelodeckSearchResult>(QString)> songs;
    std::function<QCoro::Task<MelodeckSearchResult>(QString)> singers;
    std::function<QCoro::Task<MelodeckSearchResult>(QString)> sheets;
    std::function<QStringList()> history;
    std::function<void(QString)> addHistory;
    std::function<void(QString)> removeHistory;
    std::function<QCoro::Task<>()> clearHistory;
    Scheduler* scheduler = nullptr;
};

// The music search page: history while the box is empty, suggestions 300 ms
// after the last edit (an answer for an older request is dropped), and the
// three searches merged as they answer, the tab following the first kind
// found until the user picks one. A search's answers count only until the
// next edit or search: a late one never covers the history, the new
// suggestions or another search's results.
class MelodeckSearchModel : public MelodeckScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY changed)
    // "loading", "error", "suggestions", "history", "results" or "empty".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY changed)
    Q_PROPERTY(QStringList history READ history NOTIFY changed)
    // [{tab: 0 song | 1 singer | 2 sheet, label}] of the kinds found.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    Q_PROPERTY(int tab READ tab NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit MelodeckSearchModel(QObject* parent = nullptr);
    ~MelodeckSearchModel() override;

    [[nodiscard]] const QString& text() const { return text_; }
    [[nodiscard]] QString phase() const;
    [[nodiscard]] QString errorText() const { return error_; }
    [[nodiscard]] QStringList suggestions() const { return suggestions_; }
    [[nodiscard]] QStringList history() const { return history_; }
    [[nodiscard]] QVariantList tabs() const;
    [[nodiscard]] int tab() const { return int(tab_); }
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] const std::optional<MelodeckSearchResult>& result() const { return result_; }

    // Every edit of the box.
    Q_INVOKABLE void edit(const QString& text);
    Q_INVOKABLE void search(const QString& text);
    Q_INVOKABLE void removeHistory(const QString& keyword);
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void pickTab(int tab);
    // A row of the selected tab: plays a song, opens a singer or a sheet.
    Q_INVOKABLE void activate(int row);

    QCoro::Task<> runSearch(QString text);
    // For tests: the ports instead of the window's.
    void setPorts(MelodeckSearchPorts ports);

protected:
    void attach() override;

private:
    QCoro::Task<> suggestNow(QString text);
    QCoro::Task<> searchOne(int run, QString keyword,
                            std::function<QCoro::Task<MelodeckSearchResult>(QString)> ask,
                            std::shared_ptr<int> failures);
    void cancelDebounce();

    MelodeckSearchPorts ports_;
    QString text_;
    QStringList suggestions_;
    QStringList history_;
    std::optional<MelodeckSearchResult> result_;
    QString error_;
    bool loading_ = false;
    QString keyword_;
    MelodeckSearchTab tab_ = MelodeckSearchTab::song;
    bool tabPicked_ = false;
    int suggestRequests_ = 0;
    // Which search owns the page: every search and every edit moves it on,
    // and answers of a search that no longer owns it are dropped.
    int searchRun_ = 0;
    std::optional<Scheduler::TimerId> debounce_;
};

} // namespace tessaro
