#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace tessaro {

// What a peer wrote, laid out in a box of its own (a message bubble, a
// chat's system line): shown in the order it was written, whatever it holds.

// Line ends become "\n" (CR LF and a lone CR alike); tabs and line breaks
// stay. Every other control character, and every character that embeds,
// overrides or isolates a direction or ends one, becomes the visible
// stand-in U+FFFD (the common fonts draw it; few draw the Control Pictures).
// Otherwise a right-to-left override would reverse everything after it and
// a control would vanish.
// Direction marks (LRM, RLM, ALM) stay: they only lean neutral characters.
[[nodiscard]] QString withVisibleControls(QStringView text);

// Each line that holds right-to-left letters is wrapped in a first-strong
// isolate, so it reads in its own direction whatever surrounds it; a line
// that starts right to left is led by a right-to-left mark too, so the box
// still aligns it to the right. Lines of left-to-right letters only come
// back as they are. `positions`, when given, gets for every place of `text`
// (its end included) the same place in the result; the end of a wrapped
// line maps to the place before its isolate closes.
[[nodiscard]] QString isolateLines(const QString& text, QList<qsizetype>* positions = nullptr);

} // namespace tessaro
