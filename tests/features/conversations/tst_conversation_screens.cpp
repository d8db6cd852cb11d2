#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "data/db/sql_database.h"
#include "data/db/sql_error.h"
#include "data/repo/conversation_list_model.h"
#include "data/repo/conversation_repository.h"
#include "fake_conversation_settings.h"
#include "fake_friend_state.h"
#include "features/home/home_tab_index.h"
#include "main_window_rig.h"
#include "qml_harness.h"

#include <QAbstractItemModel>
#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

// The main window over the fake server with a signed-in Ann who has friends,
// a group, pins and applications, on fake time.
struct ScreensRig : MainWindowRig {
    FakeConversationSettings settings{server, session, chat};
    FakeFriendState applies{server, session, chat};
    QString ann;
    QString bob;
    QString cid;
    QString dan;
    QString group;

    void seed()
    {
        ann = addAnn();
        bob = session.addUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob"));
        cid = session.addUser(QStringLiteral("cid"), QStringLiteral("pw"), QStringLiteral("Cid"));
        dan = session.addUser(QStringLiteral("dan"), QStringLiteral("pw"), QStringLiteral("<b>Dan</b>"));
        const QString eve =
            session.addUser(QStringLiteral("eve"), QStringLiteral("pw"), QStringLiteral("Eve"));
        chat.addFriends(ann, bob);
        chat.addFriends(ann, cid);
        chat.addFriends(ann, dan);
        group = chat.addGroup(QStringLiteral("Team"), bob, {ann, cid});
        const qint64 now = harness.clock().nowMs();
        const auto post = [&](const QString& from, const QString& to, const QString& text, int ago) {
            FakeChatState::Post p;
            p.sendTime = now - qint64(ago) * 60'000;
            chat.postMessage(from, to, text, p);
        };
        post(bob, ann, QStringLiteral("hello from bob"), 50);
        post(cid, ann, QStringLiteral("<i>markup</i> stays text"), 40);
        post(dan, ann, QStringLiteral("hi"), 30);
        post(cid, group, QStringLiteral("team news"), 20);
        settings.setTop(ann, dan, true);
        applies.apply(eve, ann, QStringLiteral("met at the meetup"));
    }

    [[nodiscard]] QStringList rowIds() const
    {
        QStringList ids;
        QQuickItem* list = inTop(QStringLiteral("conversationList"));
        QObject* model = list ? list->property("model").value<QObject*>() : nullptr;
        auto* rows = qobject_cast<QAbstractItemModel*>(model);
        if (!rows)
            return ids;
        const int idRole = rows->roleNames().key("conversationId");
        for (int i = 0; i < rows->rowCount(); ++i)
            ids.append(rows->index(i, 0).data(idRole).toString());
        return ids;
    }
};

} // namespace

class TestConversationScreens : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

    int run_ = 0;

