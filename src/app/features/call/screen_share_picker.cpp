/*
 * Lets the user choose a screen or window to share. showScreenSharePicker lists and labels the
 * sources, gives a short-lived list model to the sheet and turns the sheet's answer into a choice.
 * While the sheet is open, showRow starts a fetch per source, which stores the picture and signals
 * the rows that show it. Callers must keep two results apart: no choice at all means do not share,
 * while a choice without a source id means the default screen.
 */
#include "features/call/screen_share_picker.h"

#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

#include <QByteArray>
#include <QScopeGuard>

namespace tessaro {
namespace {

constexpr QStringView kScreenSharePickerTag = u"[通话]";

QString textOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

QCoro::Task<QList<DesktopSource>> DesktopScreenShareSources::sources()
{
    // The capturer is called directly, so the thread is busy until it returns; only the interface
    // is asynchronous.
    co_return capturer_.sources(true, true);
}

QCoro::Task<QVariant> DesktopScreenShareSources::thumbnail(QString sourceId, QSize size)
{
    co_return QVariant(capturer_.thumbnail(sourceId, size));
}

const Provider<ScreenShareSources> screenShareSourcesProvider{
    QStringLiteral("screenShareSources"),
    [](WindowContainer&) { return std::make_unique<DesktopScreenShareSources>(); }};

// Two passes put the screens first whatever the incoming order. With the label "Screen", the
// sources window A, screen, window B, screen become "Screen", "Screen 2", "A", "B".
QList<ScreenShareEntry> labelScreenShareEntries(const QList<DesktopSource>& sources,
                                                const Translate& translate)
{
    QList<ScreenShareEntry> out;
    const QString screenLabel = translate(QStringLiteral("call.sharePickScreen"), {});
    int screens = 0;
    for (const DesktopSource& source : sources) {
        if (source.kind != DesktopSource::Kind::screen)
            continue;
        ++screens;
        out.append({source, screens == 1 ? screenLabel
                                         : screenLabel + u' ' + QString::number(screens)});
    }
    for (const DesktopSource& source : sources) {
        if (source.kind == DesktopSource::Kind::window)
            out.append({source, source.name});
    }
    return out;
}

// Both references must outlive the model. The texts are translated once, which fits their CONSTANT
// properties.
ScreenSharePickerModel::ScreenSharePickerModel(QList<ScreenShareEntry> entries,
                                               ScreenShareSources& sources, Scheduler& scheduler,
                                               const Translate& translate, bool allowAudio,
                                               QObject* parent)
    : QAbstractListModel(parent), entries_(std::move(entries)), sources_(sources),
      scheduler_(scheduler), allowAudio_(allowAudio),
      title_(translate(QStringLiteral("call.screenShare"), {})),
      audioTitle_(translate(QStringLiteral("call.shareAudio"), {})),
      audioHint_(translate(QStringLiteral("call.shareAudioHint"), {}))
{}

int ScreenSharePickerModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant ScreenSharePickerModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ScreenShareEntry& entry = entries_.at(index.row());
    switch (role) {
    case SourceIdRole:
        return entry.source.id;
    case LabelRole:
    case Qt::DisplayRole:
        return entry.label;
    case ThumbnailRole:
        // A source without a picture gives a null image here; HasThumbnailRole tells the view
        // which case it has.
        return thumbnails_.value(entry.source.id);
    case HasThumbnailRole:
        return thumbnails_.contains(entry.source.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> ScreenSharePickerModel::roleNames() const
{
    return {{SourceIdRole, "sourceId"},
            {LabelRole, "label"},
            {ThumbnailRole, "thumbnail"},
            {HasThumbnailRole, "hasThumbnail"}};
}

void ScreenSharePickerModel::setWithAudio(bool on)
{
    // Without allowAudio the switch stays off, so the final choice cannot carry sound. An
    // unchanged value emits nothing, which keeps a two-way binding from looping.
    if (!allowAudio_ || withAudio_ == on)
        return;
    withAudio_ = on;
    emit withAudioChanged();
}

QString ScreenSharePickerModel::sourceIdAt(int row) const
{
    return row >= 0 && row < entries_.size() ? entries_.at(row).source.id : QString();
}

void ScreenSharePickerModel::showRow(int row)
{
    if (row < 0 || row >= entries_.size())
        return;
    const QString id = entries_.at(row).source.id;
    if (asked_.contains(id))
        return;
    // Marked before the fetch starts and kept even if it fails, so scrolling a row out and back
    // does not ask again.
    asked_.insert(id, true);
    spawn(fetch(id), kScreenSharePickerTag.toString());
}

// Empty bytes mean the picture is not ready, so it is asked for up to 3 times with 250 ms between:
// three empty answers cost two pauses, 500 ms, and leave no thumbnail. An error or an answer of
// another type ends the fetch at once.
QCoro::Task<> ScreenSharePickerModel::fetch(QString sourceId)
{
    OwnerGuard guard(this);
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        QVariant answer;
        try {
            answer = co_await guard(sources_.thumbnail(sourceId, kThumbnailSize));
        } catch (const OwnerGone&) {
            // Caught ahead of the general case, so a closed picker is not logged as a failed
            // thumbnail.
            throw;
        } catch (const std::exception& e) {
            logEvent(kScreenSharePickerTag, QStringLiteral("取缩略图失败（当没有）：") + textOf(e));
            co_return;
        }
        if (answer.typeId() != QMetaType::QByteArray)
            co_return;
        const QByteArray bytes = answer.toByteArray();
        if (!bytes.isEmpty()) {
            finish(sourceId, QImage::fromData(bytes));
            co_return;
        }
        if (attempt < kAttempts) {
            co_await sleep(scheduler_, kRetryMs);
            // The sleep is not wrapped in the guard, so this check must come before members are
            // used again.
            guard.check();
        }
    }
}

void ScreenSharePickerModel::finish(const QString& sourceId, const QImage& image)
{
    // Bytes that do not decode are dropped, and HasThumbnailRole stays false.
    if (image.isNull())
        return;
    // Stored before dataChanged goes out, because the view answers that signal by reading the
    // picture through data().
    thumbnails_.insert(sourceId, image);
    for (int row = 0; row < entries_.size(); ++row) {
        if (entries_.at(row).source.id == sourceId)
            emit dataChanged(index(row), index(row), {ThumbnailRole, HasThumbnailRole});
    }
}

QCoro::Task<std::optional<ScreenShareChoice>>
showScreenSharePicker(QPointer<QQuickItem> context, ScreenSharePickerServices services,
                      bool allowAudio)
{
    if (!services.sources || !services.scheduler || !services.sheet)
        co_return std::nullopt;
    QList<DesktopSource> sources;
    try {
        sources = co_await services.sources->sources();
    } catch (const std::exception& e) {
        // A failed listing leaves the list empty and goes on like a listing that found nothing.
        logEvent(kScreenSharePickerTag, QStringLiteral("取可共享的屏幕/窗口列表失败（当没有）：") + textOf(e));
    }
    // Tested before the empty list, so a context that went away during the listing gives no choice
    // rather than the default screen.
    if (context.isNull())
        co_return std::nullopt;
    if (sources.isEmpty())
        co_return ScreenShareChoice{};
    // Deleted on a later turn: the sheet's view may still read it while it closes.
    auto* model = new ScreenSharePickerModel(labelScreenShareEntries(sources, services.translate),
                                             *services.sources, *services.scheduler,
                                             services.translate, allowAudio);
    // Covers each way out from here, a throwing sheet included.
    const auto release = qScopeGuard([model] { model->deleteLater(); });
    const std::optional<QVariant> answer = co_await services.sheet(context.data(), model);
    // A dismissed sheet, an answer that is not a string and a vanished context all end as no
    // choice.
    if (!answer || answer->typeId() != QMetaType::QString || context.isNull())
        co_return std::nullopt;
    co_return ScreenShareChoice{answer->toString(), model->withAudio()};
}

} // namespace tessaro
