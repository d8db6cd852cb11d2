/*
 * Exercises a preference backend that keeps ordinary values in one JSON file and a fixed set of
 * protected keys in a credential store. A write changes memory at once and returns a task;
 * ordinary writes share one delayed rewrite of the file, which settle() brings about, while
 * protected ones go to the credential store one after another. The fake credential store can
 * answer, fail, stay silent or report no backend, and that must be chosen before open(), where the
 * credentials are read. restart() ends the backend, so a later opening shows what outlived it.
 */
#include "core/store/preference_backend.h"
#include "core/util/owner_guard.h"
#include "log_capture.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using tessaro::test::FakeSecretStore;
using tessaro::test::LogCapture;
using tessaro::test::PreferenceFixture;
using tessaro::test::TaskProbe;

using Answer = FakeSecretStore::Answer;
using SecretState = PreferenceBackend::SecretState;

Q_DECLARE_METATYPE(FakeSecretStore::Answer)

namespace {

// How the credential store behaves in a row: answering, failing, silent, absent.
enum class Keyring { Normal, Failing, Silent, NoBackend, None };

// Call it before the backend is opened, because the credentials are read then. NoBackend and None
// differ: with the first a store exists and reports that nothing is behind it, with the second the
// backend is given no store at all.
void applyKeyring(PreferenceFixture& f, Keyring keyring)
{
    switch (keyring) {
    case Keyring::Normal:
        break;
    case Keyring::Failing:
        f.secrets->setReadAnswer(Answer::Fail);
        break;
    case Keyring::Silent:
        f.secrets->setReadAnswer(Answer::Hang);
        break;
    case Keyring::NoBackend:
        f.secrets->setReadAnswer(Answer::NoBackend);
        break;
    case Keyring::None:
        f.withCredentialStore = false;
        break;
    }
}

// Opens the backend, letting the bounded credential reads run out when the
// store never answers.
void openThrough(PreferenceFixture& f, Keyring keyring)
{
    // Unless the reads hang, the opening finishes without any time passing, so the result can be
    // checked directly afterwards.
    TaskProbe<> opening(f.backend().open());
    if (keyring == Keyring::Silent) {
        QVERIFY(!opening.done());
        // Pins the bound from both sides: one millisecond short of it the opening still waits, and
        // the last millisecond ends it. A bound of 5000 would be passed as 4999 and then 1.
        f.scheduler.advance(PreferenceBackend::secretReadTimeoutMs - 1);
        QVERIFY(!opening.done());
        f.scheduler.advance(1);
    }
    // Opening succeeds for every kind of keyring, even when no credential could be read; trouble
    // with the credential store is no reason to withhold the ordinary preferences.
    QVERIFY(opening.succeeded());
}

} // namespace

// The macro specialises a Qt template and so stands at global scope, after the namespace that
// defines Keyring has closed. The _data functions below use the type as a column.
Q_DECLARE_METATYPE(Keyring)