private slots:
    // Each test has folders of its own, so no store carries over.
    void init()
    {
        QVERIFY(home_.isValid());
        const QString base = home_.filePath(QString::number(++run_));
        qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(base + QStringLiteral("/cache")));
    }

    // After sign-in the list shows the server's conversations, pinned first;
    // a new message moves its conversation to the top with its badge, and
    // the connection row follows the socket.
    void theMessageTabFollowsTheServer()
    {
        ScreensRig rig;
        rig.seed();
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        QVERIFY(rig.runUntil([&] {
            return rig.rowIds() == QStringList{rig.dan, rig.group, rig.cid, rig.bob};
        }));
        QVERIFY(rig.runUntil([&] { return !rig.session.connectionsOf(rig.ann).isEmpty(); }));
        QQuickItem* statusRow = rig.inTop(QStringLiteral("conversationConnectionRow"));
        QVERIFY(statusRow);
        QVERIFY(rig.runUntil([&] { return !statusRow->isVisible(); }));
        rig.saveShot(QStringLiteral("conversations-500"));

        QVERIFY(rig.chat.postMessage(rig.bob, rig.ann, QStringLiteral("news")));
        QVERIFY(rig.runUntil([&] {
            return rig.rowIds() == QStringList{rig.dan, rig.bob, rig.group, rig.cid};
        }));
        QQuickItem* bobTile = rig.inTop(QStringLiteral("conversationTile_") + rig.bob);
        QVERIFY(bobTile);
        QVERIFY(rig.runUntil([&] { return bobTile->property("badgeText").toString() == u"2"; }));
        QQuickItem* cidTile = rig.inTop(QStringLiteral("conversationTile_") + rig.cid);
        QVERIFY(cidTile);
        // What a person typed shows as typed, "<" and all; a name stays as written.
        QCOMPARE(cidTile->property("preview").toString(),
                 QStringLiteral("<i>markup</i> stays text"));
        QQuickItem* danTile = rig.inTop(QStringLiteral("conversationTile_") + rig.dan);
        QVERIFY(danTile);
        QCOMPARE(danTile->property("title").toString(), QStringLiteral("<b>Dan</b>"));
        QVERIFY(danTile->property("pinned").toBool());

        for (int id : rig.session.connectionsOf(rig.ann))
            rig.server.ws().drop(id);
        QVERIFY(rig.runUntil([&] { return statusRow->isVisible(); }));
        QQuickItem* statusText = rig.inTop(QStringLiteral("conversationConnectionText"));
        QCOMPARE(statusText->property("text").toString(), QStringLiteral("Disconnected, tap to reconnect"));
        rig.saveShot(QStringLiteral("conversations-disconnected-500"));
        QVERIFY(rig.runUntil([&] { return !statusRow->isVisible(); }));
    }

    // The message tab's badge is the sum of the counts its rows show: a
    // group whose last message is a card without text counts like any
    // other, a muted chat (a grey dot) does not.
    void theTabBadgeCountsWhatTheRowsShow_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << false << 500;
        QTest::newRow("desktop frame") << true << 1200;
    }
    void theTabBadgeCountsWhatTheRowsShow()
    {
        QFETCH(bool, desktop);
        QFETCH(int, width);
        ScreensRig rig;
        rig.desktop = desktop;
        rig.ann = rig.addAnn();
        rig.bob = rig.session.addUser(u"bob"_s, u"pw"_s, u"Bob"_s);
        rig.cid = rig.session.addUser(u"cid"_s, u"pw"_s, u"Cid"_s);
        rig.dan = rig.session.addUser(u"dan"_s, u"pw"_s, u"Dan"_s);
        rig.chat.addFriends(rig.ann, rig.bob);
        rig.chat.addFriends(rig.ann, rig.cid);
        rig.chat.addFriends(rig.ann, rig.dan);
        rig.group = rig.chat.addGroup(u"Book club"_s, rig.bob, {rig.ann, rig.cid});
        const qint64 now = rig.harness.clock().nowMs();
        const auto post = [&](const QString& from, const QString& to, const QString& text,
                              const QString& type, int ago) {
            FakeChatState::Post p;
            p.type = type;
            p.sendTime = now - qint64(ago) * 60'000;
            if (type == u"news")
                p.ext = QJsonObject{{u"id"_s, u"n1"_s}, {u"title"_s, u"Prize"_s}};
            QVERIFY(rig.chat.postMessage(from, to, text, p));
        };
        for (int i = 0; i < 6; ++i)
            post(rig.cid, rig.group, u"chapter %1"_s.arg(i), u"text"_s, 60 - i);
        post(rig.bob, rig.group, QString(), u"news"_s, 50);
        post(rig.bob, rig.ann, u"hello"_s, u"text"_s, 40);
        post(rig.bob, rig.ann, u"are you there"_s, u"text"_s, 39);
        post(rig.cid, rig.ann, u"https://example.org/p.png"_s, u"image"_s, 30);
        for (int i = 0; i < 3; ++i)
            post(rig.dan, rig.ann, u"muted %1"_s.arg(i), u"text"_s, 20 - i);
        rig.settings.setMuted(rig.ann, rig.dan, true);

        QVERIFY(rig.start(true, width));
        QVERIFY(rig.settleOn(u"/"_s));
        QVERIFY(rig.runUntil([&] { return rig.rowIds().size() == 4; }));
        const auto shownCounts = [&] {
            qint64 sum = 0;
            auto* rows = qobject_cast<QAbstractItemModel*>(
                rig.inTop(u"conversationList"_s)->property("model").value<QObject*>());
            const int badge = rows->roleNames().key("badge");
            const int text = rows->roleNames().key("badgeText");
            for (int i = 0; i < rows->rowCount(); ++i)
                if (rows->index(i, 0).data(badge).toString() == u"count")
                    sum += rows->index(i, 0).data(text).toString().toLongLong();
            return sum;
        };
        QQuickItem* badge =
            desktop ? findItem(rig.inTop(u"desktopRailTab_message"_s), u"desktopRailBadge_message"_s)
                    : rig.inTop(u"homeUnreadBadge_message"_s);
        QVERIFY(badge);
        QVERIFY(rig.runUntil([&] { return shownCounts() == 7 + 2 + 1; }, 20000));
        QVERIFY2(rig.runUntil([&] { return badge->property("text").toString() == u"10"; }, 20000),
                 qPrintable(badge->property("text").toString()));
        rig.saveShot(u"conversations-badge-"_s + QString::number(width));
    }

    // Counts read in the forms of the language: one mention, two mentions,
    // in German as in English.
    void mentionCountsTakeTheirForm_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("two");
        QTest::newRow("de") << u"de"_s << u"[1 Erwähnung]"_s << u"[2 Erwähnungen]"_s;
        QTest::newRow("en") << u"en"_s << u"[1 mention]"_s << u"[2 mentions]"_s;
    }
    void mentionCountsTakeTheirForm()
    {
        QFETCH(QString, language);
        QFETCH(QString, one);
        QFETCH(QString, two);
        ScreensRig rig;
        rig.language = language;
        rig.ann = rig.addAnn();
        rig.bob = rig.session.addUser(u"bob"_s, u"pw"_s, u"Bob"_s);
        const QString once = rig.chat.addGroup(u"Once"_s, rig.bob, {rig.ann});
        const QString twice = rig.chat.addGroup(u"Twice"_s, rig.bob, {rig.ann});
        const auto mention = [&](const QString& group, int times) {
            for (int i = 0; i < times; ++i) {
                FakeChatState::Post p;
                p.at = {rig.ann};
                QVERIFY(rig.chat.postMessage(rig.bob, group, u"@Ann look %1"_s.arg(i), p));
            }
        };
        mention(once, 1);
        mention(twice, 2);
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(u"/"_s));
        const auto prefixOf = [&](const QString& id) {
            QQuickItem* tile = rig.inTop(u"conversationTile_"_s + id);
            return tile ? tile->property("prefix").toString() : QString();
        };
        QVERIFY2(rig.runUntil([&] { return prefixOf(once) == one; }, 20000),
                 qPrintable(prefixOf(once)));
        QVERIFY2(rig.runUntil([&] { return prefixOf(twice) == two; }, 20000),
                 qPrintable(prefixOf(twice)));
        rig.saveShot(u"conversations-mentions-500-"_s + language);
    }

    // The contacts tab: entries, sections and the closing count.
    void theContactsTabShowsSections()
    {
        ScreensRig rig;
        rig.seed();
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.main->container().read(homeTabIndexProvider).setIndex(1);
        QVERIFY(rig.runUntil([&] {
            QQuickItem* count = rig.inTop(QStringLiteral("contactsCountLine"));
            return count && count->isVisible() && count->property("text").toString() == u"3 friends";
        }));
        QVERIFY(rig.inTop(QStringLiteral("contactsEntry_newFriends")));
        QVERIFY(rig.inTop(QStringLiteral("contactsEntry_groups")));
        QVERIFY(rig.runUntil([&] {
            QQuickItem* badge = rig.inTop(QStringLiteral("contactsEntryBadge"));
            return badge && badge->isVisible();
        }));
        // Section rows are made as the list lays them out.
        QVERIFY(rig.runUntil([&] { return rig.inTop(QStringLiteral("contactsSection_B")) != nullptr; }));
        QVERIFY(rig.inTop(QStringLiteral("contactIndexBar"))->isVisible());
        rig.saveShot(QStringLiteral("contacts-500"));
    }

    // The desktop frame's list column, with and without a picked row.
    void theDesktopFrameListColumn()
    {
        ScreensRig rig;
        rig.seed();
        rig.desktop = true;
        QVERIFY(rig.start(true, 1200));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        QVERIFY(rig.runUntil([&] { return rig.rowIds().size() == 4; }));
        rig.saveShot(QStringLiteral("frame-1200"));
        QQuickItem* list = rig.inTop(QStringLiteral("conversationListPage"));
        QVERIFY(list->property("selectable").toBool());
        QMetaObject::invokeMethod(list, "open", Q_ARG(QVariant, QVariant(rig.cid)));
        QVERIFY(rig.runUntil([&] {
            QQuickItem* tile = rig.inTop(QStringLiteral("conversationTile_") + rig.cid);
            return tile && tile->property("selected").toBool();
        }));
        QCOMPARE(rig.path(), QStringLiteral("/"));
        rig.saveShot(QStringLiteral("frame-1200-selected"));
        rig.main->container().read(homeTabIndexProvider).setIndex(1);
        QVERIFY(rig.runUntil([&] { return rig.inTop(QStringLiteral("contactsSection_B")) != nullptr; }));
        rig.saveShot(QStringLiteral("frame-1200-contacts"));
    }

    // No conversations and no friends: the empty states, in the stored
    // language. The list's text is read while the page is made, before its
    // model reaches the window's translations, so it must be read again.
    void emptyStates_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("noData");
        QTest::newRow("en") << u"en"_s << u"No data"_s;
        QTest::newRow("zh-Hans") << u"zh-Hans"_s << u"暂无数据"_s;
    }

    void emptyStates()
    {
        QFETCH(QString, language);
        QFETCH(QString, noData);
        MainWindowRig rig;
        rig.language = language;
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        QQuickItem* hint = nullptr;
        // The store's first list comes from the database's thread: wait
        // for it on turns that wait for events, not on a count of turns
        // that spin past it on a loaded machine.
        QVERIFY(rig.runUntil([&] {
            hint = rig.inTop(QStringLiteral("conversationEmptyHint"));
            return hint && hint->isVisible();
        }));
        QCOMPARE(hint->property("text").toString(), noData);
        rig.saveShot(QStringLiteral("conversations-empty-500-") + language);
        rig.main->container().read(homeTabIndexProvider).setIndex(1);
        QVERIFY(rig.runUntil([&] {
            QQuickItem* empty = rig.inTop(QStringLiteral("contactsEmpty"));
            return empty && empty->isVisible();
        }));
        QVERIFY(!rig.inTop(QStringLiteral("contactIndexBar"))->isVisible());
        rig.saveShot(QStringLiteral("contacts-empty-500-") + language);
    }

    // Loading, a failed read and an empty list are three states: until the
    // store's first list the page shows its progress, not "No data"; a
    // failed read says so in place of the rows, in its own words; a list
    // that comes after it replaces it. On the phone and in the frame's column.
    void loadingFailedAndEmptyDiffer_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 500;
        QTest::newRow("desktop frame") << 1200;
    }
    void loadingFailedAndEmptyDiffer()
    {
        QFETCH(int, width);
        MainWindowRig rig;
        rig.desktop = width >= 900;
        // The store's list reaches the window only when the test hands it over.
        ConversationListModel* stored = nullptr;
        rig.windowSetup = [&stored](WindowContext& w) {
            w.container().override(conversationListProvider, [&stored](WindowContainer&) {
                auto list = std::make_unique<ConversationListModel>();
                stored = list.get();
                return list;
            });
        };
        QVERIFY(rig.start(true, width));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        const auto shown = [&](const QString& name) {
            QQuickItem* item = rig.inTop(name);
            return item && item->isVisible();
        };
        QVERIFY(rig.runUntil([&] { return shown(QStringLiteral("conversationList")); }));
        rig.settle();
        QVERIFY(!shown(QStringLiteral("conversationEmptyHint")));
        QVERIFY(shown(QStringLiteral("conversationLoading")));
        QVERIFY(!shown(QStringLiteral("conversationFailureHint")));
        rig.saveShot(QStringLiteral("conversations-loading-%1").arg(width));

        SqlDatabase broken(std::make_exception_ptr(
            SqlError(11, 11, QStringLiteral("database disk image is malformed"))));
        QVERIFY(stored);
        stored->follow(broken.watch<QList<Conversation>>(
            {QStringLiteral("SELECT 1"), {}, {QStringLiteral("db_conversations")}},
            [](const SqlRows&) { return QList<Conversation>{}; }));
        QVERIFY(rig.runUntil([&] { return shown(QStringLiteral("conversationFailureHint")); }));
        QVERIFY(!shown(QStringLiteral("conversationLoading")));
        QVERIFY(!shown(QStringLiteral("conversationEmptyHint")));
        QCOMPARE(rig.inTop(QStringLiteral("conversationFailureText"))->property("text").toString(),
                 QStringLiteral("database disk image is malformed"));
        rig.saveShot(QStringLiteral("conversations-failed-%1").arg(width));

        stored->follow(rig.main->container().read(conversationRepositoryProvider).watch());
        QVERIFY(rig.runUntil([&] { return shown(QStringLiteral("conversationEmptyHint")); }));
        QVERIFY(!shown(QStringLiteral("conversationFailureHint")));
        QVERIFY(!shown(QStringLiteral("conversationLoading")));
        rig.saveShot(QStringLiteral("conversations-empty-%1").arg(width));
    }

    // The row menu as a user meets it: a right click on a row, pin, then
    // delete after the confirmation; the server follows each choice.
    void theRowMenuPinsAndDeletes()
    {
        ScreensRig rig;
        rig.seed();
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        const QString bobTile = QStringLiteral("conversationTile_") + rig.bob;
        // The list settles first: the catch-up's list and the page's own
        // first sync have both been answered and written.
        QVERIFY(rig.runUntil([&] {
            return rig.server.requestsTo(QStringLiteral("/enterprise/im/getContacts")).size() >= 2;
        }));
        int settleTurns = 0;
        QVERIFY(rig.runUntil([&] { return ++settleTurns > 300; }));
        const auto bobRow = [&] {
            QQuickItem* row = nullptr;
            rig.runUntil([&] {
                row = rig.inTop(bobTile);
                return row && row->isVisible() && row->width() > 0;
            });
            return row;
        };
        // Menu entries and dialog buttons are chosen as their click does:
        // the menu may still be moving into place.
        const auto choose = [&](const QString& name) {
            QQuickItem* item = nullptr;
            rig.runUntil([&] {
                item = findItem(rig.window(), name);
                return item && item->isVisible() && item->width() > 0;
            });
            return item && QMetaObject::invokeMethod(item, "clicked");
        };
        QVERIFY(tapItem(bobRow(), Qt::RightButton));
        rig.saveShot(QStringLiteral("conversation-menu-500"));
        QVERIFY(choose(QStringLiteral("appMenuItem1"))); // pin
        QVERIFY(rig.runUntil([&] { return rig.settings.isTop(rig.ann, rig.bob); }));
        // Pinned rows lead the list: Dan (pinned before) and now Bob.
        QVERIFY2(rig.runUntil([&] {
            const qsizetype at = rig.rowIds().indexOf(rig.bob);
            return at >= 0 && at < 2 && rig.rowIds().indexOf(rig.dan) < 2;
        }), qPrintable(rig.rowIds().join(u',') + u" bob="_s + rig.bob + u" dan="_s + rig.dan));

        QVERIFY(tapItem(bobRow(), Qt::RightButton));
        QVERIFY(choose(QStringLiteral("appMenuItem4"))); // delete
        QVERIFY(choose(QStringLiteral("dialogAction1"))); // confirm
        QVERIFY(rig.runUntil([&] { return !rig.rowIds().contains(rig.bob); }));
        QVERIFY(rig.runUntil([&] { return !rig.settings.listedIds(rig.ann).contains(rig.bob); }));
    }

    // The new-friends page: an application accepted through its dialog
    // makes a friend on the server and in the stored friend list.
    void acceptingAnApplicationMakesAFriend()
    {
        ScreensRig rig;
        rig.seed();
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        const QString eve = rig.session.userByAccount(QStringLiteral("eve"))->id;
        rig.router().push(QStringLiteral("/contacts/friend"));
        QVERIFY(rig.runUntil([&] {
            QQuickItem* option = rig.inTop(QStringLiteral("newFriendsOption"));
            return option && option->isVisible() && option->width() > 0;
        }));
        QVERIFY(tapItem(rig.inTop(QStringLiteral("newFriendsOption"))));
        QQuickItem* agree = nullptr;
        QVERIFY(rig.runUntil([&] {
            agree = findItem(rig.window(), QStringLiteral("dialogAction1"));
            return agree && agree->isVisible() && agree->width() > 0;
        }));
        rig.saveShot(QStringLiteral("new-friends-answer-500"));
        QVERIFY(tapItem(agree));
        QVERIFY(rig.runUntil([&] { return rig.chat.areFriends(rig.ann, eve); }));
        // The contacts tab shows the new friend.
        rig.router().pop();
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        QVERIFY(tapItem(rig.inTop(QStringLiteral("homeTab_contacts"))));
        QVERIFY(rig.runUntil([&] {
            QQuickItem* row = rig.inTop(QStringLiteral("contactsFriend_") + eve);
            return row && row->isVisible();
        }));
    }

    // The new-friends page lists the application; the search page finds.
    void newFriendsAndSearchPages()
    {
        ScreensRig rig;
        rig.seed();
        QVERIFY(rig.start(true));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.router().push(QStringLiteral("/contacts/friend"));
        QVERIFY(rig.runUntil([&] { return rig.inTop(QStringLiteral("newFriendsRow_0")) != nullptr; }));
        QVERIFY(rig.inTop(QStringLiteral("newFriendsOption"))->isVisible());
        rig.saveShot(QStringLiteral("new-friends-500"));

        rig.router().push(QStringLiteral("/index/search?type=1"));
        QQuickItem* field = nullptr;
        QVERIFY(rig.runUntil([&] {
            field = rig.inTop(QStringLiteral("searchField"));
            return field != nullptr;
        }));
        QVERIFY(rig.inTop(QStringLiteral("searchEmpty"))->isVisible());
        field->setProperty("text", QStringLiteral("b"));
        QVERIFY(rig.runUntil([&] {
            return rig.inTop(QStringLiteral("searchResult_") + rig.bob) != nullptr;
        }));
        rig.saveShot(QStringLiteral("search-500"));
    }
};

QTEST_MAIN(TestConversationScreens)
#include "tst_conversation_screens.moc"
