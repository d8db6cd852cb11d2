// A group's owner changes the group while a member has it open: the owner
// renames it, mutes the member and then removes her, each through the
// owner's wide window and its side panel; the member's open client shows
// the new name, the refusal of what she writes while muted and her removal,
// and the owner's panel no longer lists her.

#include "journey_driver.h"

#include "features/chat/chat_info_panel_flag.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace tessaro::test::journey;
using namespace Qt::StringLiterals;

namespace {

// The member ids of the tiles the owner's side panel shows.
QStringList panelMembers(const Seat& seat)
{
    QStringList ids;
    QQuickItem* panel = seat.shown(u"chatInfoPanel"_s);
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item || !item->isVisible())
            return;
        const QString name = item->objectName();
        if (name.startsWith(u"chatInfo-member-"))
            ids.append(name.mid(int(qstrlen("chatInfo-member-"))));
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(panel);
    return ids;
}

// The toast the seat's window shows in full, or an empty text.
QString toastShown(const Seat& seat)
{
    QQuickItem* view = seat.shown(u"toastView"_s);
    if (!view || view->property("progress").toReal() < 1.0)
        return {};
    return findItem(view, u"toastMessage"_s)->property("text").toString();
}

QString titleOf(const Seat& seat)
{
    QQuickItem* title = seat.shown(u"chatNavTitle"_s);
    return title ? title->property("text").toString() : QString();
}

} // namespace

