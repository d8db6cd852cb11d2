/*
 * Attaches the diagnostics sheet's model to a room from the rig and compares what it shows with
 * the room's own trace, entry by entry. The sheet is attached before the room joins, so one test
 * sees both the empty placeholder and the rows that joining brings. Clipboard and toast are plain
 * lists here, and translation returns its key, so the expected texts are keys.
 */
#include "sfu_room_rig.h"

#include "features/group_call/group_call_diagnostics_sheet_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;


class TestGroupCallDiagnosticsSheet : public QObject {
    Q_OBJECT

private slots:
    // The sheet takes a fresh snapshot on every new entry of the room's
    // trace, each line flagged as its entry (failures red); the copy puts the room's summary on
    // the clipboard and says so.
    void followsTheTraceAndCopiesTheSummary()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QStringList clipboard;
        QStringList toasts;
        GroupCallDiagnosticsServices services;
        services.translate = [](const QString& key, const TranslateParams&) { return key; };
        services.setClipboard = [&](const QString& text) { clipboard << text; };
        services.toast = [&](const QString& text) { toasts << text; };
        GroupCallDiagnosticsSheetModel sheet;
        sheet.attach(services, rig.room.get());
        // An empty trace still gives one row, the placeholder, so the size is 1 and not 0.
        QCOMPARE(sheet.timeline().size(), 1);
        QCOMPARE(sheet.timeline().first().toMap().value("text").toString(),
                 QStringLiteral("call.diagEmpty"));

        QSignalSpy changes(&sheet, &GroupCallDiagnosticsSheetModel::changed);
        QVERIFY(rig.joined());
        // One signal per entry is the lower bound; extra signals do not fail the test.
        QVERIFY(changes.size() >= rig.room->trace().entries().size());
        const QList<SfuTraceEntry> entries = rig.room->trace().entries();
        QCOMPARE(sheet.rows().timeline.size(), entries.size());
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(sheet.rows().timeline.at(i).text, entries.at(i).toString());
            QCOMPARE(sheet.rows().timeline.at(i).failure, entries.at(i).failure);
        }
        QVERIFY(sheet.roomLines().first().startsWith(QStringLiteral("group.diagRoomId：g1（epoch ")));

        sheet.copy();
        QCOMPARE(clipboard, QStringList{rig.room->diagnostics().summary()});
        QCOMPARE(toasts, QStringList{QStringLiteral("call.diagCopied")});
    }
};

QTEST_GUILESS_MAIN(TestGroupCallDiagnosticsSheet)
#include "tst_group_call_diagnostics_sheet.moc"
