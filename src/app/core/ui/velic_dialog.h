#pragma once

#include "core/ui/overlay_session.h"
#include "core/ui/velic_dialog_action.h"

#include <QList>
#include <QVariantList>

namespace tessaro {

// The state behind one dialog card: its message (shown as plain text), the
// buttons under it and, for the text prompt, the field's text.
class VelicDialog : public OverlaySession {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Dialogs are made by OverlayPresenter")
    Q_PROPERTY(QString message READ message CONSTANT)
    // 0 when the message takes the height it needs; else it scrolls inside.
    Q_PROPERTY(qreal maxMessageHeight READ maxMessageHeight CONSTANT)
    // One map per button: label, color.
    Q_PROPERTY(QVariantList actions READ actionList CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    VelicDialog(QString message, QList<VelicDialogAction> actions, QObject* parent = nullptr);

    [[nodiscard]] QString message() const { return message_; }
    [[nodiscard]] qreal maxMessageHeight() const { return maxMessageHeight_; }
    void setMaxMessageHeight(qreal height) { maxMessageHeight_ = height; }
    [[nodiscard]] const QList<VelicDialogAction>& actions() const { return actions_; }
    [[nodiscard]] QVariantList actionList() const;

    [[nodiscard]] QString text() const { return text_; }
    void setText(const QString& text);

    // A button was tapped.
    Q_INVOKABLE void tapAction(int index);
    // The prompt's field was submitted (Enter): closes with its text trimmed.
    Q_INVOKABLE void submitText(const QString& text);

signals:
    void textChanged();

private:
    QString message_;
    qreal maxMessageHeight_ = 0;
    QList<VelicDialogAction> actions_;
    QString text_;
};

} // namespace tessaro
