/*
 * Turns a translation key into display text from one JSON table held in memory. load() reads a
 * file into a local map and only then replaces the members, so t() sees the old state or the new
 * one. A lookup first settles the plural blocks by the language the texts are in, then puts the
 * parameter values into what is left. The QML entry and the function object both end in t(), and
 * they differ in what happens when no table can answer.
 */
#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"

#include "core/i18n/locale_option.h"
#include "core/i18n/plural_text.h"
#include "core/util/log.h"

#include <QFile>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>

#include <cmath>
#include <optional>

namespace tessaro {
namespace {

constexpr QStringView kI18nTag = u"[i18n]";
constexpr char kNotLoaded[] = "AppI18n 尚未初始化：请在 main() 中先 await AppI18n.load(...)";

// The text form of a table value; nested values have no text form and are
// left out (the key then shows itself).
std::optional<QString> textOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Below this bound a double holds each whole number exactly and the cast fits qint64; a
        // larger value goes to the shortest form instead. So 12.0 gives "12" and 0.5 gives "0.5".
        const double d = value.toDouble();
        // Whole numbers read without a fraction ("12", not "12.0").
        if (std::abs(d) < 9.0e15 && d == std::trunc(d))
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

I18nNotLoadedError::I18nNotLoadedError() : std::logic_error(kNotLoaded) {}

AppI18n::AppI18n(QObject* parent) : AppI18n(defaultTableDir(), parent) {}

AppI18n::AppI18n(QString tableDir, QObject* parent)
    : QObject(parent), tableDir_(std::move(tableDir))
{
    // load() joins directory, code and ".json" with no separator of its own, so "tables" and
    // "tables/" must both end up as "tables/".
    if (!tableDir_.endsWith(u'/'))
        tableDir_ += u'/';
}

QString AppI18n::defaultTableDir()
{
    return QStringLiteral(":/assets/i18n/");
}

void AppI18n::load(const QString& code)
{
    // The code becomes part of a path: only the shipped languages get there.
    if (!isSupportedLocaleCode(code))
        throw I18nTableError("no translation table for language code: " + code.toStdString());

    QString source = code;
    QFile file(tableDir_ + source + QStringLiteral(".json"));
    // A missing file is not an error, but one that exists and cannot be opened or parsed throws.
    // For "en" itself this branch tries the same path again and then leaves the table empty.
    if (!file.exists()) {
        source = QStringLiteral("en");
        logEvent(kI18nTag, QStringLiteral("缺少 ") + code + QStringLiteral(" 的翻译表，改用英语"));
        file.setFileName(tableDir_ + source + QStringLiteral(".json"));
    }

    QHash<QString, QString> table;
    if (!file.exists()) {
        logEvent(kI18nTag, QStringLiteral("英语翻译表也缺少，界面显示键名"));
    } else {
        if (!file.open(QIODevice::ReadOnly))
            throw I18nTableError("cannot read the translation table of " + source.toStdString() +
                                 ": " + file.errorString().toStdString());
        QJsonParseError error{};
        const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw I18nTableError("the translation table of " + source.toStdString() +
                                 " is not a JSON object");
        const QJsonObject object = doc.object();
        table.reserve(object.size());
        // Only the top level is read: a nested object, array or null is skipped and the other keys
        // still load.
        for (auto it = object.begin(); it != object.end(); ++it)
            if (auto text = textOf(it.value()))
                table.insert(it.key(), *text);
    }

    // Nothing above touches a member, so a throw leaves the earlier table, code and revision in
    // force. After load("fr") without a French file, code_ is "fr" and textLanguage_ is "en". The
    // signal comes last because its handlers read these members.
    table_ = std::move(table);
    code_ = code;
    textLanguage_ = source;
    loaded_ = true;
    ++revision_;
    emit revisionChanged();
}

QString AppI18n::t(const QString& key, const TranslateParams& params) const
{
    if (!loaded_)
        throw I18nNotLoadedError();
    const auto it = table_.constFind(key);
    // The key goes through fill() too, so placeholders written in a key are replaced even when it
    // has no entry.
    if (it == table_.constEnd())
        return fill(key, params);
    // Counts pick their form by the rules of the language the text is in.
    return fill(choosePluralForms(*it, params, textLanguage_), params);
}

Translate AppI18n::translator() const
{
    return
        [self = QPointer<const AppI18n>(this)](const QString& key, const TranslateParams& params) {
            // The function may outlive this object. The weak pointer is then null, and the caller
            // gets the same exception as for a table that was not loaded.
            if (!self)
                throw I18nNotLoadedError();
            return self->t(key, params);
        };
}

QString AppI18n::text(const QString& key, const QJSValue& params) const
{
    if (!loaded_) {
        // An object that belongs to no QML engine has nowhere to raise the error, so its caller
        // just gets the key back.
        if (auto* engine = qjsEngine(this))
            engine->throwError(QString::fromUtf8(kNotLoaded));
        return key;
    }
    TranslateParams ordered;
    // The default argument is undefined, not an object, and leaves the list empty.
    if (params.isObject()) {
        QJSValueIterator it(params);
        while (it.hasNext()) {
            it.next();
            ordered.append({it.name(), it.value().toString()});
        }
    }
    return t(key, ordered);
}

QString AppI18n::fill(QString text, const TranslateParams& params)
{
    // Order matters: "{a}" with a = "{b}" and then b = "1" ends as "1", but with b listed first it
    // ends as "{b}".
    for (const auto& [name, value] : params)
        text.replace(QStringLiteral("{") + name + QStringLiteral("}"), value);
    return text;
}

const Provider<AppI18n> appI18nProvider{
    QStringLiteral("appI18n"), [](WindowContainer&) { return std::make_unique<AppI18n>(); }};

} // namespace tessaro
