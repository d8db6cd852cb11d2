/*
 * Checks the decision rules of the conversation list as tables: what a tile shows, which
 * connection row appears, when pinned rows fold and which actions a row menu offers. Each data
 * function lists inputs with their expected results, and the test it belongs to calls the rule
 * with them and compares. The rules are called directly with plain values, so no model or database
 * takes part. Expected texts are keys, or what the local translate function makes of them.
 */
#include "features/conversations/conversation_list_rules.h"
#include "features/conversations/tile_presentation.h"

#include <QTest>

using namespace tessaro;

namespace {

// Keys come back bracketed, so a test sees which key a text came from.
QString translate(const QString& key, const TranslateParams& params)
{
    // The square brackets of a prefix are added by the tile code, so Draft from here is expected
    // as [Draft].
    if (key == u"message.draft")
        return QStringLiteral("Draft");
    // The mention count arrives as the value of the first parameter: 3 gives 3@me, which the tile
    // shows as [3@me].
    if (key == u"message.remindMe")
        return params.value(0).second + QStringLiteral("@me");
    return u'<' + key + u'>';
}

} // namespace

// QTest columns and fetches need types known to the meta-type system, and these are not built in.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(TileBadge)
Q_DECLARE_METATYPE(std::optional<WsStatus>)
Q_DECLARE_METATYPE(ConnectionRow)

class TestConversationRules : public QObject {
    Q_OBJECT

private slots:
    void tileDecisions_data()
    {
        // Values are streamed in the order of the columns: nine inputs from draft to live, then
        // five expected results. A column added in the middle needs a value at the same place in
        // every row.
        QTest::addColumn<QString>("draft");
        QTest::addColumn<qint64>("isAt");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<qint64>("isNotice");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<qint64>("isGroup");
        QTest::addColumn<qint64>("isOnline");
        QTest::addColumn<bool>("onlineShown");
        QTest::addColumn<std::optional<QString>>("live");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<TileBadge>("badge");
        QTest::addColumn<QString>("badgeText");
        QTest::addColumn<bool>("online");

        // A typed empty value, since a bare nullopt would not match the type of the column.
        const std::optional<QString> none;
        // The draft wins twice: its label replaces the mention that isAt 2 would give, and its
        // text replaces the last words.
        QTest::newRow("draft hides the mention")
            << "hi" << qint64(2) << qint64(0) << qint64(1) << false << qint64(0) << qint64(0) << true
            << none << "[Draft]" << "hi" << TileBadge::space << "" << false;
        QTest::newRow("mention prefix") << "" << qint64(3) << qint64(3) << qint64(1) << false
                                        << qint64(1) << qint64(0) << true << none << "[3@me]"
                                        << "last words" << TileBadge::count << "3" << false;
        // 99 is the highest number shown as it is; 100 in the next case becomes 99+.
        QTest::newRow("99 unread") << "" << qint64(0) << qint64(99) << qint64(1) << false << qint64(0)
                                   << qint64(0) << true << none << "" << "last words"
                                   << TileBadge::count << "99" << false;
        QTest::newRow("100 unread") << "" << qint64(0) << qint64(100) << qint64(1) << false
                                    << qint64(0) << qint64(0) << true << none << ""
                                    << "last words" << TileBadge::count << "99+" << false;
        // isNotice 0 means muted, so the five unread show as a dot without a number. With nothing
        // unread, the next case gets the bell instead.
        QTest::newRow("muted with 5 unread: grey dot")
            << "" << qint64(0) << qint64(5) << qint64(0) << false << qint64(0) << qint64(0) << true
            << none << "" << "last words" << TileBadge::greyDot << "" << false;
        QTest::newRow("muted, nothing unread: bell off")
            << "" << qint64(0) << qint64(0) << qint64(0) << false << qint64(0) << qint64(0) << true
            << none << "" << "last words" << TileBadge::bellOff << "" << false;
        // One unread message in a muted chat would give the grey dot, but the mark set by hand
        // comes before muting. The next case shows it coming before the count too.
        QTest::newRow("manual mark while muted: red dot")
            << "" << qint64(0) << qint64(1) << qint64(0) << true << qint64(0) << qint64(0) << true
            << none << "" << "last words" << TileBadge::redDot << "" << false;
        QTest::newRow("manual mark: red dot") << "" << qint64(0) << qint64(1) << qint64(1) << true
                                              << qint64(0) << qint64(0) << true << none << ""
                                              << "last words" << TileBadge::redDot << "" << false;
        QTest::newRow("one-to-one online") << "" << qint64(0) << qint64(0) << qint64(1) << false
                                           << qint64(0) << qint64(1) << true << none << ""
                                           << "last words" << TileBadge::space << "" << true;
        QTest::newRow("a group is never online")
            << "" << qint64(0) << qint64(0) << qint64(1) << false << qint64(1) << qint64(1) << true
            << none << "" << "last words" << TileBadge::space << "" << false;
        // The peer is online as in the one-to-one case above; onlineShown alone is different, and
        // it is enough to turn the result false.
        QTest::newRow("server hides presence")
            << "" << qint64(0) << qint64(0) << qint64(1) << false << qint64(0) << qint64(1) << false
            << none << "" << "last words" << TileBadge::space << "" << false;
        // The call text takes the place of the last words and of nothing else: the mention prefix
        // and the unread count stay.
        QTest::newRow("live call keeps the prefix")
            << "" << qint64(1) << qint64(1) << qint64(1) << false << qint64(1) << qint64(0) << true
            << std::optional<QString>(QStringLiteral("Call in progress")) << "[1@me]"
            << "Call in progress" << TileBadge::count << "1" << false;
    }
    void tileDecisions()
    {
        QFETCH(QString, draft);
        QFETCH(qint64, isAt);
        QFETCH(qint64, unread);
        QFETCH(qint64, isNotice);
        QFETCH(bool, manual);
        QFETCH(qint64, isGroup);
        QFETCH(qint64, isOnline);
        QFETCH(bool, onlineShown);
        QFETCH(std::optional<QString>, live);

        Conversation c;
        c.id = QStringLiteral("c1");
        c.displayName = QStringLiteral("Peer");
        c.draft = draft;
        c.isAt = isAt;
        c.unread = unread;
        c.isNotice = isNotice;
        c.isGroup = isGroup;
        c.isOnline = isOnline;
        c.lastContent = QStringLiteral("last words");

        const TilePresentation tile = tilePresentation(c, manual, live, onlineShown, translate);
        QTEST(tile.prefix, "prefix");
        QTEST(tile.preview, "preview");
        QTEST(tile.badge, "badge");
        QTEST(tile.badgeText, "badgeText");
        QTEST(tile.online, "online");
        QCOMPARE(tile.live, live.has_value());
        QCOMPARE(tile.title, QStringLiteral("Peer"));
    }

