#include "features/chat/group_call_record_sheet.h"
#include "features/group_call/group_call_bar_text.h"
#include "features/group_call/group_call_diagnostics_rows.h"
#include "features/group_call/group_call_mini_bar_rules.h"
#include "features/group_call/group_call_page_texts.h"
#include "fake_scheduler.h"

#include "core/i18n/app_i18n.h"
#include "core/i18n/locale_option.h"
#include "domain/group_call/sfu_trace.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

// Only the phase travels through test tables as a custom type; the other results are compared
// inside the test bodies.
Q_DECLARE_METATYPE(tessaro::SfuRoomPhase)

namespace {

// The key with its parameters, so a test sees both what was asked and with what.
const Translate keys = [](const QString& key, const TranslateParams& params) {
    QString text = key;
    // With n = 3 the key group.callPeople becomes "group.callPeople[n=3]"; a key without
    // parameters comes back unchanged. The expected strings below are written in this form.
    for (const auto& [name, value] : params)
        text += QStringLiteral("[") + name + QStringLiteral("=") + value + QStringLiteral("]");
    return text;
};

// Flattens the buttons into one string, so a single comparison covers their order, icons, labels
// and flags, and a failing row shows the whole set. A button that is left out shows up as a
// missing word.
QString controlsText(const QList<GroupCallControl>& controls)
{
    // key:label, then a for active, e for enabled, d for dimmed.
    QStringList parts;
    for (const GroupCallControl& c : controls) {
        // The letters are added in the fixed order a, e, d, so an enabled and dimmed button always
        // reads "ed". A button with none of them ends in a bare colon.
        QString flags;
        if (c.active)
            flags += u'a';
        if (c.enabled)
            flags += u'e';
        if (c.dimmed)
            flags += u'd';
        // The prefix is cut off by its length, so group-call-mic becomes "mic". The full form is
        // key:icon/label:flags, for example "mic:mic/call.micOnState:ae".
        parts << c.key.mid(QStringLiteral("group-call-").size()) + u':' + c.icon + u'/' + c.label +
                     u':' + flags;
    }
    return parts.join(u' ');
}

} // namespace

class GroupCallTextsTest : public QObject {
    Q_OBJECT

private slots:
    void subtitle_data()
    {
        QTest::addColumn<SfuRoomPhase>("phase");
        QTest::addColumn<int>("people");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        using P = SfuRoomPhase;
        // The seconds are written as qint64(0) because Qt Test checks each cell against its
        // column's type, and a plain 0 would be an int. At 0 seconds the clock is left out
        // altogether instead of reading 00:00:00.
        QTest::newRow("joined, under a second") << P::joined << 3 << qint64(0) << "group.callPeople[n=3]";
        QTest::newRow("joined, first second") << P::joined << 3 << qint64(1) << "group.callPeople[n=3] · 00:00:01";
        // 3725 seconds are 3600 + 2 × 60 + 5, hence 01:02:05.
        QTest::newRow("joined, an hour on") << P::joined << 9 << qint64(3725) << "group.callPeople[n=9] · 01:02:05";
        // Neither the 3 people nor the 80 seconds appear: outside joined the subtitle is one fixed
        // text.
        QTest::newRow("rebuilding") << P::rebuilding << 3 << qint64(80) << "group.callReconnecting";
        QTest::newRow("idle") << P::idle << 0 << qint64(0) << "group.callJoining";
        QTest::newRow("joining") << P::joining << 0 << qint64(0) << "group.callJoining";
        QTest::newRow("leaving") << P::leaving << 2 << qint64(9) << "group.callJoining";
        // A failed room reads as joining in the subtitle, while the pill has a text of its own for
        // it, group.callFailed.
        QTest::newRow("failed") << P::failed << 0 << qint64(0) << "group.callJoining";
    }
    void subtitle()
    {
        QFETCH(SfuRoomPhase, phase);
        QFETCH(int, people);
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(groupCallSubtitle(phase, people, seconds, keys), text);
    }

