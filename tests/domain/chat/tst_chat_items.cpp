/*
 * Checks how buildChatItems turns messages, given oldest first, into a list that runs newest first
 * with time separators in between. A separator comes right after the message it dates; it is added
 * when that message is more than three minutes later than the one before it, or when it is the
 * first and no older history follows. Helpers make messages from bare times and flatten the result
 * to strings for comparison. Clock, zone and translations are fixed here, so the labels do not
 * depend on the machine.
 */
#include "domain/chat/chat_items.h"
#include "fake_scheduler.h"

#include <QTest>
#include <QTimeZone>
#include <limits>

using namespace tessaro;
using tessaro::test::FakeClock;

namespace {

// Labels that show which time they were made from.
QString fakeTranslate(const QString& key, const TranslateParams& params)
{
    static const QHash<QString, QString> table = {
        {"time.am", "AM"},
        {"time.pm", "PM"},
        {"time.chatYear", "{y}-{m}-{d} {H}:{mm}"},
        {"time.chatToday", "today {H}:{mm}"},
        {"time.chatDay", "{m}-{d} {H}:{mm}"},
    };
    // An unknown key comes back as itself, so a wrong key is visible in the failing row.
    QString text = table.value(key, key);
    // Matching the braces too keeps {m} from touching {mm}, so the order of params does not
    // matter.
    for (const auto& [name, value] : params)
        text.replace(u'{' + name + u'}', value);
    return text;
}
const Translate translate = fakeTranslate;

const QTimeZone zone("Asia/Shanghai");

qint64 local(const QString& text)
{
    // The text is parsed in the machine's zone, so only its date and time are taken and joined
    // with the test zone; this keeps the machine's own offset out of the result.
    return QDateTime(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).date(),
                     QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).time(),
                     zone)
        .toMSecsSinceEpoch();
}

// "m:" + the message's content for a message row, "t:" + label for a
// separator.
QStringList shown(const QList<ChatItem>& items)
{
    QStringList rows;
    for (const ChatItem& item : items) {
        // std::get throws on any other kind of item, so a new kind needs its own branch here.
        if (const auto* message = std::get_if<ChatMessageItem>(&item))
            rows.append(QStringLiteral("m:") + message->message.content);
        else
            rows.append(QStringLiteral("t:") + std::get<ChatTimeItem>(item).label);
    }
    return rows;
}

// Keeps the given order without sorting, which lets a row test times that run backwards. The
// content is the time itself, so "m:1000" names the message sent at 1000.
QList<Message> messagesAt(const QList<qint64>& times)
{
    QList<Message> messages;
    for (const qint64 time : times) {
        Message m;
        m.sendTime = time;
        m.content = QString::number(time);
        messages.append(m);
    }
    return messages;
}

constexpr qint64 lowest = std::numeric_limits<qint64>::min();

} // namespace

class TestChatItems : public QObject {
    Q_OBJECT

private slots:
    void items_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<bool>("olderFollows");
        QTest::addColumn<QStringList>("items");

        QTest::newRow("no messages") << QList<qint64>() << false << QStringList();
        QTest::newRow("no messages, history follows") << QList<qint64>() << true << QStringList();

        // 1970-01-01 08:00:01, 08:01:41 and 08:04:50 in the zone.
        QTest::newRow("gap and top, no older history")
            << QList<qint64>{1000, 101000, 290000} << false
            << QStringList{"m:290000", "t:1970-01-01 08:04", "m:101000", "m:1000",
                           "t:1970-01-01 08:00"};
        // Only the top label goes: 290000 - 101000 = 189000 ms is still over the limit of 180000.
        QTest::newRow("gap, older history follows")
            << QList<qint64>{1000, 101000, 290000} << true
            << QStringList{"m:290000", "t:1970-01-01 08:04", "m:101000", "m:1000"};
        QTest::newRow("exactly three minutes adds nothing")
            << QList<qint64>{1000, 181000} << true << QStringList{"m:181000", "m:1000"};
        QTest::newRow("one millisecond more adds a separator")
            << QList<qint64>{1000, 181001} << true
            << QStringList{"m:181001", "t:1970-01-01 08:03", "m:1000"};
        QTest::newRow("one message, no older history")
            << QList<qint64>{1000} << false << QStringList{"m:1000", "t:1970-01-01 08:00"};
        QTest::newRow("one message, history follows")
            << QList<qint64>{1000} << true << QStringList{"m:1000"};
        // The gap is 1000 - 900000 = -899000 ms; comparing its absolute size would add a
        // separator.
        QTest::newRow("a later message shown above an earlier one adds nothing")
            << QList<qint64>{900000, 1000} << true << QStringList{"m:1000", "m:900000"};

        const qint64 lastNight = local("2024-05-09 23:58:00");
        const qint64 morning = local("2024-05-10 09:30:00");
        const qint64 soon = local("2024-05-10 09:32:00");
        QTest::newRow("labels follow the clock's day")
            << QList<qint64>{lastNight, morning, soon} << false
            << QStringList{"m:" + QString::number(soon), "m:" + QString::number(morning),
                           "t:today 09:30", "m:" + QString::number(lastNight), "t:05-09 23:58"};

        // The gap of 200000 ms is measured from 0 as from any other time; only the label of 0
        // itself is empty, and its separator row stays.
        QTest::newRow("unknown time at the top gives an empty label")
            << QList<qint64>{0, 200000} << false
            << QStringList{"m:200000", "t:1970-01-01 08:03", "m:0", "t:"};
        // 1000 minus the lowest qint64 is beyond the type's range; wrapped to a negative gap, it
        // would lose the separator.
        QTest::newRow("times far apart do not wrap around")
            << QList<qint64>{lowest, 1000} << true
            << QStringList{"m:1000", "t:1970-01-01 08:00", "m:" + QString::number(lowest)};
    }

    void items()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(bool, olderFollows);
        QFETCH(QStringList, items);
        // Noon of the day used in the label row; the 1970 times fall in another year and so show
        // theirs.
        const FakeClock clock(local("2024-05-10 12:00:00"), zone);
        QCOMPARE(shown(buildChatItems(messagesAt(times), olderFollows, translate, clock)), items);
    }

    // The message rows carry the whole messages, not copies of some fields.
    void messageRowsCarryTheMessages()
    {
        Message first;
        first.msgId = QStringLiteral("m-1");
        first.fromUserId = QStringLiteral("u1");
        first.ext = QJsonObject{{"width", 640}};
        first.sendTime = 1000;
        Message second = first;
        second.msgId = QStringLiteral("m-2");
        second.sendTime = 2000;

        const FakeClock clock(local("2024-05-10 12:00:00"), zone);
        // The messages are 1000 ms apart and older history follows, so no separator joins the two
        // rows.
        const QList<ChatItem> items = buildChatItems({first, second}, true, translate, clock);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0), ChatItem(ChatMessageItem{second}));
        QCOMPARE(items.at(1), ChatItem(ChatMessageItem{first}));
    }
};

QTEST_GUILESS_MAIN(TestChatItems)
#include "tst_chat_items.moc"
