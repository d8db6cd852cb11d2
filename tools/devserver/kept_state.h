#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

struct sqlite3;

namespace tessaro {
class Clock;
}

namespace tessaro::test {
class KeptLayer;
}

// The local server's whole state in one SQLite file per port (mode 0600),
// so a restart changes nothing a client sees: each fake state layer gives
// its rows (kept_layer.h) and names the rows it changed; what changed in one
// turn of the event loop is written in one transaction at the end of that
// turn, so a burst of messages costs one write, and a server killed in the
// middle of one leaves the file as it was before it.
//
// At start the file is read whole into memory and every layer reads its
// rows before any takes them: a file that cannot be read (damaged, of
// another version, a row that does not read) is set aside under a new name
// with a line in the log, never half taken, and the server starts afresh.
class KeptState final : public QObject {
public:
    // The version of the file's rows; a file of any other is set aside.
    static constexpr int fileVersion = 1;

    struct Layer {
        QString name;
        tessaro::test::KeptLayer* layer = nullptr;
    };
    using Log = std::function<void(const QString& line)>;

    enum class Start {
        // The layers hold the file's state.
        kept,
        // No file (or --fresh): the layers' state is written as it is.
        fresh,
        // A file that could not be read was set aside; then as fresh.
        setAside,
    };

    KeptState(QString path, QList<Layer> layers, const tessaro::Clock& clock, Log log,
              QObject* parent = nullptr);
    // Writes what is still unwritten and closes the file.
    ~KeptState() override;
    KeptState(const KeptState&) = delete;
    KeptState& operator=(const KeptState&) = delete;

    // Call once, when every layer holds the state a fresh start has: takes
    // the file's state over it, or (fresh, or no readable file) writes it.
    // From then on every change is written.
    Start start(bool fresh);

    // Writes the rows changed since the last write, in one transaction; runs
    // by itself at the end of every turn that changed one.
    void flush();
    // Writes what is unwritten and closes the file: for a server that ends.
    void close();

    [[nodiscard]] const QString& path() const { return path_; }
    // Transactions committed since the start, the first full write included.
    [[nodiscard]] int transactions() const { return transactions_; }

private:
    // Reads the file and takes its state; the reason when it cannot.
    [[nodiscard]] QString restore();
    void setAside(const QString& reason);
    // Makes a new file holding every layer's rows.
    [[nodiscard]] QString writeAfresh();
    [[nodiscard]] QString open();
    void changed(int layer, const QString& key);

    QString path_;
    QList<Layer> layers_;
    const tessaro::Clock& clock_;
    Log log_;
    sqlite3* db_ = nullptr;
    // Layer index -> keys of its rows changed since the last write.
    QHash<int, QSet<QString>> dirty_;
    bool flushQueued_ = false;
    // The last write's failure, logged once.
    QString lastFailure_;
    int transactions_ = 0;
};
