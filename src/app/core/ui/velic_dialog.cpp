/*
 * Turns a dialog's buttons into maps for QML, and taps or submitted text into the answer of the
 * underlying session.
 */
#include "core/ui/velic_dialog.h"

#include "core/theme/app_theme.h"

#include <QVariantMap>

namespace tessaro {
namespace {

QColor toneColor(VelicDialogTone tone)
{
    const AppThemeData theme = AppTheme::light();
    switch (tone) {
    case VelicDialogTone::primary:
        return theme.tonePrimary;
    case VelicDialogTone::danger:
        return theme.toneDanger;
    case VelicDialogTone::plain:
        break;
    }
    return theme.tonePlain;
}

} // namespace

VelicDialog::VelicDialog(QString message, QList<VelicDialogAction> actions, QObject* parent)
    : OverlaySession(true, parent), message_(std::move(message)), actions_(std::move(actions))
{
}

QVariantList VelicDialog::actionList() const
{
    QVariantList list;
    for (const auto& action : actions_)
        list.append(QVariantMap{{QStringLiteral("label"), action.label},
                                {QStringLiteral("color"), toneColor(action.tone)}});
    return list;
}

void VelicDialog::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    emit textChanged();
}

void VelicDialog::tapAction(int index)
{
    // A tap after closing or an index outside the list is ignored: with two buttons, only 0 and 1
    // pass.
    if (!isOpen() || index < 0 || index >= actions_.size())
        return;
    // A handler may close or even destroy this dialog: run a copy.
    const VelicDialogAction action = actions_.at(index);
    // With a handler the dialog stays open unless the handler closes it.
    if (action.onTap)
        action.onTap();
    else
        close(action.value);
}

void VelicDialog::submitText(const QString& text)
{
    setText(text);
    // The property keeps the text as typed while the answer is trimmed: " ab " stays in text_ and
    // "ab" is the result.
    close(text.trimmed());
}

} // namespace tessaro
