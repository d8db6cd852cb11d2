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

// A fake state that a file can keep across restarts of its server (the local
// server does; the tests' fakes keep nothing unless a test asks). The state
// is cut into rows of bytes by key, so that one change rewrites one row (a
// message, a read mark, an uploaded file), never the whole state, and the
// state names the key of each row right after it changed.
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

    // Every row of the state now.
    [[nodiscard]] virtual Rows keptRows() const = 0;
    // The row of that key now; none when it went.
    [[nodiscard]] virtual std::optional<QByteArray> keptRow(const QString& key) const = 0;
    // Reads rows that keptRows() gave, in this run or an earlier one, without
    // touching the state: what puts them in its place, or none when a row
    // does not read. A file is so taken in whole or not at all.
    [[nodiscard]] virtual std::optional<Restore> readKeptRows(const Rows& rows) = 0;

    void setKeptChanged(Changed changed) { changed_ = std::move(changed); }

protected:
    // The key of the one row of a state kept whole.
    static inline const QString keptAll = QStringLiteral("all");

    void keptChanged(const QString& key) const
    {
        if (changed_)
            changed_(key);
    }

private:
    Changed changed_;
};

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
