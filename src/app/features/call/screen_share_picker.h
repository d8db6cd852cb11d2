#pragma once

#include "core/i18n/translate.h"
#include "core/platform/provider.h"
#include "core/webrtc/desktop_capturer.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tessaro {

class Scheduler;
class WindowContainer;

// What the user picked to share: a source (none: the default screen) and
// whether the source's sound goes along.
struct ScreenShareChoice {
    std::optional<QString> sourceId;
    bool withAudio = false;
    bool operator==(const ScreenShareChoice&) const = default;
};

// The screens and windows that can be shared, and their thumbnails. Either
// call may fail (throw).
class ScreenShareSources {
public:
    virtual ~ScreenShareSources() = default;
    virtual QCoro::Task<QList<DesktopSource>> sources() = 0;
    // The thumbnail of a source: bytes of a picture, empty bytes when the
    // picture is not ready yet, anything else for none.
    virtual QCoro::Task<QVariant> thumbnail(QString sourceId, QSize size) = 0;
};

// The X11 display's screens and windows through DesktopCapturer.
class DesktopScreenShareSources final : public ScreenShareSources {
public:
    QCoro::Task<QList<DesktopSource>> sources() override;
    QCoro::Task<QVariant> thumbnail(QString sourceId, QSize size) override;

private:
    DesktopCapturer capturer_;
};

extern const Provider<ScreenShareSources> screenShareSourcesProvider;

// One row of the picker.
struct ScreenShareEntry {
    DesktopSource source;
    QString label;
    bool operator==(const ScreenShareEntry&) const = default;
};

// Screens first ("call.sharePickScreen", then " 2", " 3" ...), then the
// windows by their own names, each group in the order listed.
[[nodiscard]] QList<ScreenShareEntry> labelScreenShareEntries(const QList<DesktopSource>& sources,
                                                              const Translate& translate);

// One opening of the picker: its rows, the thumbnails asked for while it is
// open (each source once) and the audio switch.
class ScreenSharePickerModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen share picker")
    Q_PROPERTY(bool allowAudio READ allowAudio CONSTANT)
    Q_PROPERTY(bool withAudio READ withAudio WRITE setWithAudio NOTIFY withAudioChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString audioTitle READ audioTitle CONSTANT)
    Q_PROPERTY(QString audioHint READ audioHint CONSTANT)

public:
    enum Role { SourceIdRole = Qt::UserRole + 1, LabelRole, ThumbnailRole, HasThumbnailRole };

    static constexpr QSize kThumbnailSize{96, 54};
    static constexpr qint64 kRetryMs = 250;
    static constexpr int kAttempts = 3;

    ScreenSharePickerModel(QList<ScreenShareEntry> entries, ScreenShareSources& sources,
                           Scheduler& scheduler, const Translate& translate, bool allowAudio,
                           QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] bool allowAudio() const { return allowAudio_; }
    [[nodiscard]] bool withAudio() const { return withAudio_; }
    void setWithAudio(bool on);
    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] const QString& audioTitle() const { return audioTitle_; }
    [[nodiscard]] const QString& audioHint() const { return audioHint_; }
    [[nodiscard]] const QList<ScreenShareEntry>& entries() const { return entries_; }

    // A row came into view: its thumbnail is fetched once per opening.
    Q_INVOKABLE void showRow(int row);
    Q_INVOKABLE QString sourceIdAt(int row) const;

signals:
    void withAudioChanged();

private:
    QCoro::Task<> fetch(QString sourceId);
    void finish(const QString& sourceId, const QImage& image);

    QList<ScreenShareEntry> entries_;
    ScreenShareSources& sources_;
    Scheduler& scheduler_;
    bool allowAudio_;
    bool withAudio_ = false;
    QString title_;
    QString audioTitle_;
    QString audioHint_;
    // Source ids asked for (the fetch running or done) and the pictures had.
    QHash<QString, bool> asked_;
    QHash<QString, QImage> thumbnails_;
};

// What the picker needs from its window. Tests give their own sheet.
struct ScreenSharePickerServices {
    ScreenShareSources* sources = nullptr;
    Scheduler* scheduler = nullptr;
    Translate translate;
    // Shows the picker's sheet for model; the source id the sheet closed
    // with, or nothing when it was dismissed.
    std::function<QCoro::Task<std::optional<QVariant>>(QQuickItem*, ScreenSharePickerModel*)> sheet;
};

// Lists the sources; with none (or a failed listing) answers at once with
// no source and no sound, shows nothing. Otherwise shows the picker and
// answers the chosen source with the audio switch, or nothing when it was
// dismissed or context went away.
QCoro::Task<std::optional<ScreenShareChoice>>
showScreenSharePicker(QPointer<QQuickItem> context, ScreenSharePickerServices services,
                      bool allowAudio = true);

} // namespace tessaro