class TestGroupAdminJourney : public QObject {
    Q_OBJECT

private slots:
    void theMemberSeesWhatTheOwnerChanges()
    {
        Journey j;
        Seat& olga = j.add(u"olga"_s, u"Olga"_s);
        Seat& alice = j.add(u"alice"_s, u"Alice"_s);
        const QString olgaId = olga.client->userId;
        const QString aliceId = alice.client->userId;
        const QString bobId = j.net.sessions.addUser(u"bob"_s, u"pw"_s, u"Bob"_s);
        QVERIFY(j.startServer());
        FakeChatState& chat = j.net.chat;
        const QString group = chat.addGroup(u"Lunch club"_s, olgaId, {aliceId, bobId});
        QVERIFY(chat.postMessage(bobId, group, u"Noodles at noon?"_s));
        chat.markRead(olgaId, group);
        chat.markRead(aliceId, group);

        olga.desktop = true;
        QVERIFY(j.open(olga, true, 1200));
        QVERIFY(j.open(alice, true));
        QVERIFY(j.onHome(olga));
        QVERIFY(j.onHome(alice));
        QVERIFY(j.openConversation(alice, group));
        QVERIFY(j.until([&] { return alice.rowsWithText(u"Noodles at noon?"_s) == 1; }));
        QVERIFY(j.openConversation(olga, group));
        QVERIFY(olga.tap(u"chatNavMore"_s));
        QVERIFY(j.until([&] { return panelMembers(olga).contains(aliceId); }));
        olga.saveShot(u"panel"_s);

        // -- Olga renames the group from her panel; Alice's open chat and
        // her list take the new name.
        QVERIFY(olga.tap(findItem(olga.shown(u"chatInfoPanel"_s), u"chatInfoGroupName"_s)));
        QQuickItem* field = nullptr;
        QVERIFY(j.until([&] { return (field = olga.shown(u"promptField"_s)) != nullptr; }));
        olga.window()->requestActivate();
        QVERIFY(j.until([&] { return olga.window()->isActive(); }));
        field->forceActiveFocus();
        QTest::keyClick(olga.window(), Qt::Key_A, Qt::ControlModifier);
        olga.type(field, u"Lunch crew"_s);
        QVERIFY(olga.tap(u"dialogAction1"_s));
        QVERIFY(j.until([&] { return chat.group(group)->name == u"Lunch crew"; }));
        QVERIFY2(j.until([&] { return titleOf(alice) == u"Lunch crew"; }), qPrintable(titleOf(alice)));
        alice.saveShot(u"renamed"_s);

        // -- Olga mutes Alice for the sheet's ten minutes; Alice's next
        // message is refused and shown as not sent.
        QVERIFY(olga.tap(findItem(olga.shown(u"chatInfoPanel"_s), u"chatInfo-removeMember"_s)));
        QVERIFY(j.until([&] { return olga.shown(u"groupMemberMore_"_s + aliceId) != nullptr; }));
        QVERIFY(olga.tap(u"groupMemberMore_"_s + aliceId));
        QVERIFY(j.until([&] { return olga.shown(u"memberActionMute"_s) != nullptr; }));
        QVERIFY(olga.tap(u"memberActionMute"_s));
        QVERIFY(j.until([&] { return olga.shown(u"memberNoSpeakPreset1"_s) != nullptr; }));
        QVERIFY(olga.tap(u"memberNoSpeakPreset1"_s));
        QVERIFY(olga.tap(u"memberNoSpeakOk"_s));
        QVERIFY(j.until([&] { return j.groups.mute(group, aliceId).has_value(); }));
        const qint64 mutedAt = j.net.serverClock->nowMs() / 1000;
        const qint64 mutedFor = j.groups.mute(group, aliceId)->until - mutedAt;
        QVERIFY2(mutedFor > 9 * 60 && mutedFor <= 10 * 60, qPrintable(QString::number(mutedFor)));
        QVERIFY(j.until([&] { return olga.shown(u"groupMemberMute_"_s + aliceId) != nullptr; }));
        olga.saveShot(u"muted"_s);

        alice.toasts.clear();
        QVERIFY(j.sendText(alice, u"Can I come too?"_s));
        const QString refusal = u"You are muted in this group for now."_s;
        QVERIFY2(j.until([&] {
            const QList<ShownRow> rows = alice.rows();
            return alice.toasts.contains(refusal) && !rows.isEmpty() &&
                   rows.last().text == u"Can I come too?" && rows.last().status == 2;
        }), qPrintable(alice.toasts.join(u" | ")));
        QVERIFY(j.sentBy(aliceId, group).isEmpty());
        QVERIFY(j.until([&] { return toastShown(alice) == refusal; }));
        alice.saveShot(u"refused"_s);
        QVERIFY(j.until([&] { return !alice.shown(u"toastView"_s); }));

        // -- Olga removes Alice. Alice's open chat shows that the group is
        // gone for her, and Olga's panel lists only who is left.
        QVERIFY(olga.tap(u"groupMemberMore_"_s + aliceId));
        QVERIFY(j.until([&] { return olga.shown(u"memberActionRemove"_s) != nullptr; }));
        QVERIFY(olga.tap(u"memberActionRemove"_s));
        QVERIFY(j.until([&] { return olga.shown(u"memberRemoveOk"_s) != nullptr; }));
        QVERIFY(olga.tap(u"memberRemoveOk"_s));
        QVERIFY(j.until([&] { return !chat.group(group)->members.contains(aliceId); }));
        QVERIFY(j.until([&] { return !olga.shown(u"groupMember_"_s + aliceId); }));

        QVERIFY(j.until([&] {
            QQuickItem* gone = alice.onPage(u"chatNoContact"_s);
            return gone && !gone->property("text").toString().isEmpty() && !alice.field();
        }));
        alice.saveShot(u"removed"_s);

        QVERIFY(olga.tap(olga.shown(u"chatNavBack"_s)) || olga.router().pop());
        QVERIFY2(j.until([&] {
            const QStringList members = panelMembers(olga);
            return members.contains(bobId) && !members.contains(aliceId);
        }), qPrintable(panelMembers(olga).join(u',')));
        olga.saveShot(u"panel-after"_s);
    }
};

QTEST_MAIN(TestGroupAdminJourney)
#include "tst_group_admin_journey.moc"
