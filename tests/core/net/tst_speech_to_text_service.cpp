/*
 * Runs the speech-to-text service against a local fake server and checks the text or failure that
 * each kind of reply, stall or bad configuration leads to. Harness.start() has to come before a
 * transcription, because it writes the audio file and builds the service. Transcription then turns
 * the coroutine into state a test can poll: tests that need the network wait for done(), while
 * those expecting a refusal before sending check it at once. One test takes the service from a
 * window container instead, and the last ones call the static helpers and the exception directly.
 */
#include "core/net/speech_to_text_exception.h"
#include "core/net/speech_to_text_service.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/util/app_paths.h"
#include "fake_messaging_server.h"
#include "fake_scheduler.h"
#include "log_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeReply;
using tessaro::test::FakeScheduler;
using tessaro::test::LogCapture;

// Lets FakeReply be a column type in a QTest table. The macro specialises a Qt template, so it has
// to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(tessaro::test::FakeReply)

namespace {

const QString kPath = QStringLiteral("/v1/stt");
// Log lines and error texts are searched for this value, so it must be distinctive enough not to
// turn up there by chance.
const QString kToken =
    QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
const QByteArray kAudio = QByteArrayLiteral("not really audio, but bytes to upload");
// Stands for "no status" / "no body" in the tables.
constexpr int kNoStatus = -1;
// Differs from an empty string on purpose: a reply with an empty body expects "", while a
// connection that closed without an answer expects this marker.
const QString kNoBody = QStringLiteral("<none>");

// Owns everything one test needs. The member order matters: the scheduler is built on the clock,
// and the service comes last so that it is destroyed before the scheduler it was given.
class Harness {
public:
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeMessagingServer server;
    QTemporaryDir dir;
    std::unique_ptr<SpeechToTextService> service;

    // Returns false on the first setup step that fails. An empty endpoint selects the fake server,
    // whose URL is asked for after it has started. The token and endpoint are passed on unchecked,
    // so a test can hand in unusable ones and still get a service.
    bool start(const QString& token = kToken, const QString& endpoint = {})
    {
        if (!dir.isValid() || !server.start())
            return false;
        QFile file(audioPath());
        // A short write counts as a failed setup, since the upload test compares the received
        // bytes with the whole of kAudio. The file is closed when this function returns, before a
        // transcription reads it.
        if (!file.open(QIODevice::WriteOnly) || file.write(kAudio) != kAudio.size())
            return false;
        service = std::make_unique<SpeechToTextService>(
            scheduler, endpoint.isEmpty() ? server.url(kPath) : QUrl(endpoint), token);
        return true;
    }

    [[nodiscard]] QString audioPath() const
    {
        return dir.filePath(QStringLiteral("qx_voice_1.m4a"));
    }
};

// Runs one transcription without an event loop of its own and keeps how it
// ended: the text, the service's failure, or any other failure's text.
class Transcription {
    // Shared between the coroutine and its Transcription, so a coroutine that finishes late still
    // has somewhere valid to write.
    struct Outcome {
        bool done = false;
        QString text;
        std::optional<SpeechToTextException> failure;
        QString otherError;
    };

    // Takes both arguments by value so that they live in the coroutine frame across suspensions;
    // references could dangle once the caller has returned.
    static QCoro::Task<> drive(QCoro::Task<QString> task, std::shared_ptr<Outcome> out)
    {
        try {
            out->text = co_await std::move(task);
        } catch (const SpeechToTextException& e) {
            out->failure = e;
        } catch (const std::exception& e) {
            out->otherError = QString::fromUtf8(e.what());
        }
        // Set last, after the text or error is stored, so a test that sees done() can read the
        // rest of the outcome.
        out->done = true;
    }

public:
    explicit Transcription(QCoro::Task<QString> task) : out_(std::make_shared<Outcome>())
    {
        // A QCoro task starts running when it is called and goes on after its Task object is
        // dropped, so the result need not be kept. If the transcription fails without suspending,
        // done() is already true when this constructor returns.
        drive(std::move(task), out_);
    }
    [[nodiscard]] bool done() const { return out_->done; }
    [[nodiscard]] bool succeeded() const
    {
        // The text plays no part here: an empty transcription is still a success.
        return out_->done && !out_->failure && out_->otherError.isEmpty();
    }
    [[nodiscard]] const QString& value() const { return out_->text; }
    [[nodiscard]] const std::optional<SpeechToTextException>& failure() const
    {
        return out_->failure;
    }
    [[nodiscard]] QString errorText() const
    {
        return out_->failure ? out_->failure->toString() : out_->otherError;
    }

private:
    std::shared_ptr<Outcome> out_;
};

} // namespace

