#pragma once

#include "core/platform/provider.h"

#include "core/store/melodeck_download.h"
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

// One window's view of the music feature's values in the shared preference
// store: the music service's session, the download records, the page cache and
// the search history. The session token is a protected key. Reads come from
// memory; before init() has finished every read throws StateError.
class MelodeckStore final : public QObject {
    Q_OBJECT
public:
    explicit MelodeckStore(PreferenceBackend& backend, QObject* parent = nullptr);

    [[nodiscard]] static QString notInitializedMessage();

    // Opens the shared store (once per process); its failure reaches the caller.
    QCoro::Task<> init();
    [[nodiscard]] bool isInitialized() const { return initialized_; }

    [[nodiscard]] std::optional<QString> token() const;
    [[nodiscard]] bool hasSession() const;
    // Song id to record; entries with a non-numeric id or no usable record are
    // left out, and a malformed value reads as no downloads.
    [[nodiscard]] QMap<qint64, MelodeckDownload> downloads() const;
    // The cached value under key, or none. A corrupt cache reads as empty and
    // is logged on every read.
    [[nodiscard]] std::optional<QJsonValue> cacheRead(const QString& key) const;
    // Keywords, newest first.
    [[nodiscard]] QStringList searchHistory() const;

private:
    void requireInit() const;
    [[nodiscard]] QJsonObject cacheRoot() const;

    PreferenceBackend& backend_;
    bool initialized_ = false;
};

extern const Provider<MelodeckStore> melodeckStoreProvider;

} // namespace tessaro