    // A preview of what a person typed (a text message, a draft) keeps every
    // "<" and "&" of it; the server's own texts are made plain.
    void previewOfTypedAndServerTexts_data()
    {
        QTest::addColumn<QString>("lastType");
        QTest::addColumn<QString>("lastContent");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("preview");
        // The text comes out letter for letter, even the escaped ampersand, because a person may
        // have typed exactly that.
        QTest::newRow("typed text") << "text" << "x<b>y</b>z 1<2 &amp;" << ""
                                    << "x<b>y</b>z 1<2 &amp;";
        // The draft is shown instead of the sent text. Its tags stay, but the bracketed code 1f600
        // turns into the emoji with that code point.
        QTest::newRow("typed draft") << "text" << "sent" << "<i>not yet</i> [!1f600]"
                                     << QStringLiteral("<i>not yet</i> ") +
                                            QString::fromUcs4(U"\U0001F600");
        // For an event the tags are dropped and the escaped ampersand becomes a plain one, the
        // opposite of typed text.
        QTest::newRow("server event") << "event" << "<p>Bob &amp; Ann joined</p>" << ""
                                      << "Bob & Ann joined";
    }
    void previewOfTypedAndServerTexts()
    {
        QFETCH(QString, lastType);
        QFETCH(QString, lastContent);
        QFETCH(QString, draft);
        Conversation c;
        c.id = QStringLiteral("c1");
        c.lastType = lastType;
        c.lastContent = lastContent;
        c.draft = draft;
        QTEST(tilePresentation(c, false, std::nullopt, true, translate).preview, "preview");
    }

