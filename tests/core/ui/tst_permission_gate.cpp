/*
 * Drives PermissionGate with scripted answers and checks the questions it put to the gateway, the
 * guides it showed and the bool it returned. A test fills the fakes first, then starts a gate
 * coroutine inside a TaskProbe and reads the records afterwards. GateFixture bundles the parts for
 * the scripted tests; the container's own gateway and a real dialog in a window are tried with
 * gates built by hand. The last tests run remindFullScreenBeforeCall, which takes a
 * CredentialStore and needs no gate.
 */
#include "core/i18n/app_i18n.h"
#include "core/platform/permission_gateway.h"
#include "core/platform/window_container.h"
#include "core/store/credential_store.h"
#include "core/store/state_error.h"
#include "core/ui/dialog_presenter.h"
#include "core/ui/overlay_presenter.h"
#include "core/ui/permission_gate.h"
#include "fake_scheduler.h"
#include "preference_fixture.h"
#include "qml_harness.h"
#include "qml_test_window.h"
#include "task_probe.h"

#include <QHash>
#include <QTest>
#include <functional>
#include <optional>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::TaskProbe;
using tessaro::test::UiTestWindow;

// QTest stores table columns by meta type, and the answers column is a QList of this enum. The
// macro specialises a global template, so it must stand outside the namespaces.
Q_DECLARE_METATYPE(tessaro::PermissionStatus)

namespace {

using S = PermissionStatus;

// The returned word is part of the text by which answers, hookOn and asked are matched. If a word
// changes here but not in a table, the scripted answer is missed and the question counts as
// granted.
QString nameOf(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::microphone:
        return QStringLiteral("mic");
    case PermissionKind::camera:
        return QStringLiteral("camera");
    case PermissionKind::notifications:
        return QStringLiteral("notifications");
    }
    // Reached only for a value outside the enumerators above. With no default label, a compiler
    // that warns about unhandled enumerators can point here when a kind is added.
    return {};
}

// Answers each check and request as scripted (granted when not scripted),
// records every question as "check mic", "request camera", ..., and runs a
// hook while a question is open, as if the user acted meanwhile.
class FakeGateway final : public PermissionGateway {
public:
    // Keyed by the whole question, such as "request mic", so a check and a request for the same
    // kind can be answered differently.
    QHash<QString, PermissionStatus> answers;
    QStringList asked;
    // The question during which the hook runs. Left unset it matches nothing, since each question
    // starts with "check " or "request ".
    QString hookOn;
    std::function<void()> hook;

    // There is no suspension point in here, so the answer is ready as soon as the gate awaits it
    // and a test needs no event loop to get past the gateway.
    QCoro::Task<PermissionStatus> check(PermissionKind kind) override
    {
        co_return answer(QStringLiteral("check ") + nameOf(kind));
    }
    QCoro::Task<PermissionStatus> request(PermissionKind kind) override
    {
        co_return answer(QStringLiteral("request ") + nameOf(kind));
    }

private:
    // The order matters: the question is recorded first, then the hook acts, and the answer is
    // looked up last. Whatever the hook changes is therefore in place before the gate gets its
    // answer.
    PermissionStatus answer(const QString& question)
    {
        asked.append(question);
        // Calling an empty std::function throws, so a hookOn without a hook is passed over.
        if (question == hookOn && hook)
            hook();
        return answers.value(question, PermissionStatus::granted);
    }
};

// Records every dialog and answers as told: true for the confirm button.
class FakeDialogs final : public DialogPresenter {
public:
    struct Shown {
        QString message;
        QString cancelLabel;
        QString confirmLabel;
        bool danger = false;
    };
    QList<Shown> shown;
    // False stands for both the cancel button and a dismissed dialog, as the gate gets just this
    // bool.
    bool answer = false;

    QCoro::Task<bool> showVelicConfirm(QString message, ConfirmOptions options) override
    {
        // A label the caller left out is recorded as an empty string, so it shows up as a mismatch
        // against the translated label in the tests.
        shown.append({message, options.cancelLabel.value_or(QString()),
                      options.confirmLabel.value_or(QString()), options.danger});
        co_return answer;
    }
};

