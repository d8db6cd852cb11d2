/*
 * Drives LocaleController against an in-memory "language" entry, a settable list of system
 * languages and small tables in a temporary directory. A test sets the entry and the list, builds
 * a controller over an AppI18n, runs a call and compares the choice, the loaded table, the entry
 * and the numbers of loads and writes. A change goes through in a fixed order: table, then store,
 * then choice; the store's gate can hold the middle step open. The fixture members are shared by
 * the tests, so init() resets them before each function and data row.
 */
#include "core/i18n/app_i18n.h"
#include "core/i18n/locale_controller.h"
#include "gate.h"
#include "log_capture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <coroutine>
#include <stdexcept>

using namespace tessaro;
using tessaro::test::Gate;

namespace {

// Marks "no entry" in the QString data columns. It differs from the empty string, which is a
// stored value with a row of its own.
const QString kAbsent = QStringLiteral("<absent>");

// The preference store's "language" entry.
struct LanguageStore {
    // What the controller reads back; nullopt means no entry. It changes only when a write
    // succeeds.
    std::optional<QString> value;
    // Attempted writes in order, including those held at the gate or failing afterwards.
    QList<std::optional<QString>> writes;
    bool failWrites = false;
    Gate gate{{}, true}; // open unless a test holds it

    // Takes the value by copy so that the coroutine frame owns it while the gate holds the write.
    QCoro::Task<> write(std::optional<QString> v)
    {
        // Recorded before the first suspension, so a test can see a write that is still pending.
        writes.append(v);
        co_await gate.wait();
        if (failWrites)
            throw std::runtime_error("disk full");
        value = std::move(v);
    }
};

// The outcome of a controller call, which completes at once unless its write
// is held at a gate.
struct Outcome {
    // Stays false while the task is suspended, and turns true on success and on failure alike.
    bool done = false;
    // The exception's text, or empty when the task succeeded.
    QString error;
};

// Keeps a reference to out across the suspension, so the Outcome has to live until the task ends.
// The task itself is moved into this frame. QCoro tasks start eagerly, so callers may drop the
// returned one and still get the result in out.
QCoro::Task<> capture(QCoro::Task<> task, Outcome& out)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    out.done = true;
}

QString storedText(const std::optional<QString>& v)
{
    return v ? *v : kAbsent;
}

} // namespace

