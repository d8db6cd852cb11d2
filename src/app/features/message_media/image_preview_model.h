#pragma once

#include "core/i18n/translate.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tessaro {

class MediaSaver;

// The full-window picture viewer's state: the pictures, the one on screen,
// the counter, and saving the one on screen into the downloads (one save at
// a time).
class ImagePreviewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QStringList refs READ refs WRITE setRefs NOTIFY changed)
    Q_PROPERTY(int current READ current WRITE setCurrent NOTIFY changed)
    // "i / n" from two pictures on; empty otherwise.
    Q_PROPERTY(QString counterText READ counterText NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(int revision MEMBER revision_ NOTIFY changed)

public:
    explicit ImagePreviewModel(QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    // For tests and the window glue.
    void setServices(MediaSaver* saver, bool desktopMode, Translate translate,
                     std::function<void(const QString&)> toast);

    [[nodiscard]] const QStringList& refs() const { return refs_; }
    void setRefs(const QStringList& refs);
    [[nodiscard]] int current() const { return current_; }
    void setCurrent(int index);
    [[nodiscard]] QString counterText() const;
    [[nodiscard]] bool saving() const { return saving_; }

    Q_INVOKABLE QString t(const QString& key) const;
    // Saves the picture on screen; nothing while a save runs or without
    // pictures.
    Q_INVOKABLE void saveCurrent();
    // The same, awaitable (for tests).
    QCoro::Task<> save();

signals:
    void changed();

private:
    QStringList refs_;
    int current_ = 0;
    bool saving_ = false;
    MediaSaver* saver_ = nullptr;
    bool desktopMode_ = true;
    Translate translate_;
    std::function<void(const QString&)> toast_;
    int revision_ = 0;
};

} // namespace tessaro