// One screen asking through the gate, with a fake gateway and fake dialogs.
struct GateFixture {
    AppI18n i18n;
    FakeGateway gateway;
    FakeDialogs dialogs;
    // The gate reads this through its last callback, so a test can close the screen in the middle
    // of a run by clearing it.
    bool mounted = true;
    bool settingsOpened = false;
    // Declared last because its initialiser uses the members above, and members are built in
    // declaration order and destroyed in reverse. Both lambdas hold the address of this fixture,
    // so it must not be copied or moved while the gate is in use.
    PermissionGate gate{gateway, dialogs, i18n,
                        [this]() -> QCoro::Task<bool> {
                            // The tests look at this flag and not at the bool returned below.
                            settingsOpened = true;
                            co_return false;
                        },
                        [this] { return mounted; }};

    // Passing false leaves the translations unloaded, which guideNeedsTheTranslations relies on.
    explicit GateFixture(bool loaded = true)
    {
        if (loaded)
            i18n.load(QStringLiteral("en"));
    }
};

} // namespace

// QTest runs a slot once for each row of its _data twin, or once when it has none. Each test
// builds its own fakes, so the runs share no state.
class TestPermissionGate : public QObject {
    Q_OBJECT

private slots:
    // Each row scripts the answers and lists the exact order of questions expected. In "microphone
    // refused twice", "check mic" is denied, so "request mic" follows; that is denied too, so the
    // result is false, one guide is shown and the camera is not asked for although the call has
    // video. Values must be streamed in the order of the addColumn calls.
    void callPermissionsAskAsTheGatewayAnswers_data()
    {
        QTest::addColumn<bool>("video");
        // Question -> answer; questions not listed are granted.
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QList<PermissionStatus>>("answers");
        // The screen closes while this question is open ("" for never).
        QTest::addColumn<QString>("unmountDuring");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("guides");

        // Paired by position with the answers of a row, so the order here has to match theirs.
        const QStringList all{"check mic", "request mic", "check camera", "request camera"};
        const QStringList noGuide;

        // All four questions are scripted, yet two are expected: an unsupported check counts as
        // allowed and leads to no request.
        QTest::newRow("platform without checks, video")
            << true << all
            << QList<S>{S::unsupported, S::unsupported, S::unsupported, S::unsupported} << ""
            << true << QStringList{"check mic", "check camera"} << noGuide;
        QTest::newRow("both granted, video") << true << QStringList() << QList<S>() << "" << true
                                             << QStringList{"check mic", "check camera"} << noGuide;
        // The camera is scripted as denied on purpose. If the gate checked it without video, the
        // extra question would fail the row.
        QTest::newRow("voice call asks no camera")
            << false << QStringList{"check camera"} << QList<S>{S::denied} << "" << true
            << QStringList{"check mic"} << noGuide;
        QTest::newRow("microphone refused twice")
            << true << QStringList{"check mic", "request mic"} << QList<S>{S::denied, S::denied}
            << "" << false << QStringList{"check mic", "request mic"}
            << QStringList{"perm.needMic"};
        // A check that says permanentlyDenied still leads to a request; here restricted is the
        // refusal that brings up the guide.
        QTest::newRow("microphone refused for good")
            << false << QStringList{"check mic", "request mic"}
            << QList<S>{S::permanentlyDenied, S::restricted} << "" << false
            << QStringList{"check mic", "request mic"} << QStringList{"perm.needMic"};
        // The requests are not scripted and so are granted, which outweighs the denied checks.
        QTest::newRow("refused check, granted request")
            << true << QStringList{"check mic", "check camera"} << QList<S>{S::denied, S::denied}
            << "" << true
            << QStringList{"check mic", "request mic", "check camera", "request camera"} << noGuide;
        // Unsupported counts as allowed in answer to a request as well, even after a restricted
        // check.
        QTest::newRow("refused check, request without checks")
            << false << QStringList{"check mic", "request mic"}
            << QList<S>{S::restricted, S::unsupported} << "" << true
            << QStringList{"check mic", "request mic"} << noGuide;
        QTest::newRow("camera refused twice")
            << true << QStringList{"check camera", "request camera"}
            << QList<S>{S::denied, S::permanentlyDenied} << "" << false
            << QStringList{"check mic", "check camera", "request camera"}
            << QStringList{"perm.needCamera"};
        // "request mic" is not scripted, so it is granted, but the screen is gone by then. The
        // result is false all the same and the camera is not checked.
        QTest::newRow("screen closes while the microphone is asked for")
            << true << QStringList{"check mic"} << QList<S>{S::denied} << "request mic" << false
            << QStringList{"check mic", "request mic"} << noGuide;
        // Compare "microphone refused twice": the answers are the same, but with the screen closed
        // no guide may appear.
        QTest::newRow("screen closes during a refused microphone request")
            << true << QStringList{"check mic", "request mic"} << QList<S>{S::denied, S::denied}
            << "request mic" << false << QStringList{"check mic", "request mic"} << noGuide;
        // The check itself is granted, so it is the closed screen alone that makes the result
        // false and stops the run before the camera.
        QTest::newRow("screen closes during the microphone check, video")
            << true << QStringList() << QList<S>() << "check mic" << false
            << QStringList{"check mic"} << noGuide;
        QTest::newRow("screen closes during the camera request")
            << true << QStringList{"check camera", "request camera"}
            << QList<S>{S::denied, S::denied} << "request camera" << false
            << QStringList{"check mic", "check camera", "request camera"} << noGuide;
    }
    void callPermissionsAskAsTheGatewayAnswers()
    {
        QFETCH(bool, video);
        QFETCH(QStringList, questions);
        QFETCH(QList<PermissionStatus>, answers);
        QFETCH(QString, unmountDuring);
        QFETCH(bool, allowed);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, guides);
        // The loop below indexes both lists with the same i, so a row with fewer answers than
        // questions would read past the end.
        QCOMPARE(questions.size(), answers.size());