class TestSpeechToTextService : public QObject {
    Q_OBJECT

private slots:
    // A row with an empty message expects success and the given text. The other rows expect a
    // failure with that message, status and body, and their text column is not looked at.
    void repliesBecomeTextOrFailures_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text"); // the result when message is empty
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("messageIsPrefix");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");

        const QString longBody(1000, u'x');
        // The cut body is 301 characters long: the first 300 of the reply plus the ellipsis.
        const QString cutBody = QString(300, u'x') + QStringLiteral("…");

        QTest::newRow("padded text")
            << FakeReply::json(QJsonObject{{"text", "  你好, world \n\t"}}) << "你好, world"
            << "" << false << kNoStatus << kNoBody;
        // Blank text trims down to an empty string and still succeeds; it is not reported as a
        // missing field.
        QTest::newRow("blank text is an empty result")
            << FakeReply::json(QJsonObject{{"text", "   "}, {"lang", "en"}}) << ""
            << "" << false << kNoStatus << kNoBody;
        // The number 42 is not converted to "42": a text entry that is not a string fails just
        // like an absent one.
        QTest::newRow("numeric text")
            << FakeReply::raw(200, "{\"text\":42}", "application/json") << ""
            << "missing text field" << false << 200 << "{\"text\":42}";
        QTest::newRow("no text entry")
            << FakeReply::raw(200, "{\"result\":\"hi\"}", "application/json") << ""
            << "missing text field" << false << 200 << "{\"result\":\"hi\"}";
        QTest::newRow("a JSON list")
            << FakeReply::raw(200, "[{\"text\":\"hi\"}]", "application/json") << ""
            << "unexpected response shape" << false << 200 << "[{\"text\":\"hi\"}]";
        QTest::newRow("not JSON at all") << FakeReply::raw(200, "hello") << ""
                                         << "unexpected response shape" << false << 200 << "hello";
        QTest::newRow("an empty body") << FakeReply::empty(200) << ""
                                       << "unexpected response shape" << false << 200 << "";
        // The cut counts the raw body, brackets and quotes included. The opening [" takes 2 of the
        // 300 characters, which leaves 298 x before the ellipsis, and the closing "] is lost.
        QTest::newRow("a long 200 body is cut")
            << FakeReply::raw(200, "[\"" + longBody.toUtf8() + "\"]") << ""
            << "unexpected response shape" << false << 200
            << QStringLiteral("[\"") + QString(298, u'x') + QStringLiteral("…");
        QTest::newRow("404") << FakeReply::raw(404, "{\"error\":\"no such model\"}") << ""
                             << "HTTP 404" << false << 404 << "{\"error\":\"no such model\"}";
        QTest::newRow("401 with a 1000-character body")
            << FakeReply::raw(401, longBody.toUtf8()) << ""
            << "HTTP 401" << false << 401 << cutBody;
        // The 302 comes back as a failure with its own status and body. The lambda is there
        // because the Location header has to be appended to a reply that already exists.
        QTest::newRow("a redirect is a reply, not followed") <<
            [] {
                FakeReply r = FakeReply::raw(302, "moved");
                r.headers.append(qMakePair(QByteArray("Location"),
                                           QByteArray("https://elsewhere.example/steal")));
                return r;
            }() << ""
                                                             << "HTTP 302" << false << 302
                                                             << "moved";
        // Server errors take another path than 404 or 401: the message starts with "network error:
        // " instead of naming the status, yet the status and body are still kept. What follows the
        // prefix is left open, hence the true in this column.
        QTest::newRow("503 is a transport failure") << FakeReply::raw(503, "busy") << ""
                                                    << "network error: " << true << 503 << "busy";
        QTest::newRow("500 with a 1000-character body")
            << FakeReply::raw(500, longBody.toUtf8()) << ""
            << "network error: " << true << 500 << cutBody;
        // No answer arrived, so the failure carries neither a status nor a body.
        QTest::newRow("the connection closes at once")
            << FakeReply::closeAtOnce() << ""
            << "network error: " << true << kNoStatus << kNoBody;
    }
    void repliesBecomeTextOrFailures()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(bool, messageIsPrefix);
        QFETCH(int, status);
        QFETCH(QString, body);

        // Declared before the harness so that it also captures what is logged during setup and is
        // destroyed after the harness.
        LogCapture log;
        Harness h;
        QVERIFY(h.start());
        h.server.setReply(kPath, reply);

        Transcription probe(h.service->transcribe(h.audioPath()));
        QTRY_VERIFY(probe.done());
        if (message.isEmpty()) {
            QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));
            QCOMPARE(probe.value(), text);
        } else {
            const auto& failure = probe.failure();
            QVERIFY2(failure, qPrintable(probe.errorText()));
            if (messageIsPrefix) {
                QVERIFY2(failure->message().startsWith(message), qPrintable(failure->message()));
                // A bare prefix is not enough; some detail has to follow it.
                QVERIFY(failure->message().size() > message.size());
            } else {
                QCOMPARE(failure->message(), message);
            }
            // value_or folds an absent status or body into the table's markers, so one comparison
            // covers both cases.
            QCOMPARE(failure->statusCode().value_or(kNoStatus), status);
            QCOMPARE(failure->body().value_or(kNoBody), body);
        }
        // A redirect is never followed: the service is asked exactly once
        // (Qt may resend after a connection that died before any answer).
        if (reply.fault == FakeReply::Fault::none)
            QCOMPARE(h.server.requests().size(), 1);
        // Checked for successes and failures alike: the access token must not appear in a captured
        // log line.
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains(kToken), qPrintable(line));
        QVERIFY(!probe.errorText().contains(kToken));
    }

    // Looks at the upload as the server received it. The token travels in x-api-key, with no
    // Authorization or Cookie header beside it, and the form has a single part.
    void theRequestCarriesTheKeyAndOneAudioPart()
    {
        Harness h;
        QVERIFY(h.start());
        h.server.setReply(kPath, FakeReply::json(QJsonObject{{"text", "ok"}}));

        Transcription probe(h.service->transcribe(h.audioPath()));
        QTRY_VERIFY(probe.done());
        QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));

        QCOMPARE(h.server.requests().size(), 1);
        const auto& request = h.server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, kPath);
        QVERIFY(request.query.isEmpty());
        QCOMPARE(request.header("x-api-key"), kToken.toUtf8());
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!request.hasHeader("Cookie"));
        QCOMPARE(request.parts.size(), 1);
        const auto* audio = request.part(u"audio");
        QVERIFY(audio);
        // Name and type both derive from the path: the folder is dropped, and .m4a gives
        // audio/mp4.
        QCOMPARE(audio->fileName.value_or(QString()), QStringLiteral("qx_voice_1.m4a"));
        QCOMPARE(audio->contentType, QByteArray("audio/mp4"));
        QCOMPARE(audio->bytes, kAudio);
    }

    void aStalledReplyTimesOut()
    {
        Harness h;
        QVERIFY(h.start());
        h.server.setReply(kPath,
                          FakeReply::json(QJsonObject{{"text", "late"}}).heldUntilReleased());

        Transcription probe(h.service->transcribe(h.audioPath()));
        // Waits until the server has the request and is holding the reply. Advancing the clock
        // earlier could expire the limits before the exchange reached the point this test is
        // about.
        QTRY_COMPARE(h.server.heldCount(), 1);
        QVERIFY(!probe.done());
        // However far the exchange got on the client's side, 30 s without an
        // answer is past every one of its limits.
        h.scheduler.advance(30'000);
        // The fake clock has already jumped, but the failure may still need the event loop to
        // reach the coroutine, so this polls.
        QTRY_VERIFY(probe.done());
        const auto& failure = probe.failure();
        QVERIFY2(failure, qPrintable(probe.errorText()));
        QCOMPARE(failure->message(), QStringLiteral("request timed out"));
        QVERIFY(!failure->statusCode());
        QVERIFY(!failure->body());
        // The timeout must leave no timer behind in the scheduler.
        QCOMPARE(h.scheduler.pending(), std::size_t(0));
    }

    void aMissingFileFailsBeforeAnyRequest()
    {
        Harness h;
        QVERIFY(h.start());
        Transcription probe(h.service->transcribe(h.dir.filePath(QStringLiteral("gone.m4a"))));
        // A plain check without waiting: the failure has to be there as soon as transcribe has
        // been called, before the event loop runs.
        QVERIFY(probe.done());
        const auto& failure = probe.failure();
        QVERIFY(failure);
        QCOMPARE(failure->message(), QStringLiteral("audio file missing"));
        QVERIFY(!failure->statusCode());
        QVERIFY(!failure->body());
        // With no status, the text ends after the message; no bracketed part is added.
        QCOMPARE(failure->toString(), QStringLiteral("SpeechToTextException: audio file missing"));
        QVERIFY(h.server.requests().isEmpty());
    }

    // A blank token counts as no token. The endpoint rows use the normal token, so the address
    // alone is what gets them refused.
    void withoutATokenOrASafeEndpointNothingIsSent_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("endpoint"); // "" = the fake server
        QTest::addColumn<QString>("message");

        const QString noToken = QStringLiteral("speech to text is not configured: no access token");
        const QString notHttps = QStringLiteral(
            "speech to text is not configured: the endpoint is not an https address");
        QTest::newRow("empty token") << ""
                                     << "" << noToken;
        QTest::newRow("blank token") << " \t "
                                     << "" << noToken;
        QTest::newRow("plain http to another host")
            << kToken << "http://speech.example/v1/stt" << notHttps;
        // The loopback host does not help here: the scheme alone is enough for a refusal.
        QTest::newRow("another scheme") << kToken << "ftp://127.0.0.1/v1/stt" << notHttps;
        // The scheme is right but there is no host, and that gives the same message as a wrong
        // scheme.
        QTest::newRow("no address") << kToken << "https://" << notHttps;
    }
    void withoutATokenOrASafeEndpointNothingIsSent()
    {
        QFETCH(QString, token);
        QFETCH(QString, endpoint);
        QFETCH(QString, message);

        LogCapture log;
        Harness h;
        // Setup succeeds even with unusable settings; the refusal comes from transcribe as an
        // ordinary failure.
        QVERIFY(h.start(token, endpoint));
        h.server.setReply(kPath, FakeReply::json(QJsonObject{{"text", "never"}}));

        Transcription probe(h.service->transcribe(h.audioPath()));
        QVERIFY(probe.done());
        const auto& failure = probe.failure();
        QVERIFY2(failure, qPrintable(probe.errorText()));
        QCOMPARE(failure->message(), message);
        QVERIFY(!failure->statusCode());
        // Give a stray request every chance to arrive.
        QCoreApplication::processEvents();
        QVERIFY(h.server.requests().isEmpty());
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains(kToken), qPrintable(line));
        QVERIFY(!failure->toString().contains(kToken));
    }

    void theWindowsServiceTakesTheTokenFromTheSettingsFile()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // qgetenv returns an empty array for an unset variable and for an empty one, so the guard
        // below unsets it in both cases.
        const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        // A failing QVERIFY returns from the function early, so the restore sits in a scope guard;
        // otherwise later tests would inherit the temporary folder.
        const auto restore = qScopeGuard([&] {
            if (previous.isEmpty())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", previous);
        });

        Harness h;
        QVERIFY(h.start());
        h.server.setReply(kPath, FakeReply::json(QJsonObject{{"text", "from settings"}}));
        const QString settingsFile = AppPaths::standard().settingsFile();
        // Stops the test before it writes if the path does not lie in the temporary folder, so a
        // real settings file is not overwritten.
        QVERIFY(settingsFile.startsWith(home.path()));
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile).path()));
        QFile file(settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            QJsonDocument(QJsonObject{{"speechToTextEndpoint", h.server.url(kPath).toString()},
                                      {"speechToTextToken", kToken}})
                .toJson());
        // Flushes the JSON to disk before the container's service comes to read it.
        file.close();

        WindowContainer container;
        // The cast makes the template deduce Scheduler, the provider's type, instead of
        // FakeScheduler.
        container.overrideInstance(schedulerProvider, static_cast<Scheduler&>(h.scheduler));
        Transcription probe(container.read(speechToTextProvider).transcribe(h.audioPath()));
        QTRY_VERIFY(probe.done());
        QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));
        QCOMPARE(probe.value(), QStringLiteral("from settings"));
        QCOMPARE(h.server.requests().size(), 1);
        QCOMPARE(h.server.requests().first().header("x-api-key"), kToken.toUtf8());
    }

    // The file name is what follows the last slash or backslash and keeps its case. The content
    // type comes from that name's extension with case ignored, and audio/mp4 is the fallback.
    void audioPartFromPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("contentType");

        QTest::newRow("recorder file") << "/tmp/app/qx_voice_1700000000000.m4a"
                                       << "qx_voice_1700000000000.m4a" << QByteArray("audio/mp4");
        QTest::newRow("backslashes, upper-case WAV") << "C:\\x\\A.WAV"
                                                     << "A.WAV" << QByteArray("audio/wav");
        QTest::newRow("mixed separators, last wins") << "C:\\x/y\\b.Mp3"
                                                     << "b.Mp3" << QByteArray("audio/mpeg");
        QTest::newRow("aac") << "/a/b.aac"
                             << "b.aac" << QByteArray("audio/aac");
        QTest::newRow("amr") << "/a/b.AMR"
                             << "b.AMR" << QByteArray("audio/amr");
        QTest::newRow("no separator") << "clip.ogg"
                                      << "clip.ogg" << QByteArray("audio/mp4");
        // The .wav belongs to the folder, so the name "clip" has no extension and gets the
        // fallback type.
        QTest::newRow("extension-like folder") << "/a.wav/clip"
                                               << "clip" << QByteArray("audio/mp4");
        // The name has three characters and ".wav" has four, so the extension test must cope with
        // a name shorter than what it looks for.
        QTest::newRow("shorter than an extension") << "wav"
                                                   << "wav" << QByteArray("audio/mp4");
    }
    void audioPartFromPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, contentType);
        const auto part = SpeechToTextService::audioPartFor(path);
        QCOMPARE(part.fileName, fileName);
        QCOMPARE(part.contentType, contentType);
    }

    void exceptionTextAndCutting()
    {
        // The status is appended in brackets even when the message already names it, so 404
        // appears twice.
        QCOMPARE(SpeechToTextException(QStringLiteral("HTTP 404"), 404, QString()).toString(),
                 QStringLiteral("SpeechToTextException: HTTP 404 (HTTP 404)"));
        QCOMPARE(
            QString::fromUtf8(SpeechToTextException(QStringLiteral("request timed out")).what()),
            QStringLiteral("SpeechToTextException: request timed out"));
        // Tests the boundary: 300 characters come back unchanged, while with 301 the last one
        // gives way to an ellipsis.
        const QString exactly(300, u'y');
        QCOMPARE(SpeechToTextService::cutText(exactly), exactly);
        QCOMPARE(SpeechToTextService::cutText(exactly + u'z'), exactly + QStringLiteral("…"));
    }
};

QTEST_GUILESS_MAIN(TestSpeechToTextService)
#include "tst_speech_to_text_service.moc"
