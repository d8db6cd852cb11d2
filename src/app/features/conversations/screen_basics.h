#pragma once

#include "core/i18n/translate.h"
#include "core/util/owner_guard.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tessaro {

class AppI18n;
class WindowContainer;

// What every screen of the message and contacts tabs reads from its window:
// the translations, the toasts and the router's push. Tests fill in their own.
struct ScreenBasics {
    QPointer<AppI18n> i18n;
    Translate translate;
    std::function<void(const QString&)> toast;
    std::function<void(const QString&)> navigate;

    [[nodiscard]] static ScreenBasics from(WindowContainer& container);
    // The key's text; the key itself without translations or before the
    // window's table is loaded.
    [[nodiscard]] QString text(const QString& key, const TranslateParams& params = {}) const;
    // translate that never throws: keys come back as they are until the
    // window's table is loaded.
    [[nodiscard]] Translate safeTranslate() const;
    void push(const QString& location) const;
};

// The services of the window whose QML engine made owner (Services::from
// over its container), or nothing outside a window or when one of them
// cannot be made (logged under tag).
template<typename Services>
std::optional<Services> windowServices(QObject* owner, const QString& tag);

// Runs a sync to its end; a failure is logged under tag as failureLine and
// the error, never thrown (a gone owner still ends the caller).
template<typename T>
QCoro::Task<> syncLogged(QCoro::Task<T> sync, QString tag, QString failureLine);

namespace detail {
WindowContainer* windowContainerOf(QObject* owner);
void logUnavailable(const QString& tag, const std::exception& e);
void logFailure(const QString& tag, const QString& line, const std::exception& e);
} // namespace detail

template<typename T>
QCoro::Task<> syncLogged(QCoro::Task<T> sync, QString tag, QString failureLine)
{
    try {
        co_await std::move(sync);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        detail::logFailure(tag, failureLine, e);
    }
}

template<typename Services>
std::optional<Services> windowServices(QObject* owner, const QString& tag)
{
    WindowContainer* container = detail::windowContainerOf(owner);
    if (!container)
        return std::nullopt;
    try {
        return Services::from(*container);
    } catch (const std::exception& e) {
        detail::logUnavailable(tag, e);
        return std::nullopt;
    }
}

} // namespace tessaro
