/*
 * Pins the emoji picker's table to fixed expectations, so an accidental edit to a tab, a code or
 * the order shows up as a failure. One test runs once per data row and checks a single category in
 * detail; the other looks across categories at the total, the shared faces and the flags. Both
 * read the table through emojiCategories() and turn codes into characters with emojiCharOf(). They
 * share no state, so they can run in either order.
 */
#include "core/util/emoji_text.h"
#include "features/chat_input/emoji_catalog.h"

#include <QSet>
#include <QTest>
#include <array>

using namespace tessaro;

class TstEmojiCatalog : public QObject {
    Q_OBJECT

private slots:
    // Each category in tab order: its key, tab icon, name key, size, first
    // codes and last code; every code gives characters, none twice.
    void categories_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QString>("last");
        // The key doubles as the row's name in test output, and the leading codes are written as
        // one space-separated string that is split into a list here.
        const auto row = [](int index, const char* key, QString icon, int count, const char* first,
                            const char* last) {
            QTest::newRow(key) << index << QString::fromLatin1(key) << icon << count
                               << QString::fromLatin1(first).split(u' ')
                               << QString::fromLatin1(last);
        };
        row(0, "common", QStringLiteral("\U0001F600"), 66, "1f600 1f62c 1f601 1f602 1f923 1f973", "2639");
        row(1, "smileys", QStringLiteral("\U0001F62D"), 48, "1f971 1f972 1f976 1f97a 1f978 1fae8", "2620");
        row(2, "gestures", QStringLiteral("\U0001F44D"), 52, "1f44b 1f91a 1f590 270b 1f596 1f44c", "1f930");
        row(3, "animals", QStringLiteral("\U0001F43C"), 61, "1f436 1f431 1f42d 1f439 1f430 1f98a", "26a1");
        row(4, "food", QStringLiteral("\U0001F354"), 59, "1f34e 1f34f 1f350 1f34a 1f34b 1f34c", "1f9cb");
        row(5, "activity", QStringLiteral("\u26BD"), 54, "26bd 1f3c0 1f3c8 26be 1f94e 1f3be", "1f9e9");
        // The icon carries the variation selector U+FE0F, while codes in the table must be stored
        // without it.
        row(6, "travel", QStringLiteral("\u2708\uFE0F"), 59, "1f697 1f695 1f699 1f68c 1f68e 1f693", "1f324");
        row(7, "objects", QStringLiteral("\U0001F4A1"), 61, "1f4f1 1f4f2 1f4bb 2328 1f5a5 1f5a8", "1f514");
        row(8, "symbols", QStringLiteral("\u2764\uFE0F"), 44, "2764 1f494 1f495 1f496 1f497 1f498", "1f7f0");
        // A flag is one code made of two code points joined by a hyphen, and counts once towards
        // the 40.
        row(9, "flags", QStringLiteral("\U0001F1E8\U0001F1F3"), 40,
            "1f1e8-1f1f3 1f1ed-1f1f0 1f1f2-1f1f4 1f1f9-1f1fc 1f1ef-1f1f5 1f1f0-1f1f7", "1f1fa-1f1f3");
    }
    void categories()
    {
        QFETCH(int, index);
        QFETCH(QString, key);
        QFETCH(QString, icon);
        QFETCH(int, count);
        QFETCH(QStringList, first);
        QFETCH(QString, last);
        const QList<EmojiCategory>& all = emojiCategories();
        // A mismatch returns from the test here, so the at(index) below stays in range for rows 0
        // to 9.
        QCOMPARE(all.size(), 10);
        const EmojiCategory& c = all.at(index);
        QCOMPARE(c.key, key);
        QCOMPARE(c.icon, icon);
        // For "common" this expects "chat.emojiCommon".
        QCOMPARE(c.labelKey, QStringLiteral("chat.emoji") + key.at(0).toUpper() + key.mid(1));
        QCOMPARE(c.codes.size(), count);
        QCOMPARE(c.codes.mid(0, first.size()), first);
        QCOMPARE(c.codes.last(), last);
        // Fresh for each row, so a code may repeat in another category but not within this one.
        QSet<QString> seen;
        for (const QString& code : c.codes) {
            QVERIFY2(!seen.contains(code), qPrintable(code));
            seen.insert(code);
            QVERIFY2(code == code.toLower() && !code.contains(QStringLiteral("fe0f")),
                     qPrintable(code));
            QVERIFY2(emojiCharOf(code).has_value(), qPrintable(code));
        }
    }

    // 544 codes in all; the faces that belong to both face tabs are in
    // both; the flags are the regions' pairs in their order.
    void wholeTable()
    {
        const QList<EmojiCategory>& all = emojiCategories();
        qsizetype total = 0;
        for (const EmojiCategory& c : all)
            total += c.codes.size();
        // The sum of the ten row counts, 66 + 48 + 52 + 61 + 59 + 54 + 59 + 61 + 44 + 40; a face
        // in two tabs counts twice. Adding or removing a code means changing both its row and this
        // total.
        QCOMPARE(total, qsizetype(544));
        for (const char* shared : {"1f60d", "1f970", "1f921"}) {
            QVERIFY(all.at(0).codes.contains(QLatin1String(shared)));
            QVERIFY(all.at(1).codes.contains(QLatin1String(shared)));
        }
        const QStringList regions = QStringLiteral(
            "CN HK MO TW JP KR SG US GB CA AU DE FR IT ES RU IN BR TH MY PH VN ID AE SA NL CH "
            "SE NO PT UA PL GR TR AR MX NZ ZA EG UN").split(u' ');
        QStringList flags;
        for (const QString& region : regions) {
            QString chars;
            // Each letter maps to its regional indicator by its distance from A: C is 2 further,
            // giving 1F1E8, and N is 13 further, giving 1F1F3, which together form the CN flag.
            for (const QChar letter : region)
                chars += QString::fromUcs4(std::array<char32_t, 1>{
                    char32_t(0x1F1E6 + letter.unicode() - u'A')}.data(), 1);
            flags.append(chars);
        }
        QStringList shown;
        // A code that gives no characters becomes an empty string, keeping its place so the list
        // comparison fails at that position.
        for (const QString& code : all.at(9).codes)
            shown.append(emojiCharOf(code).value_or(QString()));
        QCOMPARE(shown, flags);
    }
};

QTEST_MAIN(TstEmojiCatalog)
#include "tst_emoji_catalog.moc"
