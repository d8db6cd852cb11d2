#pragma once

#include "features/conversations/screen_basics.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tessaro {

class GroupAdminRepository;
class MediaSaver;
class SessionStore;
class WindowContainer;

// What the QR code page reads from its window. Tests fill in their own.
struct QrCodeServices {
    GroupAdminRepository* groups = nullptr;
    QPointer<SessionStore> session;
    MediaSaver* saver = nullptr;
    // Where the picture is written before it is saved.
    QString tempDir;
    bool desktopFeatures = true;
    ScreenBasics basics;

    [[nodiscard]] static QrCodeServices from(WindowContainer& container);
};

// The view model of the QR code page: the user's own code, or a group's
// invitation code fetched once, and saving the card as a picture (one save
// at a time; the file of the same kind is replaced).
class QrCodePageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString groupId READ groupId WRITE setGroupId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(QString headerName READ headerName NOTIFY changed)
    Q_PROPERTY(QString cardName READ cardName NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool showScan READ showScan NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit QrCodePageModel(QObject* parent = nullptr);

    void setServices(QrCodeServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] QString groupId() const { return groupId_; }
    void setGroupId(const QString& id);
    [[nodiscard]] bool groupMode() const { return !groupId_.isEmpty(); }
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] bool saving() const { return saving_; }
    [[nodiscard]] QString content() const;
    [[nodiscard]] QString avatar() const;
    [[nodiscard]] QString headerName() const;
    [[nodiscard]] QString cardName() const;
    [[nodiscard]] QString hint() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] bool showScan() const { return !services_.desktopFeatures; }
    [[nodiscard]] int revision() const { return revision_; }
    // "qrcode-group.png" or "qrcode-me.png".
    [[nodiscard]] QString fileName() const;

    Q_INVOKABLE QString tr(const QString& key) const { return t(key); }
    Q_INVOKABLE void firstFrameShown();
    Q_INVOKABLE void openScan();
    // Captures the card and saves it.
    Q_INVOKABLE void save(QQuickItem* card);

    QCoro::Task<> load();
    // capture gives the card's picture; a null picture saves nothing.
    QCoro::Task<> runSave(std::function<QCoro::Task<QImage>()> capture);

signals:
    void changed();

private:
    [[nodiscard]] QString t(const QString& key) const { return services_.basics.text(key); }

    QrCodeServices services_;
    QString groupId_;
    bool loading_ = false;
    bool saving_ = false;
    QString groupName_;
    QString groupAvatar_;
    QString expiry_;
    QString groupQr_;
    bool started_ = false;
    int revision_ = 0;
};

} // namespace tessaro
