/*
 * Drives the accounts view model with a fake session and a recording router, and checks which
 * cards it lists, where it navigates and which toasts it shows. AccountsRig fills the account
 * store and signs in account 1 before it connects the view model. A test then taps or deletes,
 * lets the rig settle so that pending tasks finish, and compares the recorded calls. Routes are
 * recorded as text, "go:" or "push:" followed by the path.
 */
#include "../login/sign_in_rig.h"
#include "features/accounts/accounts_view_model.h"
#include "log_capture.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

// The "acc-" name is what the add-account route carries, so a test can tell it from the plain id.
// An empty token stands for an account that has to sign in again.
SavedAccount account(const QString& id, const QString& token)
{
    SavedAccount a;
    a.user.id = id;
    a.user.account = u"acc-"_s + id;
    a.user.displayName = u"User "_s + id;
    a.authToken = token;
    return a;
}

// Three remembered accounts, the first one signed in.
struct AccountsRig : SignInRig {
    std::unique_ptr<AccountsViewModel> vm = std::make_unique<AccountsViewModel>();

    explicit AccountsRig(int count = 3, bool desktop = false)
    {
        // Counts down, so account 1 is saved last, and moves the clock 10 ms before each save so
        // that no two share a time. Account 3 gets no token; with a count of 1 only account 1
        // exists.
        for (int i = count; i >= 1; --i) {
            prefs.clock.setNowMs(prefs.clock.nowMs() + 10);
            QCoro::waitFor(saved->upsert(account(QString::number(i), i == 3 ? QString() : u"t"_s)));
        }
        UserInfo me;
        me.id = u"1"_s;
        store->applyLogin(me, u"t"_s);
        // Connected last, when the accounts and the current user are already in place.
        vm->setServices(services(desktop));
    }
    [[nodiscard]] QStringList ids() const
    {
        QStringList out;
        for (const QVariant& row : vm->accounts())
            out.append(row.toMap().value(u"userId"_s).toString());
        return out;
    }
    // An id without a card gives an empty map, whose flags read as false.
    [[nodiscard]] QVariantMap row(const QString& id) const
    {
        for (const QVariant& row : vm->accounts())
            if (row.toMap().value(u"userId"_s) == id)
                return row.toMap();
        return {};
    }
};

} // namespace

class AccountsViewModelTest : public QObject {
    Q_OBJECT

private slots:
    // Three accounts hide the add row, and deleting one brings it back. The cards must follow the
    // store's order both before and after.
    void threeAccountsAndNoAddRow()
    {
        AccountsRig rig;
        QStringList stored;
        for (const SavedAccount& a : rig.saved->accounts())
            stored.append(a.user.id);
        QCOMPARE(stored.size(), 3);
        QCOMPARE(rig.ids(), stored);
        QVERIFY(!rig.vm->addRowVisible());
        QCOMPARE(rig.row(u"1"_s).value(u"current"_s).toBool(), true);
        QCOMPARE(rig.row(u"3"_s).value(u"hasToken"_s).toBool(), false);

        rig.vm->deleteConfirmed(u"2"_s);
        rig.settle();
        stored.removeAll(u"2"_s);
        QCOMPARE(rig.ids(), stored);
        QVERIFY(rig.vm->addRowVisible());
    }