    void micWarning_data()
    {
        QTest::addColumn<SfuRoomPhase>("phase");
        QTest::addColumn<bool>("published");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("warning");
        using P = SfuRoomPhase;
        // The warning needs all three facts: joined, nothing published and nothing pending.
        // Changing any one of them in the rows below silences it, so connecting or publishing
        // doesn't raise a false alarm.
        QTest::newRow("joined, nothing published") << P::joined << false << false << true;
        QTest::newRow("joined, publishing") << P::joined << false << true << false;
        QTest::newRow("joined, published") << P::joined << true << false << false;
        QTest::newRow("joining, nothing yet") << P::joining << false << false << false;
        QTest::newRow("rebuilding") << P::rebuilding << false << false << false;
    }
    void micWarning()
    {
        QFETCH(SfuRoomPhase, phase);
        QFETCH(bool, published);
        QFETCH(bool, pending);
        QFETCH(bool, warning);
        QCOMPARE(groupCallMicWarning(phase, published, pending), warning);
    }

    void memberNamesAndStatus()
    {
        // A given name wins even for the user's own row; the flag only picks the fallback when the
        // name is empty.
        QCOMPARE(groupCallMemberName(QStringLiteral("Ann"), true, keys), QStringLiteral("Ann"));
        QCOMPARE(groupCallMemberName({}, true, keys), QStringLiteral("group.callMe"));
        QCOMPARE(groupCallMemberName({}, false, keys), QStringLiteral("group.user"));

        using S = GroupCallMemberStatus;
        // inCall, speaking, micOn
        QCOMPARE(groupCallMemberStatus(true, true, false, keys), (S{"group.callSpeaking", false}));
        // The extra parentheses keep the comma inside S{...} from splitting the macro's arguments.
        // Speaking is looked at before the microphone, which is why the line above expects
        // speaking with micOn false.
        QCOMPARE(groupCallMemberStatus(true, false, true, keys), (S{"call.micOnState", false}));
        QCOMPARE(groupCallMemberStatus(true, false, false, keys), (S{"group.callMuted", false}));
        QCOMPARE(groupCallMemberStatus(false, false, false, keys), (S{"group.callNotJoined", true}));
        // Not being in the call outranks the other two flags, so leftover speaking or microphone
        // values don't show.
        QCOMPARE(groupCallMemberStatus(false, true, true, keys), (S{"group.callNotJoined", true}));
    }

    void controls_data()
    {
        QTest::addColumn<SfuRoomPhase>("phase");
        QTest::addColumn<bool>("micOn");
        QTest::addColumn<bool>("sharing");
        QTest::addColumn<bool>("other");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("controls");
        using P = SfuRoomPhase;
        // The adjacent literals join into one cell, with the space between buttons at the end of
        // the first. The microphone is on, so it is active as well as enabled.
        QTest::newRow("joined")
            << P::joined << true << false << false << true << false
            << "members:people/group.callMembers:e mic:mic/call.micOnState:ae "
               "screen:screen-share/call.screenShare:e hangup:hangup/call.hangup:e";
        QTest::newRow("microphone off, sharing")
            << P::joined << false << true << false << true << true
            << "members:people/group.callMembers:e mic:mic-off/call.micOffState:e "
               "screen:screen-stop/call.stopShare:ae hangup:hangup/call.hangup:e";
        // On the narrow layout the button stays enabled, so a tap can still be answered; the wide
        // layout in the next row drops the e for the same facts.
        QTest::newRow("narrow: another shares, dimmed but tappable")
            << P::joined << true << false << true << true << false
            << "members:people/group.callMembers:e mic:mic/call.micOnState:ae "
               "screen:screen-share/call.screenShare:ed hangup:hangup/call.hangup:e";
        QTest::newRow("wide: another shares, disabled")
            << P::joined << true << false << true << true << true
            << "members:people/group.callMembers:e mic:mic/call.micOnState:ae "
               "screen:screen-share/call.screenShare:d hangup:hangup/call.hangup:e";
        // Sharing oneself comes first: although another shares too, the button remains an enabled
        // stop button, so the own share can still be ended.
        QTest::newRow("wide: own share while another row shares too")
            << P::joined << true << true << true << true << true
            << "members:people/group.callMembers:e mic:mic/call.micOnState:ae "
               "screen:screen-stop/call.stopShare:ae hangup:hangup/call.hangup:e";
        // Outside joined the members, microphone and screen buttons lose e and gain d. The
        // microphone keeps its a, as that shows its state and not whether it can be pressed.
        // Hanging up must work in every phase tested here.
        QTest::newRow("rebuilding: only the hang-up")
            << P::rebuilding << true << false << false << true << false
            << "members:people/group.callMembers:d mic:mic/call.micOnState:ad "
               "screen:screen-share/call.screenShare:d hangup:hangup/call.hangup:e";
        // An unoffered screen share is left out of the list, not dimmed. The other buttons keep
        // their order.
        QTest::newRow("screen not offered")
            << P::joining << true << false << false << false << true
            << "members:people/group.callMembers:d mic:mic/call.micOnState:ad "
               "hangup:hangup/call.hangup:e";
    }
    void controls()
    {
        QFETCH(SfuRoomPhase, phase);
        QFETCH(bool, micOn);
        QFETCH(bool, sharing);
        QFETCH(bool, other);
        QFETCH(bool, offered);
        QFETCH(bool, wide);
        QFETCH(QString, controls);
        // The facts are filled by position and four of them are bools, so a swapped pair would
        // still compile. Their order here has to follow the struct; the layout is passed apart
        // from them.
        const GroupCallControlFacts facts{phase, micOn, sharing, other, offered};
        QCOMPARE(controlsText(groupCallControls(facts, wide, keys)), controls);
    }

