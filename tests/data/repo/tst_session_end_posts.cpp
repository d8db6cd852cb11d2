#include "core/net/api_exception.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/group_admin_repository.h"
#include "domain/chat/live_chat_sync_service.h"
#include "domain/group/group_admin_provider.h"
#include "shown_notices.h"
#include "signed_in_chat_rig.h"
#include "task_probe.h"

#include <QTest>
#include <functional>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// One piece of work that writes the store before it posts, started in the
// rig's window. Its failures are part of the outcome, not of the test.
using Work = std::function<QCoro::Task<>(SignedInChatRig&)>;

QCoro::Task<> quietly(QCoro::Task<> work)
{
    try {
        co_await std::move(work);
    } catch (const ApiException&) {
    }
}

QString im(const char* name)
{
    return QStringLiteral("/enterprise/im/") + QLatin1String(name);
}

const QString kBindGroup = QStringLiteral("/common/pub/bindGroup");

} // namespace

Q_DECLARE_METATYPE(Work)

class TestSessionEndPosts : public QObject {
    Q_OBJECT

private slots:
    // The session ends (a relogin clears it) while the work writes the
    // store, after it began: the posts that would follow the write stay
    // unsent (never sent without a token), and no notice follows beside the
    // one of the session's end.
    void workCaughtByTheSessionsEndPostsNothing_data()
    {
        QTest::addColumn<Work>("work");
        QTest::addColumn<QStringList>("unsent");

        QTest::newRow("pin") << Work([](SignedInChatRig& r) {
            return r.conversations().setTop(r.bob, 1, 0);
        }) << QStringList{im("setChatTop")};
        QTest::newRow("mute") << Work([](SignedInChatRig& r) {
            return r.conversations().setNotice(r.bob, 0, 0);
        }) << QStringList{im("isNotice")};
        QTest::newRow("delete") << Work([](SignedInChatRig& r) {
            return r.conversations().remove(r.bob, 0);
        }) << QStringList{im("delChat")};
        QTest::newRow("clear the @ mark") << Work([](SignedInChatRig& r) {
            return r.conversations().clearAt(r.group);
        }) << QStringList{im("readAtMsg")};
        // The friend list is asked before the session ends; the group list
        // would follow the write of the friends.
        QTest::newRow("contacts sync") << Work([](SignedInChatRig& r) {
            return r.rig.container->read(contactRepositoryProvider).syncFromServer();
        }) << QStringList{im("getGroupList")};
        // The list is asked before the session ends; contacts and pages
        // would follow its write.
        QTest::newRow("catch-up") << Work([](SignedInChatRig& r) { return r.sync->catchUp(); })
                                  << QStringList{im("getFriendList"), im("getGroupList"),
                                                 im("getMessageList")};
        // The group is created (or joined) before the session ends; its
        // binding would follow the write of its rows.
        QTest::newRow("create a group") << Work([](SignedInChatRig& r) {
            return quietly([](SignedInChatRig& r) -> QCoro::Task<> {
                co_await r.rig.container->read(groupAdminRepositoryProvider)
                    .createGroup({r.bob, r.carol});
            }(r));
        }) << QStringList{kBindGroup};
        QTest::newRow("join a group") << Work([](SignedInChatRig& r) {
            return r.rig.container->read(groupAdminRepositoryProvider)
                .join(QStringLiteral("group-77"), {{QStringLiteral("displayName"), "Club"}},
                      r.bob);
        }) << QStringList{kBindGroup};
    }
    void workCaughtByTheSessionsEndPostsNothing()
    {
        QFETCH(Work, work);
        QFETCH(QStringList, unsent);

        SignedInChatRig r({.chatWithBobListed = true});
        QVERIFY(r.start());
        QVERIFY(r.idle());
        r.rig.server.setReply(QStringLiteral("/enterprise/group/add"),
                              FakeReply::ok(QJsonObject{{"id", "group-76"},
                                                        {"displayName", "New"},
                                                        {"is_group", 1}}));
        r.rig.server.setReply(QStringLiteral("/enterprise/group/joinGroup"), FakeReply::ok());
        r.rig.server.setReply(im("readAtMsg"), FakeReply::ok());
        NoticeBus& bus = r.rig.container->read(noticeBusProvider);
        ShownNotices notices(bus, r.rig.session());
        QStringList& shown = notices.shown;
        QHash<QString, qsizetype> before;
        for (const QString& path : unsent)
            before.insert(path, r.rig.server.requestsTo(path).size());

        TaskProbe<> probe(quietly(work(r)));
        // The work waits for the store (or for the request it made before
        // its write): the session ends meanwhile, as a relogin ends it.
        QVERIFY(!probe.done());
        r.rig.session().clearSession();
        QVERIFY(r.rig.finish(probe));
        QVERIFY(probe.succeeded());
        QVERIFY(r.rig.waitUntil([&] { return !r.sync->isCatchingUp(); }));

        for (const QString& path : unsent)
            QCOMPARE(r.rig.server.requestsTo(path).size(), before.value(path));
        // Every notice of the work is in before the marker posted after it.
        bus.toast(QStringLiteral("marker"));
        QVERIFY(r.rig.waitUntil([&] { return shown.contains(QStringLiteral("marker")); }));
        QCOMPARE(shown, QStringList{QStringLiteral("marker")});
    }
};

QTEST_GUILESS_MAIN(TestSessionEndPosts)
#include "tst_session_end_posts.moc"
