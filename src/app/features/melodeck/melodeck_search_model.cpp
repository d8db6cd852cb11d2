/*
 * Drives the music search page from edits, searches and answers that may arrive in any order. An
 * edit drops the old result and schedules a delayed suggestion request; a search records the
 * keyword, starts three queries and merges each answer into result_, from which the tabs and rows
 * are built on every read. Two counters, suggestRequests_ and searchRun_, are raised to disown
 * requests in flight, and a coroutine compares its own number after waiting, before it writes.
 * Ports given by a test must be set before the services, since attach fills them in otherwise.
 */
#include "features/melodeck/melodeck_search_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/melodeck_store.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/melodeck/melodeck_api.h"
#include "data/melodeck/melodeck_repository.h"
#include "domain/melodeck/melodeck_player.h"


namespace tessaro {
namespace {

QString searchTag()
{
    return logtag::melodeck.toString();
}

constexpr qint64 kSuggestDelayMs = 300;

} // namespace

MelodeckSearchModel::MelodeckSearchModel(QObject* parent) : MelodeckScreenModel(parent) {}

MelodeckSearchModel::~MelodeckSearchModel()
{
    cancelDebounce();
}

void MelodeckSearchModel::setPorts(MelodeckSearchPorts ports)
{
    ports_ = std::move(ports);
}

void MelodeckSearchModel::attach()
{
    // The history port stands for the whole set: ports without it are replaced by the window's.
    // The lambdas keep raw pointers, so the repository must outlive this model. Without a
    // repository the ports stay empty and runSearch returns at once.
    if (!ports_.history && services_.repository && services_.container) {
        MelodeckApi* api = &services_.repository->api();
        MelodeckStore* store = &services_.repository->store();
        ports_.suggest = [api](QString k) { return api->suggest(std::move(k)); };
        ports_.songs = [api](QString k) { return api->searchSongs(std::move(k)); };
        ports_.singers = [api](QString k) { return api->searchSingers(std::move(k)); };
        ports_.sheets = [api](QString k) { return api->searchSheets(std::move(k)); };
        ports_.history = [store] { return store->searchHistory(); };
        ports_.addHistory = [store](QString k) { store->addSearchHistory(k); };
        ports_.removeHistory = [store](QString k) { store->removeSearchHistory(k); };
        ports_.clearHistory = [store] { return store->clearSearchHistory(); };
        ports_.scheduler = &services_.container->read(schedulerProvider);
    }
    if (ports_.history)
        history_ = ports_.history();
    emit changed();
}

QString MelodeckSearchModel::phase() const
{
    // The order of the checks decides: loading hides everything else, and an error is set only
    // when no search answered. The first answer ends loading, so results show while the other
    // searches are still running.
    if (loading_)
        return QStringLiteral("loading");
    if (!error_.isEmpty())
        return QStringLiteral("error");
    if (!result_ && !suggestions_.isEmpty())
        return QStringLiteral("suggestions");
    if (!result_)
        return QStringLiteral("history");
    return searchTabsOf(*result_).isEmpty() ? QStringLiteral("empty") : QStringLiteral("results");
}

QVariantList MelodeckSearchModel::tabs() const
{
    QVariantList tabs;
    if (!result_)
        return tabs;
    // The number in the label is the count field of the answer, not the length of the list held
    // here. A label "Songs" with a count of 120 reads "Songs 120".
    for (const MelodeckSearchTab tab : searchTabsOf(*result_)) {
        QString key;
        qint64 total = 0;
        switch (tab) {
        case MelodeckSearchTab::song:
            key = QStringLiteral("melodeck.songTab");
            total = result_->songCount;
            break;
        case MelodeckSearchTab::singer:
            key = QStringLiteral("melodeck.singerTab");
            total = result_->singerCount;
            break;
        case MelodeckSearchTab::sheet:
            key = QStringLiteral("melodeck.sheetTab");
            total = result_->sheetCount;
            break;
        }
        tabs << QVariantMap{{QStringLiteral("tab"), int(tab)},
                            {QStringLiteral("label"), t(key) + u' ' + QString::number(total)}};
    }
    return tabs;
}

QVariantList MelodeckSearchModel::rows() const
{
    QVariantList rows;
    if (!result_)
        return rows;
    switch (tab_) {
    case MelodeckSearchTab::song:
        for (const MelodeckSong& song : result_->songs)
            rows << songView(song);
        break;
    case MelodeckSearchTab::singer:
        for (const MelodeckSinger& singer : result_->singers)
            rows << QVariantMap{{QStringLiteral("id"), singer.id},
                                {QStringLiteral("name"), singer.name},
                                {QStringLiteral("cover"), safeImage(singer.avatar)}};
        break;
    case MelodeckSearchTab::sheet:
        for (const MelodeckSongSheet& sheet : result_->sheets) {
            // Left empty for a count of zero or before the translations are loaded, so the row
            // never shows a bare key.
            const QString count =
                sheet.songCount > 0 && services_.i18n && services_.i18n->isLoaded()
                    ? services_.i18n->t(QStringLiteral("melodeck.songCount"),
                                        {{QStringLiteral("count"), QString::number(sheet.songCount)}})
                    : QString();
            rows << QVariantMap{{QStringLiteral("id"), sheet.id},
                                {QStringLiteral("name"), sheet.name},
                                {QStringLiteral("cover"), safeImage(sheet.cover)},
                                {QStringLiteral("subtitle"), count}};
        }
        break;
    }
    return rows;
}

void MelodeckSearchModel::cancelDebounce()
{
    if (debounce_ && ports_.scheduler)
        ports_.scheduler->cancel(*debounce_);
    debounce_.reset();
}

void MelodeckSearchModel::edit(const QString& text)
{
    text_ = text;
    result_.reset();
    error_.clear();
    // Text that is not blank keeps the previous suggestions on screen until the next answer
    // replaces them.
    if (text.trimmed().isEmpty()) {
        suggestions_.clear();
        // An answer still on its way is for a word no longer there.
        ++suggestRequests_;
    }
    // The box no longer shows the word searched: what that search still
    // brings back would cover the history or the new suggestions.
    ++searchRun_;
    // The disowned search returns before it would clear this flag, so it has to be cleared here or
    // the page would stay on loading.
    loading_ = false;
    emit changed();
    // Comes before the return below, so emptying the box drops the waiting request too. With "a"
    // typed at 0 ms and "ab" at 200 ms, the first timer is cancelled and one request, for "ab",
    // starts at 500 ms.
    cancelDebounce();
    if (text.trimmed().isEmpty() || !ports_.scheduler)
        return;
    const QPointer<MelodeckSearchModel> self(this);
    debounce_ = ports_.scheduler->schedule(kSuggestDelayMs, [self, text] {
        if (!self)
            return;
        // The timer has fired, so its id is forgotten and a later cancelDebounce does not cancel a
        // spent one.
        self->debounce_.reset();
        spawn(self->suggestNow(text), searchTag());
    });
}

QCoro::Task<> MelodeckSearchModel::suggestNow(QString text)
{
    OwnerGuard guard(this);
    if (!ports_.suggest)
        co_return;
    const int request = ++suggestRequests_;
    try {
        QStringList answer = co_await guard(ports_.suggest(text));
        // A newer request owns the list now.
        if (request != suggestRequests_)
            co_return;
        suggestions_ = std::move(answer);
        emit changed();
    } catch (const OwnerGone&) {
        // Passed on ahead of the general handler, so the end of this model is not logged as a
        // failed suggestion.
        throw;
    } catch (const std::exception& e) {
        // A failed request leaves the list as it was and shows no error on the page.
        logEvent(logtag::melodeck, QStringLiteral("联想失败：") + QString::fromUtf8(e.what()));
    }
}

void MelodeckSearchModel::search(const QString& text)
{
    spawn(runSearch(text), searchTag());
}

QCoro::Task<> MelodeckSearchModel::runSearch(QString text)
{
    OwnerGuard guard(this);
    const QString keyword = text.trimmed();
    if (keyword.isEmpty() || !ports_.history)
        co_return;
    cancelDebounce();
    const int run = ++searchRun_;
    // A suggestion answer still on its way would otherwise refill the list cleared below.
    ++suggestRequests_;
    text_ = keyword;
    loading_ = true;
    result_.reset();
    error_.clear();
    suggestions_.clear();
    keyword_ = keyword;
    // Each search starts with the tab free to follow the answers; searchOne reads this flag as it
    // starts, so the reset must come first.
    tabPicked_ = false;
    emit changed();
    ports_.addHistory(keyword);
    // Read back rather than edited here, so the page shows the order and the entries the store
    // really keeps.
    history_ = ports_.history();
    emit changed();
    // Shared by the three tasks of this run alone, so failures of an older search are not counted
    // in.
    auto failures = std::make_shared<int>(0);
    // Tasks start at once: the three run side by side.
    QCoro::Task<> songs = searchOne(run, keyword, ports_.songs, failures);
    QCoro::Task<> singers = searchOne(run, keyword, ports_.singers, failures);
    QCoro::Task<> sheets = searchOne(run, keyword, ports_.sheets, failures);
    // Waiting in turn costs no extra time: answers after 200, 500 and 300 ms end this after about
    // 500 ms, and searchOne has shown each as it came. A failed search does not throw here,
    // because searchOne catches it.
    co_await std::move(songs);
    co_await std::move(singers);
    co_await std::move(sheets);
    // The three waits above do not go through the guard, so this check must come before any member
    // is read.
    guard.check();
    if (searchRun_ != run)
        co_return;
    loading_ = false;
    // The 3 is the number of searches started above and must change with it. With one or two
    // failures the page shows what the others found.
    if (*failures == 3)
        error_ = t(QStringLiteral("common.loadFailed"));
    emit changed();
}

QCoro::Task<> MelodeckSearchModel::searchOne(
    int run, QString keyword, std::function<QCoro::Task<MelodeckSearchResult>(QString)> ask,
    std::shared_ptr<int> failures)
{
    const QPointer<MelodeckSearchModel> self(this);
    const bool pickedBefore = tabPicked_;
    try {
        // An empty port throws std::bad_function_call here and counts as a failed search.
        const MelodeckSearchResult answer = co_await ask(keyword);
        if (!self || self->searchRun_ != run)
            co_return;
        // The first answer merges into an empty result. result_ is set even when nothing was
        // found, which lets phase tell "empty" from "history".
        self->result_ = self->result_.value_or(MelodeckSearchResult{}).mergeWith(answer);
        self->loading_ = false;
        const QList<MelodeckSearchTab> found = searchTabsOf(*self->result_);
        // Checked again after each answer, so the tab can still move as kinds arrive, until
        // pickTab sets tabPicked_. When nothing is found the tab stays where it was.
        if (!pickedBefore && !self->tabPicked_ && !found.isEmpty())
            self->tab_ = found.first();
        emit self->changed();
    } catch (const std::exception& e) {
        logEvent(logtag::melodeck,
                 QStringLiteral("搜索失败（其中一块）：") + QString::fromUtf8(e.what()));
        // Nothing in this handler touches the model, which may be gone by now; the counter lives
        // in its shared pointer.
        ++*failures;
    }
}

void MelodeckSearchModel::removeHistory(const QString& keyword)
{
    if (!ports_.removeHistory)
        return;
    ports_.removeHistory(keyword);
    history_ = ports_.history();
    emit changed();
}

void MelodeckSearchModel::clearHistory()
{
    if (!ports_.clearHistory)
        return;
    spawn(ports_.clearHistory(), searchTag());
    // The page empties at once, without waiting for the store's task.
    history_.clear();
    emit changed();
}

void MelodeckSearchModel::pickTab(int tab)
{
    // Accepts 0 to 2 and keeps other numbers out of the cast; the bound relies on sheet being the
    // last enumerator.
    if (tab < 0 || tab > int(MelodeckSearchTab::sheet))
        return;
    tab_ = MelodeckSearchTab(tab);
    tabPicked_ = true;
    emit changed();
}

void MelodeckSearchModel::activate(int row)
{
    // A row is checked against the list of the selected tab, since a new answer or edit may have
    // changed it before the click arrives.
    if (!result_ || row < 0)
        return;
    switch (tab_) {
    case MelodeckSearchTab::song:
        if (row < result_->songs.size() && ready())
            spawn(services_.player->playSong(
                      result_->songs[row], result_->songs,
                      services_.i18n && services_.i18n->isLoaded()
                          ? services_.i18n->t(QStringLiteral("melodeck.searchFor"),
                                              {{QStringLiteral("keyword"), keyword_}})
                          : keyword_),
                  searchTag());
        break;
    case MelodeckSearchTab::singer:
        if (row < result_->singers.size())
            open(QStringLiteral("/melodeck/singer?id=%1").arg(result_->singers[row].id));
        break;
    case MelodeckSearchTab::sheet:
        if (row < result_->sheets.size())
            open(QStringLiteral("/melodeck/sheet?id=%1").arg(result_->sheets[row].id));
        break;
    }
}

} // namespace tessaro
