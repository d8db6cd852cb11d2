#pragma once

#include "core/platform/provider.h"
#include "data/melodeck/melodeck_lyric.h"
#include "data/melodeck/melodeck_models.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

namespace tessaro {

class MelodeckPlayerNotifier;

// The lyric of the song the window's player plays now: the quick lyric
// first, then the timed one when the quick one has no times and the song is
// still the one playing. A new song starts afresh; an answer for an earlier
// song is dropped.
class MelodeckLyricController final : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, ready, failed };
    using Fetch = std::function<QCoro::Task<MelodeckLyric>(MelodeckSong)>;

    // Without fetches (no music service) every lyric fails.
    MelodeckLyricController(MelodeckPlayerNotifier& player, Fetch quick, Fetch timeline,
                            QObject* parent = nullptr);

    [[nodiscard]] Status status() const { return status_; }
    // Empty unless ready.
    [[nodiscard]] const MelodeckLyric& lyric() const { return lyric_; }

signals:
    void changed();

private:
    void follow();
    QCoro::Task<> load(quint64 generation, MelodeckSong song);
    QCoro::Task<> upgrade(quint64 generation, MelodeckSong song);
    void publish(Status status, MelodeckLyric lyric);

    MelodeckPlayerNotifier& player_;
    Fetch quick_;
    Fetch timeline_;
    std::optional<MelodeckSong> song_;
    quint64 generation_ = 0;
    Status status_ = Status::ready;
    MelodeckLyric lyric_;
};

extern const Provider<MelodeckLyricController> melodeckLyricProvider;

} // namespace tessaro