        GateFixture f;
        for (qsizetype i = 0; i < questions.size(); ++i)
            f.gateway.answers.insert(questions.at(i), answers.at(i));
        f.gateway.hookOn = unmountDuring;
        // The hook is always set, and hookOn decides whether it fires.
        f.gateway.hook = [&f] { f.mounted = false; };

        // Declared after the fixture so that it is destroyed first, while the gate and the fakes
        // its task uses still exist.
        TaskProbe<bool> probe(f.gate.ensureCallPermissions(video));
        QVERIFY(probe.succeeded());
        QCOMPARE(probe.value(), allowed);
        QCOMPARE(f.gateway.asked, asked);

        QStringList shownGuides;
        for (const auto& shown : std::as_const(f.dialogs.shown)) {
            QCOMPARE(shown.cancelLabel, f.i18n.t(QStringLiteral("common.cancel")));
            QCOMPARE(shown.confirmLabel, f.i18n.t(QStringLiteral("common.gotoAuth")));
            QVERIFY(!shown.danger);
            shownGuides.append(shown.message);
        }
        // Keys are translated with the fixture's own AppI18n, so a change of wording does not
        // break the rows. Comparing whole lists also catches a missing or an extra guide.
        QStringList expectedGuides;
        for (const QString& key : std::as_const(guides))
            expectedGuides.append(f.i18n.t(key));
        QCOMPARE(shownGuides, expectedGuides);
        // FakeDialogs answers false unless told otherwise, so a shown guide must not lead to the
        // settings here.
        QVERIFY(!f.settingsOpened);
    }

    // ensurePermission asks about the one kind it is given and shows the guide the caller names,
    // with no microphone question first.
    void singlePermissionUsesItsOwnGuide()
    {
        GateFixture f;
        f.gateway.answers.insert(QStringLiteral("check camera"), S::denied);
        f.gateway.answers.insert(QStringLiteral("request camera"), S::denied);
        TaskProbe<bool> probe(
            f.gate.ensurePermission(PermissionKind::camera, QStringLiteral("perm.needCamera")));
        QVERIFY(probe.succeeded());
        QVERIFY(!probe.value());
        QCOMPARE(f.gateway.asked, (QStringList{"check camera", "request camera"}));
        // Checked before first() below, which must not be called on an empty list.
        QCOMPARE(f.dialogs.shown.size(), 1);
        QCOMPARE(f.dialogs.shown.first().message, f.i18n.t(QStringLiteral("perm.needCamera")));
    }

    void guideOpensTheSettingsOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("toSettings");
        QTest::newRow("go to settings") << true;
        QTest::newRow("cancel or dismissed") << false;
    }
    // Both microphone questions are refused so that the guide appears; the dialog's answer then
    // decides whether the settings callback runs.
    void guideOpensTheSettingsOnlyWhenAsked()
    {
        QFETCH(bool, toSettings);
        GateFixture f;
        f.gateway.answers.insert(QStringLiteral("check mic"), S::denied);
        f.gateway.answers.insert(QStringLiteral("request mic"), S::denied);
        f.dialogs.answer = toSettings;
        TaskProbe<bool> probe(f.gate.ensureCallPermissions(false));
        QVERIFY(probe.succeeded());
        // False in both rows: opening the settings does not turn the refusal into a permission.
        QVERIFY(!probe.value());
        QCOMPARE(f.settingsOpened, toSettings);
    }

    // The guide takes its texts from AppI18n. Without a loaded language the task must end in the
    // error before a dialog is shown, and not show untranslated keys.
    void guideNeedsTheTranslations()
    {
        GateFixture f(false);
        TaskProbe<> probe(f.gate.showPermissionGuide(QStringLiteral("perm.needMic")));
        QVERIFY(probe.failedWith<I18nNotLoadedError>());
        // The text is compared word for word, so a change to the message needs a change here.
        QCOMPARE(probe.errorText(),
                 QStringLiteral("AppI18n 尚未初始化：请在 main() 中先 await AppI18n.load(...)"));
        QVERIFY(f.dialogs.shown.isEmpty());
        QVERIFY(!f.settingsOpened);
    }

    // Uses the gateway the container provides instead of a fake. It answers unsupported for each
    // kind, and the gate built on it must then allow the call and the notifications without any
    // dialog.
    void desktopGatewayAllowsEverythingWithoutADialog()
    {
        WindowContainer container;
        PermissionGateway& gateway = container.read(permissionGatewayProvider);
        QVERIFY(dynamic_cast<SystemPermissionGateway*>(&gateway));
        // Reading the provider again gives the same object, not a second gateway.
        QCOMPARE(&container.read(permissionGatewayProvider), &gateway);
        for (const PermissionKind kind :
             {PermissionKind::microphone, PermissionKind::camera, PermissionKind::notifications}) {
            TaskProbe<PermissionStatus> checked(gateway.check(kind));
            TaskProbe<PermissionStatus> requested(gateway.request(kind));
            QVERIFY(checked.succeeded() && requested.succeeded());
            QCOMPARE(checked.value(), PermissionStatus::unsupported);
            QCOMPARE(requested.value(), PermissionStatus::unsupported);
        }

        AppI18n i18n;
        i18n.load(QStringLiteral("en"));
        FakeDialogs dialogs;
        bool settingsOpened = false;
        PermissionGate gate(
            gateway, dialogs, i18n,
            [&settingsOpened]() -> QCoro::Task<bool> {
                settingsOpened = true;
                co_return false;
            },
            [] { return true; });
        TaskProbe<bool> call(gate.ensureCallPermissions(true));
        QVERIFY(call.succeeded());
        QVERIFY(call.value());
        // The guide key does not matter here, since an unsupported permission shows no guide.
        TaskProbe<bool> notifications(
            gate.ensurePermission(PermissionKind::notifications, QStringLiteral("perm.needMic")));
        QVERIFY(notifications.succeeded());
        QVERIFY(notifications.value());
        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(!settingsOpened);
    }

    // The guide as the user sees it in a window: its texts, and what each
    // way of closing it does.
    void guideDialogInAWindow_data()
    {
        // The object name of the button to click, or empty for a click outside the dialog.
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("toSettings");
        QTest::newRow("go to settings") << "dialogAction1" << true;
        QTest::newRow("cancel") << "dialogAction0" << false;
        QTest::newRow("tap outside") << "" << false;
    }
    void guideDialogInAWindow()
    {
        QFETCH(QString, gesture);
        QFETCH(bool, toSettings);

        // Nothing in this test moves the clock, so the dialog has to close through the click
        // alone.
        FakeClock clock;
        FakeScheduler scheduler{clock};
        AppI18n i18n;
        i18n.load(QStringLiteral("en"));
        UiTestWindow ui(R"(
Window {
    RpxScope { anchors.fill: parent; Item { objectName: "page"; anchors.fill: parent } }
}
)",
                        900, 700);
        QVERIFY(ui.window);
        OverlayPresenter presenter(i18n, scheduler);
        QQuickItem* page = test::findItem(ui.window.get(), QStringLiteral("page"));
        OverlayDialogPresenter dialogs(presenter, page);
        FakeGateway gateway;
        gateway.answers.insert(QStringLiteral("check mic"), S::denied);
        gateway.answers.insert(QStringLiteral("request mic"), S::permanentlyDenied);
        bool settingsOpened = false;
        // The QPointer turns null when the page item is destroyed, so the last callback follows
        // the life of the real page.
        PermissionGate gate(
            gateway, dialogs, i18n,
            [&settingsOpened]() -> QCoro::Task<bool> {
                settingsOpened = true;
                co_return false;
            },
            [page = QPointer<QQuickItem>(page)] { return !page.isNull(); });

        TaskProbe<bool> probe(gate.ensureCallPermissions(true));
        // The gateway answers at once, so the gate has already run up to the dialog and waits
        // there for the user.
        QVERIFY(!probe.done());
        // The button's centre is worked out from its geometry below, so the dialog has to be laid
        // out first.
        ui.render();
        QCOMPARE(test::findByName(ui.window.get(), QStringLiteral("velicDialogMessage"))
                     ->property("text")
                     .toString(),
                 i18n.t(QStringLiteral("perm.needMic")));
        QCOMPARE(test::findByName(ui.window.get(), QStringLiteral("dialogActionLabel0"))
                     ->property("text")
                     .toString(),
                 i18n.t(QStringLiteral("common.cancel")));
        QCOMPARE(test::findByName(ui.window.get(), QStringLiteral("dialogActionLabel1"))
                     ->property("text")
                     .toString(),
                 i18n.t(QStringLiteral("common.gotoAuth")));

        // A point in the top left corner of the 900 by 700 window, away from the dialog. It is
        // kept for the row without a button.
        QPoint at(5, 5);
        if (!gesture.isEmpty()) {
            QQuickItem* button = test::findItem(ui.window.get(), gesture);
            // mouseClick wants window coordinates, so the centre is mapped from the button's own:
            // a button of 100 by 40 is clicked at its (50, 20).
            at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        }
        QTest::mouseClick(ui.window.get(), Qt::LeftButton, {}, at);
        QVERIFY(probe.succeeded());
        QVERIFY(!probe.value());
        QCOMPARE(settingsOpened, toSettings);
        // The camera is not asked for after a refused microphone.
        QCOMPARE(gateway.asked, (QStringList{"check mic", "request mic"}));
    }

    // The store is built straight on a backend and not initialised. The reminder must pass on the
    // store's StateError and not end quietly.
    void fullScreenReminderNeedsTheStore()
    {
        test::PreferenceFixture prefs;
        CredentialStore store(prefs.openBackend());
        TaskProbe<> probe(remindFullScreenBeforeCall(store));
        QVERIFY(probe.failedWith<StateError>());
        QCOMPARE(probe.errorText(), CredentialStore::notInitializedMessage());
    }

    // Covers the three states the key can have: absent, true and false.
    void fullScreenReminderShowsAndWritesNothingOnTheDesktop_data()
    {
        QTest::addColumn<std::optional<bool>>("shown");
        QTest::newRow("never reminded") << std::optional<bool>();
        QTest::newRow("reminded before") << std::optional<bool>(true);
        QTest::newRow("stored false") << std::optional<bool>(false);
    }
    void fullScreenReminderShowsAndWritesNothingOnTheDesktop()
    {
        QFETCH(std::optional<bool>, shown);
        test::PreferenceFixture prefs;
        auto store = prefs.openWindow();
        const QString key = QStringLiteral("fullScreenCallHintShown");
        if (shown)
            store->setBool(key, *shown);
        // Lets the write above reach the file before the snapshot, so that it is not taken for one
        // made by the reminder.
        prefs.settle();
        // An absent key and a stored false both read as false. That is why the check at the end
        // asks whether the file contains the key.
        QCOMPARE(store->getBool(key), shown.value_or(false));
        const QJsonObject before = prefs.fileObject();

        TaskProbe<> probe(remindFullScreenBeforeCall(*store));
        QVERIFY(probe.succeeded());
        prefs.settle();
        QCOMPARE(prefs.fileObject(), before);
        QCOMPARE(prefs.fileObject().contains(key), shown.has_value());
    }
};

// A Q_OBJECT class defined in a .cpp needs its generated .moc included after the class, or the
// meta object is missing at link time.
QTEST_MAIN(TestPermissionGate)
#include "tst_permission_gate.moc"
