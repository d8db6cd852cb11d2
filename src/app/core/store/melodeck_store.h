#pragma once

#include "core/platform/provider.h"

#include "core/store/melodeck_download_records.h"
#include "core/store/preference_backend.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessaro {

class Clock;

// One window's view of the music feature's values in the shared preference
// store: the music service's session, the download records, the page cache and
// the search history. The session token is a protected key. Reads come from
// memory; before init() has finished every read and write throws StateError.
// Each write is one synchronous read-modify-write of the in-memory value
// followed by the persist, so two writes never lose each other's changes.
class MelodeckStore final : public QObject {
    Q_OBJECT
public:
    // The page cache keeps this many entries, the most recently written.
    static constexpr int kCacheCapacity = 300;
    static constexpr int kSearchHistoryCapacity = 20;

    MelodeckStore(PreferenceBackend& backend, const Clock& clock, QObject* parent = nullptr);

    [[nodiscard]] static QString notInitializedMessage();

    // Opens the shared store (once per process); its failure reaches the caller.
    QCoro::Task<> init();
    [[nodiscard]] bool isInitialized() const { return initialized_; }

    [[nodiscard]] std::optional<QString> token() const;
    [[nodiscard]] bool hasSession() const;
    // Song id to record, in the stored order; entries with a non-numeric id or
    // no usable record are left out, and a malformed value reads as no downloads.
    [[nodiscard]] MelodeckDownloadRecords downloads() const;
    // The cached value under key, or none. A corrupt cache reads as empty and
    // is logged on every read.
    [[nodiscard]] std::optional<QJsonValue> cacheRead(const QString& key) const;
    // Keywords, newest first.
    [[nodiscard]] QStringList searchHistory() const;

    // The installation's anonymous id, made on first use ("tessaro-<ms hex>-
    // <8 random hex>" from the system's secure generator) and stored without
    // waiting for the write.
    [[nodiscard]] QString anonymousId();
    // The token (credential store only), then the member id.
    QCoro::Task<> saveSession(qint64 memberId, const QString& token);
    // One JSON object keyed by the decimal song ids, written in the records' order.
    QCoro::Task<> saveDownloads(const MelodeckDownloadRecords& downloads);
    // Sets key to {"at": now, "v": value}. Beyond the capacity the entries
    // written longest ago go; a corrupt cache is replaced by this one entry.
    QCoro::Task<> cacheWrite(const QString& key, const QJsonValue& value);
    // Trimmed, newest first, without repeats, at most 20; blank does nothing.
    void addSearchHistory(const QString& keyword);
    // Removes exact matches only.
    void removeSearchHistory(const QString& keyword);
    QCoro::Task<> clearSearchHistory();

private:
    void requireInit() const;
    [[nodiscard]] QJsonObject cacheRoot() const;

    PreferenceBackend& backend_;
    const Clock& clock_;
    bool initialized_ = false;
};

extern const Provider<MelodeckStore> melodeckStoreProvider;

} // namespace tessaro