class TestPreferenceBackend : public QObject {
    Q_OBJECT

private slots:
    void reopeningGivesTheSameValues_data()
    {
        QTest::addColumn<QString>("writtenBy");
        QTest::newRow("rewritten after the short wait") << QStringLiteral("wait");
        QTest::newRow("written when the application quits") << QStringLiteral("quit");
        QTest::newRow("written when the backend ends") << QStringLiteral("end");
    }
    // Runs the same writes and the same checks for three ways of reaching the disk. The fixture
    // keeps its file and its fake credential store across restart(), so the second opening finds
    // what the first one left.
    void reopeningGivesTheSameValues()
    {
        QFETCH(QString, writtenBy);
        PreferenceFixture f;
        auto& backend = f.openBackend();
        backend.setString(QStringLiteral("language"), QStringLiteral("ja"));
        backend.setString(QStringLiteral("chat-bg-info7"),
                          QStringLiteral("{\"image\":\"/a b/c\"}"));
        backend.setBool(QStringLiteral("firstLaunchPermissionsAsked"), true);
        // A protected key, so it takes the other route and must come back from the credential
        // store instead of the file.
        backend.setString(QStringLiteral("authToken"), QStringLiteral("tok-1"));
        // Set and removed before any rewrite, so the key must not turn up in the file at all.
        backend.setString(QStringLiteral("gone"), QStringLiteral("x"));
        backend.remove(QStringLiteral("gone"));
        // The third way, "end", matches neither condition: restart() alone has to write what is
        // still pending.
        if (writtenBy == u"wait")
            f.settle();
        if (writtenBy == u"quit") {
            // The signal is private to QCoreApplication and cannot be emitted from outside, hence
            // the call by name. On the same thread it runs directly, and the check that follows
            // requires the file to be written before it returns.
            QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
            QCOMPARE(f.fileObject().value(u"language").toString(), QStringLiteral("ja"));
        }
        f.restart();

        auto& again = f.openBackend();
        QCOMPARE(again.string(QStringLiteral("language")), QStringLiteral("ja"));
        QCOMPARE(again.string(QStringLiteral("chat-bg-info7")),
                 QStringLiteral("{\"image\":\"/a b/c\"}"));
        QCOMPARE(again.boolean(QStringLiteral("firstLaunchPermissionsAsked")), true);
        QCOMPARE(again.string(QStringLiteral("authToken")), QStringLiteral("tok-1"));
        QVERIFY(!again.contains(QStringLiteral("gone")));
    }

    void writesAreReadAtOnceAndReachTheFileTogether()
    {
        PreferenceFixture f;
        auto& backend = f.openBackend();
        // The probes keep the tasks so that their state can be seen before and after the rewrite.
        TaskProbe<> first(backend.setString(QStringLiteral("a"), QStringLiteral("1")));
        TaskProbe<> second(backend.setBool(QStringLiteral("b"), false));
        TaskProbe<> third(backend.setString(QStringLiteral("a"), QStringLiteral("2")));

        QCOMPARE(backend.string(QStringLiteral("a")), QStringLiteral("2"));
        QCOMPARE(backend.boolean(QStringLiteral("b")), false);
        // Memory has answered with the new values while nothing has touched the disk yet.
        QVERIFY(!QFileInfo::exists(f.filePath()));
        QVERIFY(!first.done() && !second.done() && !third.done());
        // One rewrite serves every write of the moment.
        QCOMPARE(f.scheduler.pending(), std::size_t(1));

        f.settle();
        // The first write is done as well, although its value "1" was replaced by "2" before the
        // rewrite and never reached the file by itself.
        QVERIFY(first.succeeded() && second.succeeded() && third.succeeded());
        QCOMPARE(f.fileObject(), (QJsonObject{{QStringLiteral("a"), QStringLiteral("2")},
                                              {QStringLiteral("b"), false}}));
        // The rewrite leaves no further one scheduled behind it.
        QCOMPARE(f.scheduler.pending(), std::size_t(0));
    }

    void failedRewriteKeepsTheValuesForTheNextOne()
    {
        PreferenceFixture f;
        auto& backend = f.openBackend();
        // A folder where the file belongs: the atomic replace cannot happen.
        QVERIFY(QDir().mkpath(f.filePath()));
        LogCapture log;
        TaskProbe<> write(backend.setString(QStringLiteral("a"), QStringLiteral("1")));
        f.settle();
        // The error reaches whoever waits for the write and is logged once, yet the value stays
        // readable in memory.
        QVERIFY(write.failedWith<PreferenceError>());
        QCOMPARE(log.linesContaining(QStringLiteral("[偏好]")).size(), 1);
        QCOMPARE(backend.string(QStringLiteral("a")), QStringLiteral("1"));

        QVERIFY(QDir(f.filePath()).removeRecursively());
        // Only b is set now, but the file must hold a too. Each rewrite takes everything in
        // memory, so a value left behind by a failed one catches up.
        TaskProbe<> next(backend.setString(QStringLiteral("b"), QStringLiteral("2")));
        f.settle();
        QVERIFY(next.succeeded());
        QCOMPARE(f.fileObject(), (QJsonObject{{QStringLiteral("a"), QStringLiteral("1")},
                                              {QStringLiteral("b"), QStringLiteral("2")}}));
    }

