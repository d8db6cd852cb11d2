/*
 * Tests the page of a group call through its services alone: the rig supplies the call's state,
 * and everything the page asks for is written to a journal in order. Opening goes from the id
 * check to the microphone prompt, unless a call already runs, and then to the open request. From
 * there the page follows each change of the state and passes presses on. Leaving is tested from
 * several sides, since a hang-up, a call that ends elsewhere and a refused id must each go back at
 * most once. Gates hold the prompt or the picker open, so a page can be destroyed in between.
 */
#include "features/group_call/group_call_page_model.h"
#include "features/group_call/group_call_route.h"
#include "fake_scheduler.h"
#include "gate.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

const QString kGroup = QStringLiteral("group-7");

// The name is the id in capitals, so "m1" is shown as "M1" and a test can tell a name from an id.
// The microphone is on just for those in the call.
GroupCallScreenMember member(const QString& id, bool inCall, bool isMe = false)
{
    GroupCallScreenMember m;
    m.id = id;
    m.name = id.toUpper();
    m.isMe = isMe;
    m.inCall = inCall;
    m.micOn = inCall;
    return m;
}

// The count includes the user: 3 gives "me", "m1" and "m2", and "away", who is not in the call,
// always comes last. So members[0] is the user and members[1] is "m1", which later tests rely on
// by index.
GroupCallScreenState joinedCall(int inCall = 3)
{
    GroupCallScreenState s;
    s.phase = SfuRoomPhase::joined;
    s.canShareScreen = true;
    s.micPublished = true;
    s.members << member(QStringLiteral("me"), true, true);
    for (int i = 1; i < inCall; ++i)
        s.members << member(QStringLiteral("m%1").arg(i), true);
    s.members << member(QStringLiteral("away"), false);
    return s;
}

// The window as the page sees it: one running call (or none), a journal of
// what the page asked for, and gates for the permission prompt and the
// source picker.
struct PageRig {
    // Must stay above the scheduler, which is built from it.
    FakeClock clock;
    FakeScheduler scheduler{clock};
    std::optional<GroupCallScreenState> call;
    // The page's callback from watch. The fake ignores the context object, so this stays set after
    // the page is gone; no test calls change() after page.reset().
    std::function<void()> notify;
    QStringList journal;
    bool allow = true;
    Gate* permissionGate = nullptr;
    Gate* pickerGate = nullptr;
    std::optional<ScreenShareChoice> picked;
    bool canPop = true;
    // Declared last so that it is destroyed first: a page that goes away still writes "closePage"
    // to the journal above. It is a pointer so that a test can destroy it early with reset().
    std::unique_ptr<GroupCallPageModel> page = std::make_unique<GroupCallPageModel>();

