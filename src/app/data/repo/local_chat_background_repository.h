#pragma once

#include "core/media/picked_media.h"
#include "data/repo/chat_background_repository.h"

#include <functional>

namespace tessaro {

class MediaPicker;

// Keeps each conversation's background as a copy of the picked picture in
// "<documents>/chat-bg", named by the conversation's safe id and the
// picture's suffix, and its location in the preference entry
// "chat-bg-info<conversation id>".
class LocalChatBackgroundRepository final : public ChatBackgroundRepository {
    Q_OBJECT

public:
    // Asked each time it is needed, so tests can point it elsewhere.
    using DocumentsFolder = std::function<QString()>;

    LocalChatBackgroundRepository(CredentialStore& store, MediaPicker& picker,
                                  DocumentsFolder documents, QObject* parent = nullptr);

    // The conversation id with every character but A-Z, a-z, 0-9, "_" and "-"
    // turned into "_": no separator or dot reaches a file name.
    [[nodiscard]] static QString safeIdOf(const QString& conversationId);
    // The lower-cased suffix of the picked file's name, else of its path,
    // when it is one of the picture suffixes we keep; else ".jpg".
    [[nodiscard]] static QString suffixOf(const PickedMedia& picked);
    // "<documents>/chat-bg"; none while the documents folder is not an
    // absolute path (nothing is written or deleted then).
    [[nodiscard]] std::optional<QString> folder() const;

    [[nodiscard]] ChatBackground load(const QString& conversationId) const override;
    // Fails when the documents folder is unknown or the copy fails; nothing
    // is stored then.
    QCoro::Task<std::optional<ChatBackground>> pickImage(QString conversationId) override;
    QCoro::Task<> remove(QString conversationId) override;
    QCoro::Task<> clearAll() override;

private:
    // Deletes the files of the folder that belong to the safe id, but keep.
    void deleteFilesOf(const QString& folder, const QString& safeId, const QString& keep) const;

    CredentialStore& store_;
    MediaPicker& picker_;
    DocumentsFolder documents_;
};

} // namespace tessaro