    void protectedKeysNeverReachTheFile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Keyring>("keyring");
        // The rows come from the backend's own list, so a key added there is tested against all
        // five kinds of keyring without a change here.
        for (const QString& key : PreferenceBackend::protectedKeys()) {
            const QByteArray k = key.toUtf8();
            QTest::newRow(k + " / store answers") << key << Keyring::Normal;
            QTest::newRow(k + " / store fails") << key << Keyring::Failing;
            QTest::newRow(k + " / store silent") << key << Keyring::Silent;
            QTest::newRow(k + " / no backend") << key << Keyring::NoBackend;
            QTest::newRow(k + " / no store") << key << Keyring::None;
        }
    }
    void protectedKeysNeverReachTheFile()
    {
        QFETCH(QString, key);
        QFETCH(Keyring, keyring);
        PreferenceFixture f;
        applyKeyring(f, keyring);
        openThrough(f, keyring);
        auto& backend = f.backend();
        backend.setString(QStringLiteral("plain"), QStringLiteral("p"));
        backend.setString(key, QStringLiteral("SECRET-VALUE-42"));
        // For the running process the value is readable whatever the credential store does; only
        // its lasting beyond the run depends on the store.
        QCOMPARE(backend.string(key), QStringLiteral("SECRET-VALUE-42"));
        f.settle();
        f.restart(); // the final write at the end as well

        const QByteArray written = f.fileBytes();
        // Shows that a rewrite really happened. Without it the two negative checks below would
        // also pass on an empty file.
        QVERIFY(written.contains("plain"));
        // Not even the name of the key may appear, let alone its value.
        QVERIFY(!written.contains(key.toUtf8()));
        QVERIFY(!written.contains("SECRET-VALUE-42"));
        // Compares two truth values: the secret must be in the credential store when that answers
        // normally and must not be there in the four other cases.
        QCOMPARE(f.secrets->values.value(key) == QStringLiteral("SECRET-VALUE-42"),
                 keyring == Keyring::Normal);
    }

    void protectedKeysComeOnlyFromTheCredentialStore_data()
    {
        QTest::addColumn<QString>("stored");    // in the credential store; "" = nothing
        QTest::addColumn<QVariant>("expected"); // null = missing
        QTest::newRow("nothing stored") << QString() << QVariant();
        QTest::newRow("stored") << QStringLiteral("from-keyring")
                                << QVariant(QStringLiteral("from-keyring"));
    }
    void protectedKeysComeOnlyFromTheCredentialStore()
    {
        QFETCH(QString, stored);
        QFETCH(QVariant, expected);
        PreferenceFixture f;
        // Puts copies of two protected keys into the plain file. Both have to be ignored on
        // opening: authToken comes from the credential store or is missing, and LoginAccount,
        // stored nowhere else, is missing in both rows. The key other is an ordinary one and is
        // read as usual.
        f.writeFile(R"({"authToken": "leaked-copy", "LoginAccount": "{}", "other": "x"})");
        if (!stored.isEmpty())
            f.secrets->values.insert(QStringLiteral("authToken"), stored);
        auto& backend = f.openBackend();
        const auto token = backend.string(QStringLiteral("authToken"));
        QCOMPARE(token ? QVariant(*token) : QVariant(), expected);
        QVERIFY(!backend.contains(QStringLiteral("LoginAccount")));
        QCOMPARE(backend.string(QStringLiteral("other")), QStringLiteral("x"));
        // The next rewrite of the file carries no copy either.
        backend.setString(QStringLiteral("other"), QStringLiteral("y"));
        f.settle();
        // The whole object is compared, so the rewrite has also cleared the two copies out of the
        // file.
        QCOMPARE(f.fileObject(), (QJsonObject{{QStringLiteral("other"), QStringLiteral("y")}}));
    }

    void unreadableCredentialsAreNeverOverwritten_data()
    {
        QTest::addColumn<Keyring>("keyring");
        QTest::newRow("read fails") << Keyring::Failing;
        QTest::newRow("no answer within 5 s") << Keyring::Silent;
    }
    // Two protected keys hold values that cannot be read in this run, and two others are answered
    // normally. The stored values must survive whatever the run does to the first two keys, and
    // the others must work as usual.
    void unreadableCredentialsAreNeverOverwritten()
    {
        QFETCH(Keyring, keyring);
        PreferenceFixture f;
        f.secrets->values.insert(QStringLiteral("authToken"), QStringLiteral("kept-token"));
        f.secrets->values.insert(QStringLiteral("savedAccounts"), QStringLiteral("[{\"id\":1}]"));
        // Answers are set for single keys, which shows that trouble with one key does not spread
        // to its neighbours.
        f.secrets->setReadAnswer(QStringLiteral("LoginAccount"), Answer::Normal);
        f.secrets->setReadAnswer(QStringLiteral("melodeck.token"), Answer::Normal);
        f.secrets->setReadAnswer(QStringLiteral("authToken"),
                                 keyring == Keyring::Silent ? Answer::Hang : Answer::Fail);
        f.secrets->setReadAnswer(QStringLiteral("savedAccounts"),
                                 keyring == Keyring::Silent ? Answer::Hang : Answer::Fail);

        LogCapture log;
        openThrough(f, keyring);
        auto& backend = f.backend();
        for (const QString& key : {QStringLiteral("authToken"), QStringLiteral("savedAccounts")}) {
            // Unavailable means that a value may exist but could not be read; Absent means that
            // the store answered and had nothing. Only the first state blocks writing.
            QCOMPARE(backend.secretState(key), SecretState::Unavailable);
            QCOMPARE(backend.string(key), std::nullopt);
            // Exactly one line for each key that could not be read.
            QCOMPARE(log.linesContaining(key).size(), 1);
        }
        // This one was answered, with nothing stored.
        QCOMPARE(backend.secretState(QStringLiteral("LoginAccount")), SecretState::Absent);
        // The store does hold this value, but no log line may repeat it.
        QVERIFY(log.linesContaining(QStringLiteral("kept-token")).isEmpty());

        // This run may sign in again, but nothing goes over the stored values.
        TaskProbe<> write(
            backend.setString(QStringLiteral("authToken"), QStringLiteral("new-token")));
        TaskProbe<> upsert(
            backend.setString(QStringLiteral("savedAccounts"), QStringLiteral("[]")));
        // A removal passed on to the store would delete the kept token, and the write after it
        // would replace it. Both have to stay in memory.
        backend.remove(QStringLiteral("authToken"));
        backend.setString(QStringLiteral("authToken"), QStringLiteral("new-token"));
        f.secrets->answerHungReads(); // late answers change nothing
        f.settle();
        // The tasks succeed although nothing was stored: a value held for this run only is not
        // reported as an error.
        QVERIFY(write.succeeded() && upsert.succeeded());
        QCOMPARE(backend.string(QStringLiteral("authToken")), QStringLiteral("new-token"));
        // Setting a value does not lift the block. The state still reflects the failed read, even
        // after the late answers.
        QCOMPARE(backend.secretState(QStringLiteral("authToken")), SecretState::Unavailable);
        // Covers removals as well as writes, so the store was not touched in any way.
        QCOMPARE(f.secrets->writeOperations(), QStringList());
        QCOMPARE(f.secrets->values.value(QStringLiteral("authToken")),
                 QStringLiteral("kept-token"));
        // Finds both kept-token and new-token, wherever they might stand in the file.
        QVERIFY(!f.fileBytes().contains("token"));
        QVERIFY(!f.fileBytes().contains("savedAccounts"));

        // A key that did read normally is still written through.
        backend.setString(QStringLiteral("LoginAccount"), QStringLiteral("{\"account\":\"a\"}"));
        // The list was empty before, so this is the only write of the run. It is there without
        // another settle(), because protected values do not wait for the rewrite of the file.
        QCOMPARE(f.secrets->writeOperations(),
                 QStringList{QStringLiteral("write LoginAccount={\"account\":\"a\"}")});
    }

    void withoutACredentialStoreValuesLastOneRun_data()
    {
        QTest::addColumn<Keyring>("keyring");
        QTest::newRow("no store given") << Keyring::None;
        QTest::newRow("store reports no backend") << Keyring::NoBackend;
    }
    void withoutACredentialStoreValuesLastOneRun()
    {
        QFETCH(Keyring, keyring);
        PreferenceFixture f;
        applyKeyring(f, keyring);
        LogCapture log;
        auto& backend = f.openBackend();
        // One line tells of the missing store, not one for each protected key.
        QCOMPARE(log.linesContaining(QStringLiteral("[偏好]")).size(), 1);
        // Absent and not Unavailable, since there is no stored value that a write could destroy.
        QCOMPARE(backend.secretState(QStringLiteral("authToken")), SecretState::Absent);
        backend.setString(QStringLiteral("authToken"), QStringLiteral("run-only"));
        QCOMPARE(backend.string(QStringLiteral("authToken")), QStringLiteral("run-only"));
        // Nothing is even attempted, also where a store object exists but reports no backend.
        QCOMPARE(f.secrets->writeOperations(), QStringList());
        f.restart();
        // The restarted backend finds neither a credential nor a copy in the file, so the value is
        // gone with the run that set it.
        QCOMPARE(f.openBackend().string(QStringLiteral("authToken")), std::nullopt);
        QVERIFY(!f.fileBytes().contains("run-only"));
    }

    void credentialsAreReadOncePerProcess()
    {
        PreferenceFixture f;
        f.secrets->setReadAnswer(Answer::Hang);
        // Two windows start together; the second waits for the first's reads.
        TaskProbe<> first(f.backend().open());
        // Begun while the reads of the first opening still hang. It joins them instead of sending
        // its own, so the one batch of answers below completes both.
        TaskProbe<> second(f.backend().open());
        f.secrets->answerHungReads();
        QVERIFY(first.succeeded() && second.succeeded());
        TaskProbe<> third(f.backend().open());
        QVERIFY(third.succeeded());
        // Three openings, yet one read for each key.
        for (const QString& key : PreferenceBackend::protectedKeys())
            QCOMPARE(f.secrets->readCount(key), 1);
        // Answered before the bound: nothing is unavailable, nothing is pending.
        QCOMPARE(f.backend().secretState(QStringLiteral("authToken")), SecretState::Absent);
        // Lets the whole bound pass after the answers have come. A timeout still armed would now
        // turn the state into Unavailable.
        f.scheduler.advance(PreferenceBackend::secretReadTimeoutMs);
        QCOMPARE(f.backend().secretState(QStringLiteral("authToken")), SecretState::Absent);
    }

    void credentialWritesKeepTheirOrderAndSkipStaleValues()
    {
        PreferenceFixture f;
        auto& backend = f.openBackend();
        const QString key = QStringLiteral("authToken");
        // Leaves the first write unanswered, so the three calls after it pile up behind it.
        f.secrets->holdWrites();
        TaskProbe<> a(backend.setString(key, QStringLiteral("a")));
        TaskProbe<> b(backend.setString(key, QStringLiteral("b")));
        TaskProbe<> c(backend.remove(key));
        TaskProbe<> d(backend.setString(key, QStringLiteral("d")));
        // Memory follows the last call at once, whatever is still on its way to the store.
        QCOMPARE(backend.string(key), QStringLiteral("d"));
        QVERIFY(!a.done() && !d.done());
        f.secrets->releaseWrites(); // "a" lands; "d" replaces the values queued behind it
        // The write of "d" starts only when "a" has landed, so it needs a release of its own.
        f.secrets->releaseWrites();
        // The tasks of b and c succeed too, although neither was sent: a superseded call ends
        // together with the one that replaced it.
        QVERIFY(a.succeeded() && b.succeeded() && c.succeeded() && d.succeeded());
        // One read from the opening and two writes. Neither "b" nor the removal in between
        // appears.
        QCOMPARE(f.secrets->operationsOn(key),
                 (QStringList{QStringLiteral("read authToken"), QStringLiteral("write authToken=a"),
                              QStringLiteral("write authToken=d")}));
        QCOMPARE(f.secrets->values.value(key), QStringLiteral("d"));

        // A refused write reaches whoever waits for it; memory keeps the value.
        f.secrets->failWrites = true;
        LogCapture log;
        // The store refuses immediately, so the task has failed before the next line without any
        // settling.
        TaskProbe<> refused(backend.setString(key, QStringLiteral("e")));
        QVERIFY(refused.failedWith<SecretStoreError>());
        QCOMPARE(backend.string(key), QStringLiteral("e"));
        // The log names the key once, and the check below makes sure that the value is not written
        // next to it.
        QCOMPARE(log.linesContaining(key).size(), 1);
        QVERIFY(log.linesContaining(QStringLiteral("=e")).isEmpty());
    }

    void waitsEndQuietlyWhenTheBackendEnds_data()
    {
        QTest::addColumn<QString>("waitingFor");
        QTest::newRow("a rewrite of the file not yet due") << QStringLiteral("file");
        QTest::newRow("a credential write the store holds") << QStringLiteral("credential");
        QTest::newRow("an opening whose credential reads never answer")
            << QStringLiteral("opening");
    }
    // Nothing of the backend resumes a waiter while it is being destroyed, and
    // none is left waiting: each ends on the next turn as its owner's end.
    void waitsEndQuietlyWhenTheBackendEnds()
    {
        QFETCH(QString, waitingFor);
        PreferenceFixture f;
        LogCapture log;
        // The probes are kept outside the branches because they must outlive the backend that
        // restart() destroys.
        std::vector<TaskProbe<>> waits;
        if (waitingFor == u"opening") {
            f.secrets->setReadAnswer(Answer::Hang);
            // The first opening waits for the credential reads and the second for the first, so
            // both kinds of waiter are present when the backend ends.
            waits.emplace_back(f.backend().open());
            waits.emplace_back(f.backend().open());
        } else if (waitingFor == u"credential") {
            auto& backend = f.openBackend();
            // The write of "a" is with the store and "b" is queued behind it; both waits are open
            // when the backend goes.
            f.secrets->holdWrites();
            waits.emplace_back(backend.setString(QStringLiteral("authToken"), QStringLiteral("a")));
            waits.emplace_back(backend.setString(QStringLiteral("authToken"), QStringLiteral("b")));
        } else {
            auto& backend = f.openBackend();
            // Not settled on purpose, so the rewrite is still due when the backend ends.
            waits.emplace_back(backend.setString(QStringLiteral("language"), QStringLiteral("ja")));
        }

        f.restart();
        // Checked before any event is delivered. A waiter resumed during the destruction could
        // call into a half-destroyed backend.
        for (const auto& wait : waits)
            QVERIFY(!wait.done());
        // Delivers what was posted during the destruction, which is the turn on which the waits
        // end.
        QCoreApplication::sendPostedEvents();
        for (const auto& wait : waits)
            QVERIFY(wait.failedWith<OwnerGone>());
        // The waiter hears only that its owner is gone, but the value itself was written while the
        // backend ended.
        if (waitingFor == u"file")
            QCOMPARE(f.fileObject().value(u"language").toString(), QStringLiteral("ja"));

        // The credential store answering late finds nobody to touch.
        f.secrets->releaseWrites();
        f.secrets->answerHungReads();
        QCoreApplication::sendPostedEvents();
        // The capture began before the backend was opened, so neither the ending nor the late
        // answers may log anything.
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join(u'\n')));
    }

    void eachChangedKeyIsSignalled()
    {
        PreferenceFixture f;
        auto& backend = f.openBackend();
        QSignalSpy spy(&backend, &PreferenceBackend::valueChanged);
        backend.setString(QStringLiteral("a"), QStringLiteral("1"));
        backend.setString(QStringLiteral("a"), QStringLiteral("1")); // unchanged
        backend.setBool(QStringLiteral("a"), true);                  // another type is a change
        backend.remove(QStringLiteral("a"));
        backend.remove(QStringLiteral("a")); // already gone
        backend.setString(QStringLiteral("authToken"), QStringLiteral("t"));
        backend.setString(QStringLiteral("authToken"), QStringLiteral("t"));
        backend.remove(QStringLiteral("authToken"));
        QStringList keys;
        for (const auto& args : spy)
            keys.append(args.at(0).toString());
        // For a, the first write, the change of type and the removal each count, making three; for
        // authToken the write and the removal make two. Repeating the same value or removing a
        // missing key adds nothing, and protected keys follow the same rule as ordinary ones.
        QCOMPARE(keys, (QStringList{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a"),
                                    QStringLiteral("authToken"), QStringLiteral("authToken")}));
    }

    void corruptFileIsMovedAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"language\": \"ja\", ");
        QTest::newRow("a list") << QByteArray("[\"language\", \"ja\"]");
        QTest::newRow("a bare text") << QByteArray("\"ja\"");
        // A file of zero bytes is treated as corrupt as well. A missing file is not: other tests
        // open without one and expect an empty log.
        QTest::newRow("empty") << QByteArray();
    }
    // Whatever does not parse to a JSON object is moved away instead of overwritten, and the
    // backend starts empty.
    void corruptFileIsMovedAside()
    {
        QFETCH(QByteArray, content);
        PreferenceFixture f;
        // An earlier corrupt copy is kept, not replaced.
        QFile earlier(f.filePath() + QStringLiteral(".corrupt"));
        // Takes the first name a moved file would get, which forces the backend to look for
        // another one.
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        f.writeFile(content);

        LogCapture log;
        auto& backend = f.openBackend();
        QCOMPARE(backend.keys(), QStringList());
        // One line in all, so the opening says nothing beyond the report of the move.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith(QStringLiteral("[偏好]")));
        QVERIFY(!QFileInfo::exists(f.filePath()));
        // With .corrupt already taken, the next name carries the number 1.
        QFile moved(f.filePath() + QStringLiteral(".corrupt.1"));
        QVERIFY(moved.open(QIODevice::ReadOnly));
        // Compared byte for byte, so the user's data can still be recovered from the copy.
        QCOMPARE(moved.readAll(), content);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));

        // The backend stays usable after the move, and its next rewrite creates a new file at the
        // old path.
        backend.setString(QStringLiteral("language"), QStringLiteral("fr"));
        f.settle();
        QCOMPARE(f.fileObject().value(u"language").toString(), QStringLiteral("fr"));
    }

    void unreadableFileFailsTheOpeningAndALaterOneRetries()
    {
        PreferenceFixture f;
        // A folder at the file's path makes the reading itself fail. Unlike corrupt content this
        // is not moved aside: the opening fails and the backend stays closed.
        QVERIFY(QDir().mkpath(f.filePath()));
        TaskProbe<> first(f.backend().open());
        QVERIFY(first.failedWith<PreferenceError>());
        QVERIFY(!f.backend().isOpen());

        QVERIFY(QDir(f.filePath()).removeRecursively());
        f.writeFile(R"({"language": "de"})");
        // Opened again without a restart(), so a failed opening is not remembered; this one reads
        // the file anew.
        TaskProbe<> second(f.backend().open());
        QVERIFY(second.succeeded());
        QCOMPARE(f.backend().string(QStringLiteral("language")), QStringLiteral("de"));
    }
};

// The posted events and the quit signal used above need an application object, which this main
// function creates without a window system.
QTEST_GUILESS_MAIN(TestPreferenceBackend)
#include "tst_preference_backend.moc"