    void pillTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<SfuRoomPhase>("phase");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("chip");
        QTest::addColumn<QString>("elapsed");
        using P = SfuRoomPhase;
        QTest::newRow("joined") << "Team" << P::joined << qint64(0) << "Team" << "group.callPeople[n=2]" << true << "";
        // Unlike the subtitle, the pill keeps the clock in its own field: 61 seconds give
        // "00:01:01" there, and the status holds the people count alone.
        QTest::newRow("joined, timed") << "Team" << P::joined << qint64(61) << "Team" << "group.callPeople[n=2]" << true << "00:01:01";
        QTest::newRow("no name") << "" << P::joining << qint64(0) << "group.call" << "group.callJoining" << false << "";
        // The chip and the clock belong to joined only: the 30 seconds already counted are not
        // shown while rebuilding.
        QTest::newRow("rebuilding, no chip") << "Team" << P::rebuilding << qint64(30) << "Team" << "group.callReconnecting" << false << "";
        QTest::newRow("failed") << "Team" << P::failed << qint64(0) << "Team" << "group.callFailed" << false << "";
        QTest::newRow("leaving") << "Team" << P::leaving << qint64(0) << "Team" << "group.callJoining" << false << "";
    }
    void pillTexts()
    {
        QFETCH(QString, name);
        QFETCH(SfuRoomPhase, phase);
        QFETCH(qint64, seconds);
        QFETCH(QString, title);
        QFETCH(QString, status);
        QFETCH(bool, chip);
        QFETCH(QString, elapsed);
        // The count is fixed at 2 for all rows, hence n=2 in the joined ones. An empty elapsed
        // cell also matches a null string, since QString compares the two as equal.
        QCOMPARE(groupCallPillTexts(name, phase, 2, seconds, keys),
                 (GroupCallPillTexts{title, status, chip, elapsed}));
    }

    // The pill's size and first place in the free part of the page (the
    // slot, under its bars): on a phone at the slot's left, on the wide
    // layout at its right, as wide as the texts need within the slot.
    void pillGeometry_data()
    {
        QTest::addColumn<QRectF>("slot");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<double>("rpx");
        QTest::addColumn<double>("needed");
        QTest::addColumn<QRectF>("pill");
        const QRectF phone(0, 0, 750, 1000);
        // The slot starts at 0, so the 24 px status bar sets the top: 24 + 12 = 36. In the next
        // row the slot starts lower, at 100, and the top is 100 + 12 = 112.
        QTest::newRow("phone, under nothing: under the status bar")
            << phone << false << 1.0 << 0.0 << QRectF(16, 36, 640, 104);
        QTest::newRow("phone, under a title bar")
            << QRectF(0, 100, 750, 900) << false << 1.0 << 0.0 << QRectF(16, 112, 640, 104);
        // The 900 the texts ask for changes nothing on a phone. The slot of 400 cuts the usual 640
        // down to 370, which from x = 16 ends at 386.
        QTest::newRow("narrow phone, texts wider: the slot bounds it")
            << QRectF(0, 100, 400, 900) << false << 1.0 << 900.0 << QRectF(16, 112, 370, 104);
        // The margins and the pill scale with rpx, but the status bar is already in pixels: 16 ×
        // 1.6 = 25.6 across, 24 + 12 × 1.6 = 43.2 down, and 640 × 1.6 = 1024 wide.
        QTest::newRow("phone scale at 1.6 px per rpx")
            << QRectF(0, 0, 1200, 1000) << false << 1.6 << 0.0 << QRectF(25.6, 43.2, 1024, 166.4);
        // The pill is measured from the slot's right edge, 360 + 800 = 1160: less the margin of 16
        // and the width of 640 that leaves x = 504. The 640 is a lower bound, since the texts need
        // just 300.
        QTest::newRow("wide pane, short texts: the phone width at the right")
            << QRectF(360, 120, 800, 880) << true << 1.0 << 300.0 << QRectF(504, 132, 640, 104);
        QTest::newRow("wide pane, long texts: as wide as they need")
            << QRectF(360, 120, 800, 880) << true << 1.0 << 700.0 << QRectF(444, 132, 700, 104);
        // The upper bound is the slot less a margin at each side, 600 - 2 × 16 = 568, so the pill
        // starts at 360 + 16 = 376.
        QTest::newRow("wide pane, texts wider than the pane: within it")
            << QRectF(360, 120, 600, 880) << true << 1.0 << 900.0 << QRectF(376, 132, 568, 104);
    }
    void pillGeometry()
    {
        QFETCH(QRectF, slot);
        QFETCH(bool, wide);
        QFETCH(double, rpx);
        QFETCH(double, needed);
        QFETCH(QRectF, pill);
        // The window is taken to end where the slot ends. QRectF::right() is x plus width, without
        // the one-off of the integer QRect.
        const GroupCallPillArea area{QSizeF(slot.right(), slot.bottom()), slot, wide, rpx, 24};
        const QSizeF size = groupCallPillSize(area, needed);
        // A fresh placement has not been dragged, so this is the first place for the given area
        // and size.
        QCOMPARE(QRectF(GroupCallPillPlacement().shownAt(area, size), size), pill);
    }

    // Dragged, the pill goes where the hand takes it, never off the window.
    void pillDrag()
    {
        // The slot is 400 wide, so the pill is 370 × 104. Inside the 400 × 800 window its top left
        // corner can reach 400 - 370 = 30 and 800 - 104 = 696 at most.
        const GroupCallPillArea area{QSizeF(400, 800), QRectF(0, 100, 400, 700), false, 1, 24};
        const QSizeF pill = groupCallPillSize(area, 0);
        GroupCallPillPlacement place;
        QCOMPARE(place.shownAt(area, pill), QPointF(16, 112));

        // Past the right and bottom edges: drawn at the edges.
        place.drag(QPointF(500, 2000), area, pill);
        QCOMPARE(place.shownAt(area, pill), QPointF(30, 696));
        // Back again: the movement counts from the edge at once.
        place.drag(QPointF(-10, -50), area, pill);
        // 30 - 10 = 20 and 696 - 50 = 646. Had the overshoot of the first drag been kept, the pill
        // would still stick to the edges here.
        QCOMPARE(place.shownAt(area, pill), QPointF(20, 646));
        // A window smaller than the pill pins it to the top left.
        GroupCallPillArea small = area;
        // 200 - 370 and 50 - 104 are both negative, so the limit at 0 has to win over the one at
        // the far edge. No drag happens in between: shownAt itself fits the place to the area it
        // is given.
        small.window = QSizeF(200, 50);
        QCOMPARE(place.shownAt(small, pill), QPointF(0, 0));
    }

    void bar_data()
    {
        QTest::addColumn<int>("session");   // -1: no own session here
        QTest::addColumn<bool>("live");
        QTest::addColumn<qint64>("members"); // -1: unknown
        QTest::addColumn<QString>("text");   // empty: no bar
        QTest::addColumn<QString>("action");
        QTest::newRow("own call") << 3 << false << qint64(-1) << "group.callPeople[n=3]" << "group.callReturn";
        // 0 is not the same as no session: the own call exists, so the bar offers the way back,
        // but without a count worth showing.
        QTest::newRow("own call still joining") << 0 << false << qint64(-1) << "group.callInProgress" << "group.callReturn";
        // The own session wins over the listed call, for the count (2, not 5) as well as for the
        // action.
        QTest::newRow("own call although listed live") << 2 << true << qint64(5) << "group.callPeople[n=2]" << "group.callReturn";
        QTest::newRow("live with a count") << -1 << true << qint64(4) << "group.callPeople[n=4]" << "group.callLiveJoin";
        QTest::newRow("live, count unknown") << -1 << true << qint64(-1) << "group.callInProgress" << "group.callLiveJoin";
        // A reported count of 0 is treated like an unknown one, so a live call is never announced
        // with nobody in it.
        QTest::newRow("live, count 0") << -1 << true << qint64(0) << "group.callInProgress" << "group.callLiveJoin";
        QTest::newRow("nothing") << -1 << false << qint64(-1) << "" << "";
    }
    void bar()
    {
        QFETCH(int, session);
        QFETCH(bool, live);
        QFETCH(qint64, members);
        QFETCH(QString, text);
        QFETCH(QString, action);
        std::optional<GroupCallLive> call;
        if (live) {
            call = GroupCallLive{};
            // The call carries a conversation id and, when known, a count. For -1 the members
            // field is left at its default, which is how the unknown count reaches barText.
            call->conversationId = QStringLiteral("group-7");
            if (members >= 0)
                call->members = members;
        }
        // The -1 of the table becomes an empty optional. The other branch names std::optional<int>
        // so that both sides of the conditional have one type.
        const auto got =
            barText(session >= 0 ? std::optional<int>(session) : std::nullopt, call, keys);
        if (text.isEmpty()) {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        QCOMPARE(*got, (GroupCallBarText{text, action}));
    }

    void recordSheet_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("live");
        QTest::addColumn<qint64>("participants");
        QTest::addColumn<QString>("people");
        QTest::addColumn<QString>("action");
        QTest::newRow("live call") << "Team" << true << qint64(3) << "group.callPeople[n=3]" << "group.callLiveJoin";
        QTest::newRow("ended call") << "Team" << false << qint64(2) << "group.callPeople[n=2]" << "group.callRestart";
        // An empty name stays empty on the sheet, whereas the pill replaces it with group.call.
        QTest::newRow("no participants, no name") << "" << false << qint64(0) << "" << "group.callRestart";
    }
    void recordSheet()
    {
        QFETCH(QString, name);
        QFETCH(bool, live);
        QFETCH(qint64, participants);
        QFETCH(QString, people);
        QFETCH(QString, action);
        const GroupCallRecordSheet sheet =
            groupCallRecordSheetOf(QStringLiteral("01:15"), name, live, participants, keys);
        QCOMPARE(sheet.title, QStringLiteral("group.call"));
        QCOMPARE(sheet.name, name);
        QCOMPARE(sheet.durationLabel, QStringLiteral("group.callRecordDuration"));
        QCOMPARE(sheet.duration, QStringLiteral("01:15"));
        QCOMPARE(sheet.people, people);
        // The label and the count appear together or not at all, so no label is left without a
        // value when there are no participants.
        QCOMPARE(sheet.peopleLabel.isEmpty(), people.isEmpty());
        QCOMPARE(sheet.actionLabel, action);
        QCOMPARE(sheet.cancelLabel, QStringLiteral("common.cancel"));
    }

    // Every count of people on the group-call screens reads in the form
    // its number takes: French says "personne" for 0 and 1, English and
    // German only for 1; Japanese has one form for all.
    void peopleCountsTakeTheirForms_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("people");
        QTest::addColumn<QString>("title");
        const auto fr = [](int n, const char* noun) {
            return QStringLiteral("%1 %2 dans l'appel").arg(n).arg(QLatin1String(noun));
        };
        // Only the first pair is spelled out: it fixes the element type for the braces after it,
        // with the noun as a plain const char*. 0 and 1 cover the French singular, 2 its end, and
        // 21 a number that ends in 1 but is still plural.
        for (const auto& [n, noun] : {std::pair{0, "personne"}, {1, "personne"}, {2, "personnes"},
                                      {5, "personnes"}, {21, "personnes"}})
            QTest::addRow("fr %d", n) << "fr" << n << fr(n, noun)
                                     << QStringLiteral("Membres de l'appel (%1)").arg(fr(n, noun));
        QTest::newRow("en 0") << "en" << 0 << "0 people in the call" << "Call members (0 people in the call)";
        QTest::newRow("en 1") << "en" << 1 << "1 person in the call" << "Call members (1 person in the call)";
        QTest::newRow("en 21") << "en" << 21 << "21 people in the call" << "Call members (21 people in the call)";
        QTest::newRow("de 1") << "de" << 1 << "1 Person im Anruf" << "Anrufteilnehmer (1 Person im Anruf)";
        QTest::newRow("de 5") << "de" << 5 << "5 Personen im Anruf" << "Anrufteilnehmer (5 Personen im Anruf)";
        QTest::newRow("ja 1") << "ja" << 1 << "1人が通話中" << "通話メンバー（1人が通話中）";
        QTest::newRow("ja 21") << "ja" << 21 << "21人が通話中" << "通話メンバー（21人が通話中）";
    }
    void peopleCountsTakeTheirForms()
    {
        QFETCH(QString, code);
        QFETCH(int, n);
        QFETCH(QString, people);
        QFETCH(QString, title);
        AppI18n i18n;
        // The table is loaded before the translator is taken, and i18n is declared first so that
        // it outlives t.
        i18n.load(code);
        const Translate t = i18n.translator();
        QCOMPARE(groupCallMembersTitle(n, t), title);
        // With 0 seconds the subtitle has no clock, so it must equal the bare count. The people
        // line below gets 65 seconds and adds 00:01:05.
        QCOMPARE(groupCallSubtitle(SfuRoomPhase::joined, n, 0, t), people);
        QCOMPARE(groupCallPeopleLine(n, 65, t), people + QStringLiteral(" · 00:01:05"));
        QCOMPARE(groupCallPillTexts(QStringLiteral("Team"), SfuRoomPhase::joined, n, 0, t).status, people);
        // At 0 the bar speaks of a call in progress and the sheet leaves the count empty, so
        // neither has a number to compare.
        if (n > 0) {
            QCOMPARE(barText(n, std::nullopt, t)->text, people);
            QCOMPARE(groupCallRecordSheetOf(QStringLiteral("01:15"), QString(), false, n, t).people,
                     people);
        }
    }

    // Every text that counts people is written with plural forms in every
    // table, so no language is left with one form where it needs two.
    void peopleCountsArePluralInEveryTable_data()
    {
        QTest::addColumn<QString>("code");
        // The rows come from the list of supported locales, so a newly added language is checked
        // without touching this test.
        for (const auto& option : supportedLocales())
            QTest::newRow(qPrintable(option.code)) << option.code;
    }
    void peopleCountsArePluralInEveryTable()
    {
        QFETCH(QString, code);
        // No separator is added here, so the path relies on the table directory ending in one.
        QFile file(AppI18n::defaultTableDir() + code + QStringLiteral(".json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        // Matches a text such as "{n, plural, one {...} other {...}}". Only the other branch is
        // required, so a language with one form passes with that alone. The dot doesn't cross line
        // breaks, so the plural must stand on one line.
        static const QRegularExpression plural(QStringLiteral("\\{(n|count), plural, .*other \\{"));
        for (const char* key : {"group.callPeople", "group.callMembersTitle", "group.per",
                                "friend.contactNum", "melodeck.fans"}) {
            // The dotted key is looked up whole, as one name in a flat table. A missing key, or a
            // file that isn't valid JSON, yields an empty string and fails the match below.
            const QString text = table.value(QLatin1String(key)).toString();
            QVERIFY2(plural.match(text).hasMatch(), qPrintable(code + u' ' + QLatin1String(key) + u' ' + text));
        }
    }

    void diagnosticsOfAnEmptyRoom()
    {
        // The sessions, published tracks, speaker and trace are left at their defaults, to show
        // what each row says when it has nothing to report.
        SfuRoomDiagnostics d;
        d.roomId = QStringLiteral("42");
        d.epoch = 7;
        d.phase = SfuRoomPhase::joining;
        const GroupCallDiagnosticsRows rows = groupCallDiagnosticsRows(d, keys);
        QCOMPARE(rows.title, QStringLiteral("group.diagnostics"));
        QCOMPARE(rows.room, (QStringList{
                                QStringLiteral("group.diagRoomId：42（epoch 7，joining）"),
                                QStringLiteral("group.diagSessions：call.diagNone ｜ call.diagNone"),
                                QStringLiteral("group.diagPublished：call.diagNone"),
                                QStringLiteral("group.diagSpeaker：call.diagNone")}));
        // An empty list becomes one placeholder line and not an empty section; the timeline does
        // the same with its own text, not marked as failed.
        QCOMPARE(rows.subscriptions, QStringList{QStringLiteral("call.diagNone")});
        QCOMPARE(rows.timeline,
                 (QList<GroupCallDiagnosticsLine>{{QStringLiteral("call.diagEmpty"), false}}));
    }

    void diagnosticsOfARunningRoom()
    {
        FakeClock clock;
        // The trace takes the fake clock, so the 1500 ms between its two entries pass without
        // waiting.
        SfuTrace trace(clock);
        trace.record(QStringLiteral("publish ok"));
        clock.setNowMs(clock.nowMs() + 1500);
        // The flag marks the entry as failed. It comes back as the true of the second timeline
        // line and as the failure mark at the end of its text.
        trace.record(QStringLiteral("subscribe refused"), true);
        trace.increment(&SfuTraceCounters::publishes);

        SfuRoomDiagnostics d;
        d.roomId = QStringLiteral("42");
        d.epoch = 9;
        d.phase = SfuRoomPhase::joined;
        d.publishSession = QStringLiteral("pub-1");
        d.receiveSession = QStringLiteral("rcv-1");
        d.published = {QStringLiteral("mic → 0"), QStringLiteral("screen → 1")};
        // The empty second argument stands for a mid that has not arrived, and the line says so in
        // words instead of leaving a gap.
        d.subscriptions = {sfuSubscriptionLine(QStringLiteral("bob|mic"), {}, QStringLiteral("s9"))};
        d.activeSpeaker = QStringLiteral("bob");
        // The diagnostics hold only a pointer, so the trace has to live until the rows are built.
        d.trace = &trace;
        const GroupCallDiagnosticsRows rows = groupCallDiagnosticsRows(d, keys);
        QCOMPARE(rows.room.at(1), QStringLiteral("group.diagSessions：pub-1 ｜ rcv-1"));
        QCOMPARE(rows.room.at(2), QStringLiteral("group.diagPublished：mic → 0、screen → 1"));
        QCOMPARE(rows.room.at(3), QStringLiteral("group.diagSpeaker：bob"));
        QCOMPARE(rows.subscriptions,
                 QStringList{QStringLiteral("bob|mic → （还没收到 mid）（发布者会话 s9）")});
        QCOMPARE(rows.counters, trace.counters());
        // The size is checked first because at() must not be called past the end; a failed
        // comparison leaves the test here.
        QCOMPARE(rows.timeline.size(), 2);
        // The expected text is taken from the entry itself, so this pins that the rows pass it on
        // unchanged, not how the time is written.
        QCOMPARE(rows.timeline.at(0), (GroupCallDiagnosticsLine{trace.entries().at(0).toString(), false}));
        QCOMPARE(rows.timeline.at(1), (GroupCallDiagnosticsLine{trace.entries().at(1).toString(), true}));
        QVERIFY(rows.timeline.at(1).text.endsWith(QStringLiteral("  ← 失败")));
    }
};

QTEST_GUILESS_MAIN(GroupCallTextsTest)
#include "tst_group_call_texts.moc"
