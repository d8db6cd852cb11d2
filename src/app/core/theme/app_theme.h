#pragma once

#include <QColor>
#include <QObject>
#include <QtQmlIntegration>

namespace tessaro {

// The colours of the one light theme that every window uses. Controls take
// their colours from here explicitly: Qt Quick Controls run in the Basic
// style, which has no scheme of its own to derive them from.
class AppThemeData {
    Q_GADGET
    QML_VALUE_TYPE(appThemeData)

    Q_PROPERTY(QColor seed MEMBER seed CONSTANT)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor titleBar MEMBER titleBar CONSTANT)
    Q_PROPERTY(QColor titleText MEMBER titleText CONSTANT)
    Q_PROPERTY(QColor link MEMBER link CONSTANT)
    Q_PROPERTY(QColor progress MEMBER progress CONSTANT)
    Q_PROPERTY(QColor switchOn MEMBER switchOn CONSTANT)
    Q_PROPERTY(QColor brandGreen MEMBER brandGreen CONSTANT)
    Q_PROPERTY(QColor text MEMBER text CONSTANT)
    Q_PROPERTY(QColor secondaryText MEMBER secondaryText CONSTANT)
    Q_PROPERTY(QColor hint MEMBER hint CONSTANT)
    Q_PROPERTY(QColor badge MEMBER badge CONSTANT)
    Q_PROPERTY(QColor hairline MEMBER hairline CONSTANT)
    Q_PROPERTY(QColor tonePlain MEMBER tonePlain CONSTANT)
    Q_PROPERTY(QColor tonePrimary MEMBER tonePrimary CONSTANT)
    Q_PROPERTY(QColor toneDanger MEMBER toneDanger CONSTANT)
    Q_PROPERTY(QColor toastCard MEMBER toastCard CONSTANT)
    Q_PROPERTY(QColor modalBarrier MEMBER modalBarrier CONSTANT)
    Q_PROPERTY(QColor desktopBarrier MEMBER desktopBarrier CONSTANT)
    Q_PROPERTY(QColor hoverHighlight MEMBER hoverHighlight CONSTANT)

public:
    QColor seed;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor error;
    QColor surface;
    // Page background and title bars.
    QColor background;
    QColor titleBar;
    QColor titleText;
    // Text buttons, links and progress indicators.
    QColor link;
    QColor progress;
    QColor switchOn;
    // The common palette beside the theme.
    QColor brandGreen;
    QColor text;
    QColor secondaryText;
    QColor hint;
    QColor badge;
    QColor hairline;
    // Labels of dialog buttons by tone.
    QColor tonePlain;
    QColor tonePrimary;
    QColor toneDanger;
    // Overlays.
    QColor toastCard;
    QColor modalBarrier;
    QColor desktopBarrier;
    QColor hoverHighlight;

    bool operator==(const AppThemeData&) const = default;
};

// `AppTheme.light` in QML; AppTheme::light() in C++. Holds nothing per
// window, so one instance per engine is all it takes.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(tessaro::AppThemeData light READ lightTheme CONSTANT)

public:
    explicit AppTheme(QObject* parent = nullptr) : QObject(parent) {}

    // Built on each call: a plain value nobody can change for another window.
    [[nodiscard]] static AppThemeData light();

private:
    [[nodiscard]] AppThemeData lightTheme() const { return light(); }
};

} // namespace tessaro
