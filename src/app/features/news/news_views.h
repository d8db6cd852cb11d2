#pragma once

#include "core/i18n/translate.h"
#include "core/model/news_article.h"

#include <QHash>
#include <QVariantMap>

namespace tessaro {

class Clock;

// One source card for QML: key, name (the source's translated name, or
// "news.title" for a key that is not built in), timeText (feedTime of the
// group's newest), hidden, moreLabel ("news.moreCount"), and the first
// `visible` articles (id, title, image: own picture else found cover, read).
[[nodiscard]] QVariantMap newsSourceCardOf(const NewsFeedGroup& group, int visible, int hidden,
                                           const QHash<QString, QString>& covers,
                                           const Translate& t, const Clock& clock);
// The translated name of a built-in source; fallbackKey's text otherwise.
[[nodiscard]] QString newsSourceName(const QString& key, const Translate& t,
                                     const QString& fallbackKey);

} // namespace tessaro