    PageRig()
    {
        GroupCallPageServices s;
        s.translate = [](const QString& key, const TranslateParams& params) {
            QString text = key;
            for (const auto& [name, value] : params)
                text += u'[' + name + u'=' + value + u']';
            return text;
        };
        s.scheduler = &scheduler;
        // Only kGroup has a call. With another id the page sees none, even while one is set in the
        // rig.
        s.state = [this](const QString& id) {
            return id == kGroup ? call : std::nullopt;
        };
        s.watch = [this](QObject*, std::function<void()> changed) { notify = std::move(changed); };
        s.permissions = [this](QQuickItem*) -> QCoro::Task<bool> {
            // Written before the wait, so the journal shows that the prompt was opened even while
            // the gate still holds its answer.
            journal << QStringLiteral("permissions");
            if (permissionGate)
                co_await permissionGate->wait();
            co_return allow;
        };
        s.openPage = [this](QString id, QString name) -> QCoro::Task<> {
            journal << QStringLiteral("openPage ") + id + u' ' + name;
            // A running call keeps its state, as when the user returns to it; otherwise an empty
            // state stands for the new call. The fake does not notify, so the page has to read the
            // state again by itself once the request is answered.
            if (!call)
                call = GroupCallScreenState{};
            co_return;
        };
        s.closePage = [this](const QString&) { journal << QStringLiteral("closePage"); };
        s.end = [this] { journal << QStringLiteral("end"); };
        s.retry = [this](const QString& id) { journal << QStringLiteral("retry ") + id; };
        s.toggleMicrophone = [this](const QString& id) { journal << QStringLiteral("mic ") + id; };
        s.toggleScreenShare = [this](const QString& id, std::optional<QString> source, bool audio) {
            // A missing source is written as "-", so "share group-7 - silent" is a request without
            // a choice from the picker, and "share group-7 0x42 audio" one with it.
            journal << QStringLiteral("share %1 %2 %3")
                           .arg(id, source.value_or(QStringLiteral("-")),
                                audio ? QStringLiteral("audio") : QStringLiteral("silent"));
        };
        s.pipAvailable = [] { return false; };
        s.joinedRoom = [this](const QString& id) { journal << QStringLiteral("joinedRoom ") + id; };
        s.withdrawInvitation = [this] { journal << QStringLiteral("withdraw"); };
        s.pickScreen = [this](QQuickItem*) -> QCoro::Task<std::optional<ScreenShareChoice>> {
            journal << QStringLiteral("picker");
            if (pickerGate)
                co_await pickerGate->wait();
            co_return picked;
        };
        s.diagnostics = [this](QQuickItem*, const QString& id) {
            journal << QStringLiteral("diagnostics ") + id;
        };
        s.canPop = [this] { return canPop; };
        s.pop = [this] { journal << QStringLiteral("pop"); };
        s.toast = [this](const QString& text) { journal << QStringLiteral("toast ") + text; };
        page->setServices(std::move(s));
        // The rig sets the page up but does not open it, so a test can still change the id, the
        // width, the gates or the call first.
        page->setGroupId(kGroup);
        page->setGroupName(QStringLiteral("Team"));
    }

    void change(std::optional<GroupCallScreenState> next)
    {
        // The state must be in place before the callback runs, because the page gets no data with
        // it and reads the state back through the service. The argument is taken by value, so a
        // test may pass *rig.call itself.
        call = std::move(next);
        if (notify)
            notify();
    }
};

} // namespace

class GroupCallPageModelTest : public QObject {
    Q_OBJECT

private slots:
    void aNewCallAsksForTheMicrophoneFirst()
    {
        PageRig rig;
        rig.page->open();
        rig.page->firstFrameShown();
        // The second report of a first frame must add nothing: "joinedRoom" is expected once.
        rig.page->firstFrameShown();
        QCOMPARE(rig.journal, (QStringList{"permissions", "openPage group-7 Team", "withdraw",
                                           "joinedRoom group-7"}));
        QVERIFY(rig.page->opened());
        QCOMPARE(rig.page->presentation(), QStringLiteral("layout"));
        // The state the open request left behind is a default one, and its phase reads as joining.
        QCOMPARE(rig.page->subtitle(), QStringLiteral("group.callJoining"));
    }

