#pragma once

#include "core/platform/provider.h"
#include "core/util/custom_emoji.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

namespace tessaro {

class EmojiRepository;

// The sticker list the sticker panel and the sticker manager show: asked of
// the server when first read and kept until a screen refreshes it (the
// manager does after each change). Only the answer to the latest request
// counts; a failed request keeps the list it had and sets the error. The
// repository must outlive it.
class CustomEmojiList final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    explicit CustomEmojiList(EmojiRepository& repository, QObject* parent = nullptr);

    [[nodiscard]] const QList<CustomEmoji>& items() const { return items_; }
    // Before the first answer and while a request runs.
    [[nodiscard]] bool loading() const { return loading_; }
    // The message of the latest request's failure; "" after a good answer.
    [[nodiscard]] const QString& error() const { return error_; }

    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    QCoro::Task<> load(quint64 request);

    EmojiRepository& repository_;
    quint64 latestRequest_ = 0;
    QList<CustomEmoji> items_;
    bool loading_ = false;
    QString error_;
};

// Made, and first asked, on first read.
extern const Provider<CustomEmojiList> customEmojiProvider;

} // namespace tessaro