class TestLocaleController : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    LanguageStore store_;
    // Handed to the controller on each request, so changing it after construction plays a change
    // of the system's settings.
    QStringList system_;
    // Counts revisionChanged signals of the AppI18n under test, which is how a test sees that a
    // table was loaded.
    int loads_ = 0;

    // Truncates, so a test can replace a table that init() wrote. The file is flushed and closed
    // when it goes out of scope, before any load reads it.
    void writeTable(const QString& code, const QByteArray& content)
    {
        QFile file(dir_.filePath(code + QStringLiteral(".json")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write fixture");
        file.write(content);
    }

    // The three callbacks go through this when called and so see later edits of store_ and
    // system_. The controller works on the caller's i18n, which has to be declared before it and
    // outlive it.
    std::unique_ptr<LocaleController> makeController(AppI18n& i18n)
    {
        auto controller = std::make_unique<LocaleController>(
            i18n, [this] { return store_.value; },
            [this](std::optional<QString> v) { return store_.write(std::move(v)); },
            [this] { return system_; });
        connect(&i18n, &AppI18n::revisionChanged, this, [this] { ++loads_; });
        return controller;
    }

    // For calls that finish without suspending. A held write would later fill an Outcome that has
    // already been returned, so tests that close the gate call capture() with a local of their
    // own.
    Outcome run(QCoro::Task<> task)
    {
        Outcome out;
        capture(std::move(task), out);
        return out;
    }

private slots:
    void init()
    {
        // Each shipped language gets a one-key table that names its code: ja.json holds
        // "follow-ja". Rewriting them all also repairs the "de" table that
        // failedLoadChangesNothing() breaks.
        for (const auto& option : supportedLocales())
            writeTable(option.code, QByteArray(R"({"common.followSystem":"follow-)") +
                                        option.code.toUtf8() + "\"}");
        // Also reopens the gate and clears failWrites through the member defaults.
        store_ = {};
        system_.clear();
        loads_ = 0;
    }

    // The list is walked in order of preference and the first entry that maps to a shipped
    // language wins; with none left the answer is "en".
    void systemLocaleCode_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("code");
        QTest::newRow("Taiwan then English") << QStringList{"zh-TW", "en"} << "zh-Hant";
        // Either sign of traditional writing is enough: here the region outweighs the Hans script,
        // and in the Hant row for the mainland the script outweighs the region.
        QTest::newRow("Hans script, Hong Kong region") << QStringList{"zh-Hans-HK"} << "zh-Hant";
        QTest::newRow("Macau, POSIX form") << QStringList{"zh_MO.UTF-8"} << "zh-Hant";
        QTest::newRow("Hant script, mainland region") << QStringList{"zh-Hant-CN"} << "zh-Hant";
        QTest::newRow("lower-case script and region") << QStringList{"zh-hant"} << "zh-Hant";
        // The region is still found behind an extra subtag.
        QTest::newRow("extended language, Hong Kong") << QStringList{"zh-yue-HK"} << "zh-Hant";
        QTest::newRow("mainland") << QStringList{"zh-CN"} << "zh-Hans";
        QTest::newRow("Singapore") << QStringList{"zh-SG"} << "zh-Hans";
        QTest::newRow("bare Chinese") << QStringList{"zh"} << "zh-Hans";
        // An unsupported first preference is skipped rather than ending the search; on its own, as
        // in the next row, it falls through to "en".
        QTest::newRow("Brazilian Portuguese then German") << QStringList{"pt-BR", "de"} << "de";
        QTest::newRow("Brazilian Portuguese alone") << QStringList{"pt-BR"} << "en";
        QTest::newRow("nothing") << QStringList{} << "en";
        QTest::newRow("C locale of CI") << QStringList{"C"} << "en";
        QTest::newRow("upper-case language") << QStringList{"JA-jp"} << "ja";
        QTest::newRow("numeric region") << QStringList{"es-419"} << "es";
        QTest::newRow("POSIX modifier") << QStringList{"de_DE@euro"} << "de";
        QTest::newRow("Canadian French") << QStringList{"fr-CA", "en-CA"} << "fr";
        // The language subtag has to match as a whole. Matching by prefix would take "english" for
        // "en" and never reach "ja".
        QTest::newRow("prefix is not a language") << QStringList{"english", "ja"} << "ja";
        QTest::newRow("garbage first") << QStringList{"", "-", "12", "fr"} << "fr";
    }

    void systemLocaleCode()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QString, code);
        QCOMPARE(LocaleController::systemLocaleCode([&] { return preferred; }), code);
    }

    void failingSystemSourceIsLoggedAndGivesEnglish()
    {
        // Has to exist before the call, since it collects what is logged from here on.
        test::LogCapture log;
        const QString code = LocaleController::systemLocaleCode(
            []() -> QStringList { throw std::runtime_error("no locale service"); });
        QCOMPARE(code, QStringLiteral("en"));
        // Comparing the whole list also checks that the failure is logged just once, with the
        // exception's text inside.
        QCOMPARE(log.lines(), QStringList{QStringLiteral(
                                  "[i18n] 读系统语言失败（no locale service），先按英语加载")});
    }

    // The script is part of the expectation because both Chinese codes share one QLocale language
    // and differ only there.
    void toolkitLocale_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QLocale::Language>("language");
        QTest::addColumn<QLocale::Script>("script");
        QTest::newRow("zh-Hans") << "zh-Hans" << QLocale::Chinese << QLocale::SimplifiedHanScript;
        QTest::newRow("zh-Hant") << "zh-Hant" << QLocale::Chinese << QLocale::TraditionalHanScript;
        QTest::newRow("en") << "en" << QLocale::English << QLocale::LatinScript;
        QTest::newRow("ja") << "ja" << QLocale::Japanese << QLocale::JapaneseScript;
        QTest::newRow("de") << "de" << QLocale::German << QLocale::LatinScript;
    }

    void toolkitLocale()
    {
        QFETCH(QString, code);
        QFETCH(QLocale::Language, language);
        QFETCH(QLocale::Script, script);
        const QLocale locale = LocaleController::toolkitLocaleOf(code);
        QCOMPARE(locale.language(), language);
        QCOMPARE(locale.script(), script);
    }

    // The system is French in all rows, so "fr" with followsSystem true means that the stored
    // value was refused. Unlike system tags, where "JA-jp" gives "ja", a stored code has to match
    // exactly, case included.
    void initialChoice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("followsSystem");
        QTest::newRow("stored language") << "ja"
                                         << "ja" << false;
        QTest::newRow("nothing stored") << kAbsent << "fr" << true;
        QTest::newRow("other language stored") << "pt"
                                               << "fr" << true;
        QTest::newRow("stored in another case") << "JA"
                                                << "fr" << true;
        QTest::newRow("stored path") << "../../etc/passwd"
                                     << "fr" << true;
        QTest::newRow("stored empty") << ""
                                      << "fr" << true;
    }

    // A stored value outside the shipped languages counts as absent.
    void initialChoice()
    {
        QFETCH(QString, stored);
        QFETCH(QString, code);
        QFETCH(bool, followsSystem);
        if (stored != kAbsent)
            store_.value = stored;
        system_ = {QStringLiteral("fr-FR")};
        AppI18n i18n(dir_.path());
        auto controller = makeController(i18n);
        QCOMPARE(controller->choice(), (LocaleChoice{code, followsSystem}));
        // The accessor applies the same filter: for a stored "pt" it reports nothing, although the
        // entry is there.
        QCOMPARE(controller->storedLanguage().has_value(), !followsSystem);
        // Working out the choice loads no table; the owner does that with
        // i18n.load(controller->code()).
        QCOMPARE(loads_, 0);
    }

    // systemAfter is what the system reports once the controller is built and the first table
    // loaded. The loads and writes columns count the operation alone.
    void changes_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("systemAfter");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("followsSystem");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<int>("loads");
        QTest::addColumn<int>("writes");

        // The system starts on French; some rows then switch it to German.
        QTest::newRow("setLocale: same explicit code does nothing")
            << "ja"
            << "fr-FR"
            << "setLocale:ja"
            << "ja" << false << "ja" << 0 << 0;
        QTest::newRow("setLocale: another code") << "ja"
                                                 << "fr-FR"
                                                 << "setLocale:de"
                                                 << "de" << false << "de" << 1 << 1;
        // The code stays "fr" but the choice does not: it becomes explicit, so it is stored and
        // announced like any other change.
        QTest::newRow("setLocale: the system's code while following it turns explicit")
            << kAbsent << "fr-FR"
            << "setLocale:fr"
            << "fr" << false << "fr" << 1 << 1;
        QTest::newRow("setLocale: a code while following the system")
            << kAbsent << "fr-FR"
            << "setLocale:zh-Hant"
            << "zh-Hant" << false << "zh-Hant" << 1 << 1;
        QTest::newRow("setLocale: system from explicit") << "ja"
                                                         << "fr-FR"
                                                         << "setLocale:system"
                                                         << "fr" << true << kAbsent << 1 << 1;
        // Already following, so there is nothing to remove from the store and no write is made.
        QTest::newRow("setLocale: system while following") << kAbsent << "fr-FR"
                                                           << "setLocale:system"
                                                           << "fr" << true << kAbsent << 0 << 0;
        QTest::newRow("setSystem from explicit") << "ja"
                                                 << "de-AT"
                                                 << "setSystem"
                                                 << "de" << true << kAbsent << 1 << 1;
        QTest::newRow("setSystem from explicit, same code as the system")
            << "fr"
            << "fr-FR"
            << "setSystem"
            << "fr" << true << kAbsent << 1 << 1;
        // The system is on German by now, yet the choice stays "fr": setSystem() returns early and
        // leaves picking up a new system language to syncWithSystem().
        QTest::newRow("setSystem while following does nothing")
            << kAbsent << "de-AT"
            << "setSystem"
            << "fr" << true << kAbsent << 0 << 0;
        // Loads without writing, because following the system is stored as a missing entry and
        // that has not changed.
        QTest::newRow("sync: system language changed while following")
            << kAbsent << "de-AT"
            << "sync"
            << "de" << true << kAbsent << 1 << 0;
        // Codes are compared after mapping: fr-FR and fr-BE both give "fr", so this is no change.
        QTest::newRow("sync: system language unchanged") << kAbsent << "fr-BE"
                                                         << "sync"
                                                         << "fr" << true << kAbsent << 0 << 0;
        QTest::newRow("sync: explicit choice ignores the system")
            << "ja"
            << "de-AT"
            << "sync"
            << "ja" << false << "ja" << 0 << 0;
        // The unusable entry is ignored but left in the store; a sync never writes.
        QTest::newRow("sync: stored language outside ours follows the system")
            << "pt"
            << "de-AT"
            << "sync"
            << "de" << true << "pt" << 1 << 0;
    }

    void changes()
    {
        QFETCH(QString, stored);
        QFETCH(QString, systemAfter);
        QFETCH(QString, op);
        QFETCH(QString, code);
        QFETCH(bool, followsSystem);
        QFETCH(QString, storedAfter);
        QFETCH(int, loads);
        QFETCH(int, writes);

        if (stored != kAbsent)
            store_.value = stored;
        system_ = {QStringLiteral("fr-FR")};
        AppI18n i18n(dir_.path());
        auto controller = makeController(i18n);
        i18n.load(controller->code()); // as at start-up
        // Drops the start-up load from the count.
        loads_ = 0;

        // Whoever rebuilds on a change of the choice already finds the new table.
        QStringList tableAtChange;
        // The slot runs inside the emission and notes table and choice at that moment. Going from
        // "ja" to "de" must give "de/de"; announcing the choice before the load would give
        // "ja/de".
        connect(controller.get(), &LocaleController::choiceChanged, this,
                [&](const LocaleChoice& c) { tableAtChange << i18n.code() + u'/' + c.code; });

        // Switched only after the start-up load, so the controller can notice it through the
        // operation alone.
        system_ = {systemAfter};
        Outcome out;
        // The prefix is 10 characters long, so mid(10) turns "setLocale:zh-Hant" into "zh-Hant".
        if (op.startsWith(QStringLiteral("setLocale:")))
            out = run(controller->setLocale(op.mid(10)));
        else if (op == u"setSystem")
            out = run(controller->setSystem());
        else
            out = run(controller->syncWithSystem());

        QVERIFY(out.done);
        QCOMPARE(out.error, QString());
        QCOMPARE(controller->choice(), (LocaleChoice{code, followsSystem}));
        QCOMPARE(i18n.code(), code);
        QCOMPARE(storedText(store_.value), storedAfter);
        QCOMPARE(loads_, loads);
        QCOMPARE(store_.writes.size(), writes);
        // A change is announced exactly once, and a call that loads nothing announces nothing.
        QCOMPARE(tableAtChange, loads ? QStringList{code + u'/' + code} : QStringList{});
    }

    // Each row ends at a table that cannot be loaded: "de" is broken by the test, and "pt" is not
    // among the tables init() writes. The last two rows reach "de" through the system's language.
    void failedLoadChangesNothing_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("op");
        QTest::newRow("setLocale") << "ja"
                                   << "setLocale:de";
        QTest::newRow("setLocale outside our languages") << "ja"
                                                         << "setLocale:pt";
        QTest::newRow("setSystem") << "ja"
                                   << "setSystem";
        QTest::newRow("sync") << kAbsent << "sync";
    }

    void failedLoadChangesNothing()
    {
        QFETCH(QString, stored);
        QFETCH(QString, op);
        // Valid JSON, but an array where a table has to be an object.
        writeTable(QStringLiteral("de"), "[]");
        if (stored != kAbsent)
            store_.value = stored;
        system_ = {QStringLiteral("fr-FR")};
        AppI18n i18n(dir_.path());
        auto controller = makeController(i18n);
        i18n.load(controller->code());
        // Taken after the start-up load, so the comparisons below cover the operation alone.
        const LocaleChoice before = controller->choice();
        const int revision = i18n.revision();
        QSignalSpy changed(controller.get(), &LocaleController::choiceChanged);

        system_ = {QStringLiteral("de-DE")};
        Outcome out;
        if (op.startsWith(QStringLiteral("setLocale:")))
            out = run(controller->setLocale(op.mid(10)));
        else if (op == u"setSystem")
            out = run(controller->setSystem());
        else
            out = run(controller->syncWithSystem());

        QVERIFY(out.done);
        QVERIFY(!out.error.isEmpty());
        QCOMPARE(controller->choice(), before);
        QCOMPARE(i18n.code(), before.code);
        // A failed load keeps the previous table in use and does not bump the revision, so
        // bindings are not re-evaluated.
        QCOMPARE(i18n.revision(), revision);
        QCOMPARE(storedText(store_.value), stored);
        // Not even an attempt is recorded: the load comes first, and its failure ends the call
        // before the store is asked.
        QVERIFY(store_.writes.isEmpty());
        QCOMPARE(changed.count(), 0);
    }

    // The table is in place while the store is still writing; the choice
    // changes only once the store has taken the value.
    void choiceWaitsForTheStore()
    {
        store_.value = QStringLiteral("ja");
        AppI18n i18n(dir_.path());
        auto controller = makeController(i18n);
        i18n.load(controller->code());
        // Closed before the call, so that the write suspends and control comes back here halfway
        // through the change.
        store_.gate.open = false;

        Outcome out;
        capture(controller->setLocale(QStringLiteral("de")), out);
        QVERIFY(!out.done);
        QCOMPARE(i18n.code(), QStringLiteral("de"));
        // The store has been asked but has not yet taken the value.
        QCOMPARE(store_.writes, (QList<std::optional<QString>>{QStringLiteral("de")}));
        QCOMPARE(controller->choice(), (LocaleChoice{QStringLiteral("ja"), false}));

        // Resumes the pending write and, through it, the controller's call before returning; no
        // event loop has to run before the checks below.
        store_.gate.release();
        QVERIFY(out.done);
        QCOMPARE(out.error, QString());
        QCOMPARE(controller->choice(), (LocaleChoice{QStringLiteral("de"), false}));
        QCOMPARE(store_.value, QStringLiteral("de"));
    }

    // The exception travels from the store through setLocale() to whoever awaits it. The choice is
    // still "ja" because it is updated after the write, a step that is not reached.
    void failedWriteReachesTheCallerAndKeepsTheChoice()
    {
        store_.value = QStringLiteral("ja");
        store_.failWrites = true;
        AppI18n i18n(dir_.path());
        auto controller = makeController(i18n);
        i18n.load(controller->code());

        const Outcome out = run(controller->setLocale(QStringLiteral("de")));
        QVERIFY(out.done);
        QCOMPARE(out.error, QStringLiteral("disk full"));
        QCOMPARE(controller->choice(), (LocaleChoice{QStringLiteral("ja"), false}));
        QCOMPARE(store_.value, QStringLiteral("ja"));
    }

    // A controller that goes away while its write is pending ends quietly.
    void controllerGoneDuringWrite()
    {
        store_.value = QStringLiteral("ja");
        AppI18n i18n(dir_.path());
        auto controller = makeController(i18n);
        store_.gate.open = false;
        Outcome out;
        capture(controller->setLocale(QStringLiteral("de")), out);
        // Destroys the controller while its call is suspended inside the store's write. The store
        // and its gate belong to the fixture and live on.
        controller.reset();
        store_.gate.release();
        QVERIFY(out.done);
        // The resumed call has to notice that its controller is gone before touching it, and tells
        // the caller through this error.
        QCOMPARE(out.error, QStringLiteral("owner destroyed"));
    }

    void labels()
    {
        AppI18n i18n(dir_.path());
        i18n.load(QStringLiteral("ja"));
        const QString follow = QStringLiteral("follow-ja");
        // When following the system the code plays no part: the label is the loaded table's
        // common.followSystem text.
        QCOMPARE(LocaleController::labelOf({QStringLiteral("de"), true}, i18n), follow);
        // An explicit language is shown in its own name, whatever table is loaded; an unknown
        // code, as below, is shown as it is.
        QCOMPARE(LocaleController::labelOf({QStringLiteral("de"), false}, i18n),
                 QStringLiteral("Deutsch"));
        QCOMPARE(LocaleController::labelOf({QStringLiteral("pt"), false}, i18n),
                 QStringLiteral("pt"));
        QCOMPARE(LocaleController::languageLabelOf(QStringLiteral("zh-Hant")),
                 QStringLiteral("繁體中文"));
        QCOMPARE(LocaleController::languageLabelOf(QStringLiteral("xx-YY")),
                 QStringLiteral("xx-YY"));

        // The order counts: the system entry first, then the languages as the picker lists them.
        // Only the first label can come from the table, as the fixture's tables hold no other key.
        const QList<LocaleOption> expected = {
            {QStringLiteral("system"), follow},
            {QStringLiteral("zh-Hans"), QStringLiteral("简体中文")},
            {QStringLiteral("zh-Hant"), QStringLiteral("繁體中文")},
            {QStringLiteral("en"), QStringLiteral("English")},
            {QStringLiteral("ja"), QStringLiteral("日本語")},
            {QStringLiteral("es"), QStringLiteral("Español")},
            {QStringLiteral("fr"), QStringLiteral("Français")},
            {QStringLiteral("de"), QStringLiteral("Deutsch")},
        };
        QCOMPARE(LocaleController::pickerItems(i18n), expected);
    }

    // The system entry's label is looked up in the table, so asking for the items before any load
    // throws instead of returning a partial list.
    void labelsNeedALoadedTable()
    {
        AppI18n i18n(dir_.path());
        QVERIFY_THROWS_EXCEPTION(I18nNotLoadedError, (void)LocaleController::pickerItems(i18n));
    }

    void choiceText()
    {
        QCOMPARE((LocaleChoice{QStringLiteral("zh-Hans"), true}).toString(),
                 QStringLiteral("LocaleChoice(zh-Hans, followsSystem: true)"));
        QCOMPARE((LocaleChoice{QStringLiteral("en"), false}).toString(),
                 QStringLiteral("LocaleChoice(en, followsSystem: false)"));
        // Equality covers both fields: the same code chosen explicitly and followed from the
        // system are different choices.
        QVERIFY(!(LocaleChoice{QStringLiteral("en"), false} ==
                  LocaleChoice{QStringLiteral("en"), true}));
    }
};

QTEST_GUILESS_MAIN(TestLocaleController)
#include "tst_locale_controller.moc"