    // Only "group-" and a group's id names a conversation a call runs in.
    void groupConversationIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("group");
        QTest::newRow("a group") << "group-7" << true;
        QTest::newRow("a group of letters, digits and signs") << "group-g1_a-2" << true;
        QTest::newRow("no id") << "" << false;
        QTest::newRow("only the prefix") << "group-" << false;
        QTest::newRow("a one-to-one peer") << "17" << false;
        QTest::newRow("the system notices") << "system" << false;
        QTest::newRow("the favourites") << "-1" << false;
        QTest::newRow("the prefix elsewhere") << "x-group-7" << false;
        QTest::newRow("a capital prefix") << "Group-7" << false;
        QTest::newRow("blanks around") << " group-7 " << false;
        QTest::newRow("a blank inside") << "group-7 8" << false;
        QTest::newRow("a path") << "group-/../7" << false;
        // The same sign is fine further on, as in "group-g1_a-2"; it is refused as the first
        // character after the prefix.
        QTest::newRow("a sign first") << "group--7" << false;
        // Put into a route's query as it stands, the "&" would start another parameter.
        QTest::newRow("a query") << "group-7&name=x" << false;
        QTest::newRow("not latin") << "group-七" << false;
    }
    void groupConversationIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, group);
        QCOMPARE(isGroupCallConversation(id), group);
    }

    // A page whose id names no group joins nothing and ends nothing (no
    // prompt, no open request, so no session and no request to the
    // server): it says the call failed and goes back after the push, once.
    void aBadIdJoinsNothing_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("no id") << "";
        QTest::newRow("a one-to-one peer") << "17";
        QTest::newRow("garbage") << "group-%%";
    }
    void aBadIdJoinsNothing()
    {
        QFETCH(QString, id);
        PageRig rig;
        // A call runs in the rig, so an "end" in the journal would show that the page hung up a
        // call it never joined.
        rig.call = joinedCall();
        rig.page->setGroupId(id);
        rig.page->open();
        // Opening again must not show the toast a second time.
        rig.page->open();
        rig.page->firstFrameShown();
        QCOMPARE(rig.journal, QStringList{"toast group.callFailed"});
        QCOMPARE(rig.page->presentation(), QStringLiteral("spinner"));
        // The toast comes at once, but going back is queued on the scheduler, so "pop" appears
        // only after this.
        rig.scheduler.runDue();
        QCOMPARE(rig.journal, (QStringList{"toast group.callFailed", "pop"}));
        QVERIFY(rig.page->refused());
        // After the refusal, neither a hang-up nor a close may ask for anything, now or on the
        // next run of the scheduler.
        rig.page->hangup();
        rig.page->close();
        rig.scheduler.runDue();
        QCOMPARE(rig.journal, (QStringList{"toast group.callFailed", "pop"}));
    }

    void returningToTheRunningCallSkipsThePrompt()
    {
        PageRig rig;
        rig.call = joinedCall();
        rig.page->open();
        QCOMPARE(rig.journal.first(), QStringLiteral("openPage group-7 Team"));
        QVERIFY(!rig.journal.contains(QStringLiteral("permissions")));
        QCOMPARE(rig.page->subtitle(), QStringLiteral("group.callPeople[n=3]"));
        QCOMPARE(rig.page->stage()->kind(), QStringLiteral("wall"));
        // The wall shows the three in the call, while the list for the sheet holds all four, with
        // "away" among them.
        QCOMPARE(rig.page->stage()->wallMembers()->count(), 3);
        QCOMPARE(rig.page->members()->count(), 4);
    }

    void aRefusedMicrophoneLeavesWithoutACall()
    {
        PageRig rig;
        rig.allow = false;
        rig.page->open();
        // The invitation is withdrawn on a refusal too, and no open request follows the prompt.
        QCOMPARE(rig.journal, (QStringList{"permissions", "pop", "withdraw"}));
        QVERIFY(!rig.page->opened());
    }

    void aPageClosedDuringThePromptOpensNothing()
    {
        PageRig rig;
        Gate gate;
        rig.permissionGate = &gate;
        rig.page->open();
        // The prompt is still waiting when the page goes. The rig would answer yes, so without a
        // check for the destroyed page the release below would lead to "openPage".
        rig.page.reset();
        gate.release();
        QCOMPARE(rig.journal, (QStringList{"permissions", "withdraw", "closePage"}));
    }

    void closingThePageNeverHangsUp()
    {
        PageRig rig;
        rig.call = joinedCall();
        rig.page->open();
        rig.page.reset();
        // Closing the page and ending the call are separate requests; the call goes on without its
        // page.
        QCOMPARE(rig.journal.last(), QStringLiteral("closePage"));
        QVERIFY(!rig.journal.contains(QStringLiteral("end")));
    }

    void theTickerRunsOnlyWhileJoined()
    {
        PageRig rig;
        rig.call = joinedCall(2);
        // Starts one step before joined, so the test can tell an open page from a joined call:
        // only the second may tick.
        rig.call->phase = SfuRoomPhase::joining;
        QSignalSpy changes(rig.page.get(), &GroupCallPageModel::changed);
        rig.page->open();
        QVERIFY(!rig.page->ticking());

        auto joined = *rig.call;
        joined.phase = SfuRoomPhase::joined;
        rig.change(joined);
        QVERIFY(rig.page->ticking());
        // Each tick reads the running time again.
        rig.call->elapsedSeconds = 1;
        // The new running time was written to the state without a notification, so only the tick
        // can bring it into the subtitle. Clearing the spy leaves just that tick's signal to be
        // counted.
        changes.clear();
        rig.scheduler.advance(GroupCallPageModel::kTickMs);
        QVERIFY(!changes.isEmpty());
        QCOMPARE(rig.page->subtitle(), QStringLiteral("group.callPeople[n=2] · 00:00:01"));

        // A further change while joined keeps the one ticker.
        rig.change(*rig.call);
        QVERIFY(rig.page->ticking());

        auto rebuilding = *rig.call;
        // A rebuild stops the ticker but does not empty the stage: both members stay on the wall
        // while the subtitle says that the call reconnects.
        rebuilding.phase = SfuRoomPhase::rebuilding;
        rig.change(rebuilding);
        QVERIFY(!rig.page->ticking());
        QCOMPARE(rig.page->subtitle(), QStringLiteral("group.callReconnecting"));
        QCOMPARE(rig.page->stage()->kind(), QStringLiteral("wall"));
        QCOMPARE(rig.page->stage()->wallMembers()->count(), 2);
        changes.clear();
        // Five tick lengths without a signal show that the timer itself has stopped, not just the
        // flag that ticking() returns.
        rig.scheduler.advance(5 * GroupCallPageModel::kTickMs);
        QVERIFY(changes.isEmpty());
    }

    void aCallThatEndsElsewhereClosesThePageOnce()
    {
        PageRig rig;
        rig.call = joinedCall();
        rig.page->open();
        rig.change(std::nullopt);
        // The call is reported gone twice, yet only one way back may be queued. It is not taken
        // inside the notification but on the scheduler's next run, hence no "pop" before runDue().
        rig.change(std::nullopt);
        QVERIFY(!rig.journal.contains(QStringLiteral("pop")));
        rig.scheduler.runDue();
        QCOMPARE(rig.journal.count(QStringLiteral("pop")), 1);
        QCOMPARE(rig.page->presentation(), QStringLiteral("spinner"));
        QVERIFY(!rig.page->ticking());
        // Its own hang-up after that does nothing more.
        rig.page->hangup();
        QVERIFY(!rig.journal.contains(QStringLiteral("end")));
    }

    void noCallBeforeTheOpenRequestAnsweredIsNoReasonToLeave()
    {
        PageRig rig;
        Gate gate;
        rig.permissionGate = &gate;
        rig.page->open();
        // No state is normal here, as the call comes into being only with the open request, which
        // still waits behind the prompt. Treating it as an ended call would close the page under
        // the prompt.
        rig.change(std::nullopt);
        rig.scheduler.runDue();
        QVERIFY(!rig.journal.contains(QStringLiteral("pop")));
        gate.release();
        QVERIFY(rig.page->opened());
    }

    void hangingUpEndsAndLeavesOnce()
    {
        PageRig rig;
        rig.call = joinedCall();
        rig.page->open();
        // The button and hangup() end in the same place. The second hang-up and the call's
        // disappearance both follow the first, and none of them may add another "end" or "pop".
        rig.page->press(QStringLiteral("group-call-hangup"));
        rig.page->hangup();
        rig.change(std::nullopt);
        rig.scheduler.runDue();
        QCOMPARE(rig.journal.count(QStringLiteral("end")), 1);
        QCOMPARE(rig.journal.count(QStringLiteral("pop")), 1);
    }

    void hangingUpWhereThereIsNothingToPopStays()
    {
        PageRig rig;
        rig.call = joinedCall();
        // With no page below, the call still ends, but the page must not ask to go back.
        rig.canPop = false;
        rig.page->open();
        rig.page->hangup();
        QCOMPARE(rig.journal.count(QStringLiteral("end")), 1);
        QVERIFY(!rig.journal.contains(QStringLiteral("pop")));
    }

    void theScreenControl_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("other");
        QTest::addColumn<bool>("choose");
        QTest::addColumn<QStringList>("asked");
        // The choice's id and its sound flag are both passed on to the share request.
        QTest::newRow("pick a window with sound") << false << false << false << true
                                                  << QStringList{"picker", "share group-7 0x42 audio"};
        QTest::newRow("picker dismissed") << true << false << false << false << QStringList{"picker"};
        QTest::newRow("stop one's own share") << true << true << false << true
                                              << QStringList{"share group-7 - silent"};
        // The picker is skipped while anyone shares, so the choice set in these rows goes unused.
        // On a narrow page the press is still passed on without a source; on a wide one, in the
        // next row, it does nothing.
        QTest::newRow("narrow, taken by another") << false << false << true << true
                                                  << QStringList{"share group-7 - silent"};
        QTest::newRow("wide, taken by another") << true << false << true << true << QStringList{};
    }
    void theScreenControl()
    {
        QFETCH(bool, wide);
        QFETCH(bool, own);
        QFETCH(bool, other);
        QFETCH(bool, choose);
        QFETCH(QStringList, asked);
        PageRig rig;
        rig.call = joinedCall();
        rig.call->screenSharing = own;
        rig.call->otherSharing = other;
        if (choose)
            rig.picked = ScreenShareChoice{QStringLiteral("0x42"), true};
        rig.page->setWide(wide);
        rig.page->open();
        // Drops the entries from opening the page, so that only what the press asked for is
        // compared.
        rig.journal.clear();
        rig.page->press(QStringLiteral("group-call-screen"));
        QCOMPARE(rig.journal, asked);
    }

    void aPickerAnsweredAfterThePageWentSharesNothing()
    {
        PageRig rig;
        Gate gate;
        rig.pickerGate = &gate;
        // A choice is ready, so the share would go out if the answer still reached the page. With
        // no choice the test would pass for the wrong reason.
        rig.picked = ScreenShareChoice{QStringLiteral("0"), false};
        rig.call = joinedCall();
        rig.page->open();
        rig.page->press(QStringLiteral("group-call-screen"));
        rig.page.reset();
        gate.release();
        QVERIFY(rig.journal.last() == QStringLiteral("closePage"));
        QVERIFY(rig.journal.filter(QStringLiteral("share")).isEmpty());
    }

    void disabledControlsIgnoreTaps()
    {
        PageRig rig;
        rig.call = joinedCall();
        // The call exists but is being rebuilt, and that alone disables the three controls.
        rig.call->phase = SfuRoomPhase::rebuilding;
        QSignalSpy sheet(rig.page.get(), &GroupCallPageModel::membersSheetRequested);
        rig.page->open();
        rig.journal.clear();
        for (const QString& key : {"group-call-members", "group-call-mic", "group-call-screen"})
            rig.page->press(key);
        QVERIFY(rig.journal.isEmpty());
        QVERIFY(sheet.isEmpty());

        // The same page gets a joined call, and its controls must work again without being opened
        // anew.
        rig.change(joinedCall());
        rig.page->press(QStringLiteral("group-call-members"));
        rig.page->press(QStringLiteral("group-call-mic"));
        // The members button emits a signal and asks no service, so it is counted by the spy and
        // leaves no trace in the journal.
        QCOMPARE(sheet.size(), 1);
        QCOMPARE(rig.journal, QStringList{"mic group-7"});
    }

    void theFailureViewRetriesOrGoesBack()
    {
        PageRig rig;
        rig.call = joinedCall();
        rig.call->phase = SfuRoomPhase::failed;
        rig.call->error = QStringLiteral("rejected 4001");
        rig.page->open();
        QCOMPARE(rig.page->stage()->kind(), QStringLiteral("failure"));
        QCOMPARE(rig.page->stage()->error(), QStringLiteral("rejected 4001"));
        rig.page->retry();
        QCOMPARE(rig.journal.last(), QStringLiteral("retry group-7"));
        rig.page->hangup();
        // A failed call is still ended before the page goes back, so the last two entries are
        // compared in their order.
        QCOMPARE(rig.journal.mid(rig.journal.size() - 2), (QStringList{"end", "pop"}));
    }

    void diagnosticsNeedARunningCall()
    {
        PageRig rig;
        Gate gate;
        // Keeps the page between open() and the open request, where there is no call to diagnose
        // yet. After the release the state is the default one, so a call that has not joined is
        // enough.
        rig.permissionGate = &gate;
        rig.page->open();
        rig.page->openDiagnostics();
        QVERIFY(rig.journal.filter(QStringLiteral("diagnostics")).isEmpty());
        gate.release();
        rig.page->openDiagnostics();
        QCOMPARE(rig.journal.last(), QStringLiteral("diagnostics group-7"));
    }

    void theStageAndTheSheetFollowTheCall()
    {
        PageRig rig;
        rig.call = joinedCall(3);
        rig.page->open();
        // The testers watch the three lists through each change below and check that their row
        // signals match their contents. They hold on to the models they were given, so the page
        // has to update these and not replace them.
        QAbstractItemModelTester wall(rig.page->stage()->wallMembers());
        QAbstractItemModelTester sheet(rig.page->members());
        QAbstractItemModelTester strip(rig.page->stage()->stripMembers());

        // m1 speaks: the speaker view, with the others on the strip.
        auto speaking = *rig.call;
        speaking.activeSpeaker = QStringLiteral("m1");
        // Index 1 is "m1". The call's active speaker and the member's own flag are set together,
        // for the stage and for the status in the sheet. With "m1" large, "me" and "m2" make the
        // two on the strip.
        speaking.members[1].speaking = true;
        rig.change(speaking);
        QCOMPARE(rig.page->stage()->kind(), QStringLiteral("speaker"));
        QCOMPARE(rig.page->stage()->speaker().value("name").toString(), QStringLiteral("M1"));
        QCOMPARE(rig.page->stage()->stripMembers()->count(), 2);
        QCOMPARE(rig.page->members()->rows().at(1).status, QStringLiteral("group.callSpeaking"));

        // m2 shares: its screen, labelled by its name; a stranger's by the generic name.
        auto sharing = speaking;
        // The state holds only a pointer to this local object. The last change of the test puts in
        // a state that does not set it, before the object goes out of scope.
        CallMediaStream stream(QStringLiteral("screen"));
        sharing.screenStream = &stream;
        sharing.screenUserId = QStringLiteral("m2");
        // The state is a copy of the one before, so "m1" still speaks: a shared screen takes the
        // stage ahead of a speaker.
        rig.change(sharing);
        QCOMPARE(rig.page->stage()->kind(), QStringLiteral("screen"));
        QCOMPARE(rig.page->stage()->screenStream(), &stream);
        QCOMPARE(rig.page->stage()->sharingLabel(), QStringLiteral("group.callIsSharing[name=M2]"));
        sharing.screenUserId = QStringLiteral("gone");
        rig.change(sharing);
        QCOMPARE(rig.page->stage()->sharingLabel(),
                 QStringLiteral("group.callIsSharing[name=group.user]"));

        // m1 leaves the call and turns up as not joined in the sheet.
        auto left = joinedCall(3);
        // Leaving the call does not remove the row: "m1" stays second in the sheet with another
        // status. The wall and the title count those in the call, so both go from 3 to 2.
        left.members[1].inCall = false;
        rig.change(left);
        QCOMPARE(rig.page->stage()->kind(), QStringLiteral("wall"));
        QCOMPARE(rig.page->stage()->wallMembers()->count(), 2);
        QCOMPARE(rig.page->members()->rows().at(1).status, QStringLiteral("group.callNotJoined"));
        QCOMPARE(rig.page->membersTitle(), QStringLiteral("group.callMembersTitle[n=2]"));
    }

    void theMicrophoneWarning()
    {
        PageRig rig;
        rig.call = joinedCall();
        rig.call->micPublished = false;
        rig.page->open();
        QVERIFY(rig.page->micWarning());
        auto pending = *rig.call;
        // The microphone is still not published, but an attempt is under way, and the warning
        // waits for its outcome.
        pending.micPublishPending = true;
        rig.change(pending);
        QVERIFY(!rig.page->micWarning());
    }
};

QTEST_MAIN(GroupCallPageModelTest)
#include "tst_group_call_page_model.moc"