    // What each switch result does.
    void switchResults_data()
    {
        // The result travels as an int, which QTest can store without a declared meta type, and is
        // cast back in the test. "toasts" holds text keys that are resolved when comparing.
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("switched") << int(AccountSwitchResult::switched) << QStringList{u"go:/"_s}
                                  << QStringList();
        QTest::newRow("already active") << int(AccountSwitchResult::alreadyActive) << QStringList()
                                        << QStringList();
        QTest::newRow("unknown") << int(AccountSwitchResult::unknown) << QStringList()
                                 << QStringList{u"user.deleteAccountTip"_s};
        // Account 2 has a token, so the tap does reach the session; it is the session's answer
        // that leads to the form.
        QTest::newRow("needs login") << int(AccountSwitchResult::needsLogin)
                                     << QStringList{u"push:/mine/accounts/add?account=acc-2"_s}
                                     << QStringList();
    }
    void switchResults()
    {
        QFETCH(int, result);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, toasts);
        AccountsRig rig;
        Gate gate;
        // The gate holds the switch open. This makes the busy state visible and lets the second
        // tap arrive while the first is still running; only one switch may be recorded.
        rig.session.hold = &gate;
        rig.session.switchResult = AccountSwitchResult(result);
        rig.vm->tapAccount(u"2"_s);
        QVERIFY(rig.vm->switching());
        rig.vm->tapAccount(u"2"_s);
        gate.release();
        rig.settle();
        QVERIFY(!rig.vm->switching());
        QCOMPARE(rig.session.switches, QStringList{u"2"_s});
        QCOMPARE(rig.router.calls, calls);
        QStringList expected;
        for (const QString& key : toasts)
            expected.append(rig.text(key));
        QCOMPARE(rig.toasts, expected);
    }

    // Taps that do nothing, and the signed-out account that goes straight to
    // the add-account form.
    void tapsThatDoNotSwitch()
    {
        AccountsRig rig;
        rig.vm->tapAccount(u"1"_s);
        // Account 3 has no token, so the form opens without asking the session at all.
        rig.vm->tapAccount(u"3"_s);
        // In manage mode even account 2, which could be switched to, ignores the tap.
        rig.vm->toggleManage();
        rig.vm->tapAccount(u"2"_s);
        rig.settle();
        QVERIFY(rig.session.switches.isEmpty());
        QCOMPARE(rig.router.calls, QStringList{u"push:/mine/accounts/add?account=acc-3"_s});
    }

    // A switch that throws clears the overlay and writes one line.
    void aThrowingSwitchClearsTheOverlay()
    {
        AccountsRig rig;
        LogCapture log;
        Gate gate;
        rig.session.hold = &gate;
        // Thrown from inside the switch. The view model has to catch it, or the busy state would
        // stay on for good.
        rig.session.failure = [] { throw std::runtime_error("wipe failed"); };
        rig.vm->tapAccount(u"2"_s);
        gate.release();
        rig.settle();
        QVERIFY(!rig.vm->switching());
        QCOMPARE(log.linesContaining(u"wipe failed"_s).size(), 1);
        QVERIFY(rig.router.calls.isEmpty());
    }

    // Deleting the current account signs out and keeps its card; others go.
    void deletingTheCurrentAccountSignsOut()
    {
        AccountsRig rig;
        const QVariantMap prompt = rig.vm->deletePrompt(u"1"_s);
        QCOMPARE(prompt.value(u"message"_s).toString(), rig.text(u"user.exitLoginTip"_s));
        QCOMPARE(prompt.value(u"confirmLabel"_s).toString(), rig.text(u"user.exit"_s));
        QCOMPARE(rig.vm->deletePrompt(u"2"_s).value(u"confirmLabel"_s).toString(),
                 rig.text(u"common.ok"_s));
        rig.vm->deleteConfirmed(u"1"_s);
        rig.settle();
        QCOMPARE(rig.session.logouts, 1);
        QCOMPARE(rig.router.calls, QStringList{u"go:/"_s});
        // The card stays because signing out does not remove the saved account.
        QVERIFY(rig.ids().contains(u"1"_s));
    }

    void deletingTheLastAccountEndsManageMode()
    {
        AccountsRig rig(1);
        // Without this, account 1 would be the current one, and deleting it would sign out and
        // keep its card.
        rig.store->clearSession();
        rig.vm->toggleManage();
        rig.vm->deleteConfirmed(u"1"_s);
        rig.settle();
        QVERIFY(rig.ids().isEmpty());
        QVERIFY(!rig.vm->manageMode());
        QVERIFY(rig.vm->addRowVisible());
    }

    void theRegisterEntryIsPhoneOnly()
    {
        AccountsRig phone(1);
        phone.vm->addChosen(u"register"_s);
        phone.vm->addChosen(u"login"_s);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(phone.router.calls,
                 (QStringList{u"push:/mine/accounts/add/register"_s, u"push:/mine/accounts/add"_s}));
        AccountsRig desktop(1, true);
        QVERIFY(!desktop.vm->registerEntryVisible());
        // Hiding the entry is not relied on: the view model ignores the choice itself on a
        // desktop.
        desktop.vm->addChosen(u"register"_s);
        QVERIFY(desktop.router.calls.isEmpty());
    }
};

QTEST_MAIN(AccountsViewModelTest)
#include "tst_accounts_view_model.moc"
