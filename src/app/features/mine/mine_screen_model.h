#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <memory>

namespace tessaro {

class AppI18n;
class AppRouter;
class DialogPresenter;
class NoticeBus;
class OverlayPresenter;
class SessionStore;
class WindowContainer;

// The common part of the "mine" and settings screens' view models: the
// window's container (found through the QML engine that made the model, or
// given by a test), translations for QML, navigation and toasts. Every
// change of the session or of the language raises `changed`, so the small
// pages simply rebind.
class MineScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Read by bindings that translate, so they follow a language change.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    // The page item: where dialogs open, and whether the page is still shown.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
public:
    explicit MineScreenModel(QObject* parent = nullptr);
    ~MineScreenModel() override;

    // For tests, and for QML once the component is complete.
    void attach(WindowContainer& container);
    // For tests: the dialogs to show instead of the window's overlay.
    void setDialogs(DialogPresenter* dialogs) { dialogs_ = dialogs; }

    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] int revision() const { return revision_; }
    [[nodiscard]] QQuickItem* view() const { return view_; }
    void setView(QQuickItem* view);

    Q_INVOKABLE QString tr(const QString& key, const QJSValue& params = QJSValue()) const;
    [[nodiscard]] QString t(const QString& key) const;
    // Pushes a route location onto the window's router.
    Q_INVOKABLE void open(const QString& location);

signals:
    void changed();
    void viewChanged();

protected:
    // Called once the container is known.
    virtual void attached() {}
    [[nodiscard]] bool isAttached() const { return container_ != nullptr; }
    void toast(const QString& message) const;
    // The dialogs of this page (the test's, else the window's overlay).
    [[nodiscard]] DialogPresenter* dialogs();
    // The window's overlay presenter for this page (made on first use).
    [[nodiscard]] OverlayPresenter* overlay();

    WindowContainer* container_ = nullptr;
    SessionStore* session_ = nullptr;
    AppI18n* i18n_ = nullptr;
    AppRouter* router_ = nullptr;
    NoticeBus* notices_ = nullptr;

private:
    int revision_ = 0;
    QPointer<QQuickItem> view_;
    DialogPresenter* dialogs_ = nullptr;
    std::unique_ptr<DialogPresenter> ownDialogs_;
};

} // namespace tessaro
