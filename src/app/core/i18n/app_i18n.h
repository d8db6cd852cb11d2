#pragma once

#include "core/platform/provider.h"

#include "core/i18n/translate.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QString>

#include <stdexcept>

namespace tessaro {

// A translation was asked for before the window's first table was loaded.
class I18nNotLoadedError : public std::logic_error {
public:
    I18nNotLoadedError();
};

// A table could not be used: the code is not a shipped language, or its file
// is unreadable or not a JSON object.
class I18nTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The translation table of one window: a flat map from "area.name" keys to
// texts with "{name}" placeholders; a text that shows a count writes its
// forms as "{name, plural, one {# item} other {# items}}" (see plural_text). One object per window; load() swaps the
// table in place and bumps `revision`, so QML bindings that read it re-run.
class AppI18n : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QString code READ code NOTIFY revisionChanged)

public:
    // Tables are read from tableDir + code + ".json"; the default is the
    // application's embedded tables.
    explicit AppI18n(QObject* parent = nullptr);
    explicit AppI18n(QString tableDir, QObject* parent = nullptr);

    [[nodiscard]] static QString defaultTableDir();

    // Makes the table of code current. A shipped language whose file is missing
    // falls back to the English texts, then to an empty table (one log line
    // each). Throws I18nTableError for a code outside the shipped languages or
    // a table that is not a JSON object; the current table then stays.
    void load(const QString& code);

    [[nodiscard]] bool isLoaded() const { return loaded_; }
    // The code the current table was loaded for (empty before the first load).
    [[nodiscard]] QString code() const { return code_; }
    [[nodiscard]] int revision() const { return revision_; }

    // The text of key with its placeholders filled in parameter order; a
    // missing key gives the key itself. Throws I18nNotLoadedError before the
    // first load.
    [[nodiscard]] QString t(const QString& key, const TranslateParams& params = {}) const;

    // t() as a function value for code that only needs to translate. It reads
    // whatever table is current when called.
    [[nodiscard]] Translate translator() const;

    // t() for QML: params is an object whose own properties are taken in
    // their written order. Before the first load it raises a JavaScript error
    // with the not-loaded text instead of throwing through the engine.
    Q_INVOKABLE QString text(const QString& key, const QJSValue& params = QJSValue()) const;

    // Replaces every "{name}" with its value, parameter by parameter, so a value
    // holding a later parameter's placeholder is replaced again.
    [[nodiscard]] static QString fill(QString text, const TranslateParams& params);

signals:
    void revisionChanged();

private:
    QString tableDir_;
    QHash<QString, QString> table_;
    QString code_;
    // The language of the table's texts (English when the asked one is missing).
    QString textLanguage_;
    bool loaded_ = false;
    int revision_ = 0;
};

// The window's translation table (empty until the start-up loads it).
extern const Provider<AppI18n> appI18nProvider;

} // namespace tessaro