    // A missing status counts as connecting, just like idle, so a page that has heard nothing yet
    // does not report a lost connection. Connected gives no row and an empty text key.
    void connectionRowPerSocketState_data()
    {
        QTest::addColumn<std::optional<WsStatus>>("status");
        QTest::addColumn<ConnectionRow>("row");
        QTest::addColumn<QString>("key");
        QTest::newRow("no status yet") << std::optional<WsStatus>() << ConnectionRow::connecting
                                       << "chat.wsConnecting";
        QTest::newRow("idle") << std::optional(WsStatus::idle) << ConnectionRow::connecting
                              << "chat.wsConnecting";
        QTest::newRow("connecting") << std::optional(WsStatus::connecting)
                                    << ConnectionRow::connecting << "chat.wsConnecting";
        QTest::newRow("connected") << std::optional(WsStatus::connected) << ConnectionRow::none << "";
        QTest::newRow("reconnecting") << std::optional(WsStatus::reconnecting)
                                      << ConnectionRow::disconnected << "chat.wsDisconnect";
        QTest::newRow("closed") << std::optional(WsStatus::closed) << ConnectionRow::disconnected
                                << "chat.wsDisconnect";
    }
    void connectionRowPerSocketState()
    {
        QFETCH(std::optional<WsStatus>, status);
        QTEST(connectionRowOf(status), "row");
        // The row just computed is passed on, so this checks the whole way from status to text.
        QTEST(connectionRowTextKey(connectionRowOf(status)), "key");
    }

    // Two pinned never fold; three fold, and two toggles fold them again.
    void pinnedFolding_data()
    {
        QTest::addColumn<int>("pinned");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("folding");
        QTest::addColumn<bool>("hidePinned");
        QTest::addColumn<bool>("arrowUp");
        // Folding starts at three. Below that the expanded flag changes nothing; with three it
        // decides between hidden rows with the arrow up and visible rows without it.
        QTest::newRow("two pinned") << 2 << false << false << false << false;
        QTest::newRow("two pinned, expanded") << 2 << true << false << false << false;
        QTest::newRow("three pinned, folded") << 3 << false << true << true << true;
        QTest::newRow("three pinned, expanded") << 3 << true << true << false << false;
        QTest::newRow("none pinned") << 0 << false << false << false << false;
    }
    void pinnedFolding()
    {
        QFETCH(int, pinned);
        QFETCH(bool, expanded);
        const PinnedFold fold = pinnedFoldOf(pinned, expanded);
        QTEST(fold.folding, "folding");
        QTEST(fold.hidePinned, "hidePinned");
        QTEST(fold.arrowUp, "arrowUp");
    }

    void menuItemsPerKind_data()
    {
        QTest::addColumn<qint64>("isGroup");
        QTest::addColumn<qint64>("isTop");
        QTest::addColumn<qint64>("isNotice");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("one-to-one")
            << qint64(0) << qint64(0) << qint64(1)
            << QStringList{"chat.markUnread", "chat.isTop", "chat.hideChat", "chat.noVoice",
                           "chat.delChat"};
        // Pin and mute are labelled by what the action would do now: isTop 1 offers chat.unTop,
        // and isNotice 0, the muted state, offers chat.cancelNoVoice.
        QTest::newRow("pinned, muted group")
            << qint64(1) << qint64(1) << qint64(0)
            << QStringList{"chat.markUnread", "chat.unTop", "chat.hideChat", "chat.cancelNoVoice",
                           "chat.delChat"};
        QTest::newRow("system account has no delete")
            << qint64(2) << qint64(0) << qint64(1)
            << QStringList{"chat.markUnread", "chat.isTop", "chat.hideChat", "chat.noVoice"};
    }
    void menuItemsPerKind()
    {
        QFETCH(qint64, isGroup);
        QFETCH(qint64, isTop);
        QFETCH(qint64, isNotice);
        Conversation c;
        c.isGroup = isGroup;
        c.isTop = isTop;
        c.isNotice = isNotice;
        QStringList keys;
        // The label depends on the conversation as well as the action. Keys are collected in menu
        // order, so a changed order fails the comparison too.
        for (RowAction a : rowMenuActions(c))
            keys.append(rowActionLabelKey(a, c));
        QTEST(keys, "keys");
    }
};

QTEST_GUILESS_MAIN(TestConversationRules)
#include "tst_conversation_rules.moc"
