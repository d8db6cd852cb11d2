#pragma once

#include "data/model/message.h"
#include "domain/chat/message_payloads.h"
#include "features/message_media/forward_picker.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace tessaro {

// How a file message opens: downloaded and opened here, or at its address.
enum class FilePreviewChoice { Local = 0, Online = 1 };

struct FilePreviewOption {
    FilePreviewChoice choice;
    QString titleKey;
    QString hintKey;

    bool operator==(const FilePreviewOption&) const = default;
};

// The ways offered for a file of that extension: audio ("mp3", "wav",
// "acc", any case) only online; everything else local, then online.
[[nodiscard]] QList<FilePreviewOption> filePreviewOptionsOf(const QString& extension);

// The file preview sheet for a file message: the choice, or nothing when it
// was closed or dismissed. The sheet runs through the window's presenter.
QCoro::Task<std::optional<FilePreviewChoice>> showFilePreviewSheet(QQuickItem* context,
                                                                   Message message,
                                                                   ForwardSheet sheet);

// The sheet's values for QML: the title and the offered ways.
class FilePreviewOptions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString fileName MEMBER fileName_ NOTIFY changed)
    Q_PROPERTY(QString extension MEMBER extension_ NOTIFY changed)
    // [{choice, titleKey, hintKey}] in the order offered.
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)

public:
    using QObject::QObject;
    [[nodiscard]] QVariantList options() const;
    // The window's translation of a key (the key itself without one).
    Q_INVOKABLE QString t(const QString& key) const;

signals:
    void changed();

private:
    QString fileName_;
    QString extension_;
};

} // namespace tessaro
