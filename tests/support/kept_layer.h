#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tessaro::test {

// A row as compact JSON, and back: none for anything but a JSON object.
inline QByteArray keptJson(const QJsonObject& row)
{
    return QJsonDocument(row).toJson(QJsonDocument::Compact);
}

inline std::optional<QJsonObject> readKeptJson(const QByteArray& row)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(row, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A fake state that a file can keep across restarts of its server (the local
// server does; the tests' fakes keep nothing unless a test asks). The state
// is cut into rows of bytes by key, so that one change rewrites one row (a
// message, a read mark, an uploaded file), never the whole state, and the
// state names the key of each row right after it changed. A small state is
// one row, keptAll.
class KeptLayer {
public:
    using Rows = QHash<QString, QByteArray>;
    // Puts rows that read well in place of the state's kept part.
    using Restore = std::function<void()>;
    // Told the key of a row that changed or went.
    using Changed = std::function<void(const QString& key)>;

    KeptLayer() = default;
    virtual ~KeptLayer() = default;
    KeptLayer(const KeptLayer&) = delete;
    KeptLayer& operator=(const KeptLayer&) = delete;

    // Every row of the state now; by default the one row keptAll.
    [[nodiscard]] virtual Rows keptRows() const { return {{keptAll, *keptRow(keptAll)}}; }
    // The row of that key now; none when it went.
    [[nodiscard]] virtual std::optional<QByteArray> keptRow(const QString& key) const = 0;
    // Reads rows that keptRows() gave, in this run or an earlier one, without
    // touching the state: what puts them in its place, or none when a row
    // does not read. A file is so taken in whole or not at all.
    [[nodiscard]] virtual std::optional<Restore> readKeptRows(const Rows& rows) = 0;

    void setKeptChanged(Changed changed) { changed_ = std::move(changed); }

protected:
    static inline const QString keptAll = QStringLiteral("all");

    void keptChanged(const QString& key) const
    {
        if (changed_)
            changed_(key);
    }

    // keptAll and the rows of the keys under prefix, as keptRow() gives them.
    [[nodiscard]] Rows keptRowsUnder(const QString& prefix, const QStringList& keys) const
    {
        Rows rows{{keptAll, *keptRow(keptAll)}};
        for (const QString& key : keys)
            rows.insert(prefix + key, *keptRow(prefix + key));
        return rows;
    }

    // The row keptAll of a state kept whole; none when it does not read or
    // other rows are there.
    [[nodiscard]] static std::optional<QJsonObject> readKeptAll(const Rows& rows)
    {
        return rows.size() == 1 ? readKeptJson(rows.value(keptAll)) : std::nullopt;
    }

    // The rows whose keys start with prefix, by the rest of their keys; none
    // when one does not read or a row is neither keptAll nor one of them.
    [[nodiscard]] static std::optional<QHash<QString, QJsonObject>>
    readKeptRowsUnder(const Rows& rows, const QString& prefix)
    {
        QHash<QString, QJsonObject> read;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            if (it.key() == keptAll)
                continue;
            const auto row = readKeptJson(it.value());
            if (!row || !it.key().startsWith(prefix))
                return std::nullopt;
            read.insert(it.key().mid(prefix.size()), *row);
        }
        return read;
    }

private:
    Changed changed_;
};

// Texts kept as a JSON array, read back.
inline QStringList readKeptTexts(const QJsonValue& value)
{
    QStringList texts;
    for (const QJsonValue& text : value.toArray())
        texts.append(text.toString());
    return texts;
}

inline QSet<QString> readKeptTextSet(const QJsonValue& value)
{
    const QStringList texts = readKeptTexts(value);
    return QSet<QString>(texts.cbegin(), texts.cend());
}

// A hash by text kept as a JSON object, and back with read() for each value.
template <typename Value> QJsonObject keptMap(const QHash<QString, Value>& map)
{
    QJsonObject kept;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        kept.insert(it.key(), QJsonValue(*it));
    return kept;
}

template <typename Read>
auto readKeptMap(const QJsonValue& value, Read read) -> QHash<QString, decltype(read(QJsonValue()))>
{
    QHash<QString, decltype(read(QJsonValue()))> map;
    const QJsonObject kept = value.toObject();
    for (auto it = kept.begin(); it != kept.end(); ++it)
        map.insert(it.key(), read(it.value()));
    return map;
}

// Bytes kept as base64 text, and back: none when it is not base64.
inline QString keptBytes(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

inline std::optional<QByteArray> readKeptBytes(const QJsonValue& value)
{
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional<QByteArray>(*decoded) : std::nullopt;
}

} // namespace tessaro::test
