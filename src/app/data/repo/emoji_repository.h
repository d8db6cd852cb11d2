#pragma once

#include "core/net/api_client.h"
#include "core/platform/provider.h"
#include "core/util/custom_emoji.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace tessaro {

class EmojiApi;
class UploadApi;

// The user's custom stickers, which only the server keeps: every operation
// is a request, and its failure (already shown as a toast) reaches the
// caller.
class EmojiRepository {
public:
    EmojiRepository(EmojiApi& emoji, UploadApi& upload);

    // The stickers in the server's order, without those that have no image.
    QCoro::Task<QList<CustomEmoji>> list();
    // Saves a sticker someone sent, by its file id.
    QCoro::Task<> add(qint64 fileId);
    // Uploads an image file as a new sticker; the server adds it to the list.
    QCoro::Task<> upload(QString filePath, ApiClient::Progress onProgress = {});
    QCoro::Task<> remove(QList<qint64> ids);
    // Puts these stickers first.
    QCoro::Task<> moveToFront(QList<qint64> ids);

private:
    EmojiApi& emoji_;
    UploadApi& upload_;
};

extern const Provider<EmojiRepository> emojiRepositoryProvider;

} // namespace tessaro
