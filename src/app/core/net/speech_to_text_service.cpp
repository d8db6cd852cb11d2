/*
 * Uploads an audio file as a multipart form and returns the recognised text. transcribe() checks
 * the file, the token and the endpoint before anything is sent, posts the form and waits for the
 * reply while a PhaseWatch limits how long each phase may stand still. The outcome is then sorted
 * in order: dropped, timed out, no status or a server error, any other status than 200, and last
 * the JSON answer. These failures are reported as SpeechToTextException, with reply bodies
 * shortened by cutText().
 */
#include "core/net/speech_to_text_service.h"

#include "core/config/service_settings.h"
#include "core/net/multipart_form.h"
#include "core/net/reply_finished.h"
#include "core/net/reply_holder.h"
#include "core/net/speech_to_text_exception.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/util/app_paths.h"
#include "core/util/owner_guard.h"
#include "core/util/scheduler.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

namespace tessaro {
namespace {

// Counted in UTF-16 units; the ellipsis comes on top, so a cut text is 301 long.
constexpr qsizetype kCutLength = 300;

bool isLoopbackSpeechHost(const QString& host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    // Parses literal addresses only. Another host name gives a null address and is refused,
    // without a DNS lookup.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Aborts the reply when one phase of the exchange makes no progress in time:
// connecting, then sending (between two pieces of the body), then receiving
// (the answer's head, then between two pieces of it).
struct PhaseWatch {
    // The order of the values matters: enter() compares them as numbers.
    enum class Phase { connecting, sending, receiving };

    Scheduler& scheduler;
    SpeechToTextService::Timeouts limits;
    QPointer<QNetworkReply> reply;
    Phase phase = Phase::connecting;
    Scheduler::TimerId timer = 0;
    bool timedOut = false;
    // Must be set once the shared pointer exists and before arm(), as the timer callback reaches
    // the watch through it. It is weak so that a pending timer does not keep the watch alive.
    std::weak_ptr<PhaseWatch> self;

    void enter(Phase next)
    {
        // Never back to an earlier phase: a late upload report after the
        // answer began must not shorten the receive limit.
        if (int(next) > int(phase))
            phase = next;
        // Runs even when the phase is unchanged, which is how each progress report pushes the
        // deadline back.
        arm();
    }

    // Replaces the running timer with a full limit for the current phase. With a receive limit of
    // 30000 ms, a piece arriving 20000 ms into the wait moves the deadline to 50000 ms.
    void arm()
    {
        if (timedOut || !reply || reply->isFinished())
            return;
        scheduler.cancel(timer);
        const qint64 ms = phase == Phase::connecting ? limits.connectMs
                          : phase == Phase::sending  ? limits.sendMs
                                                     : limits.receiveMs;
        const std::weak_ptr<PhaseWatch> weak = self;
        timer = scheduler.schedule(ms, [weak] {
            const auto watch = weak.lock();
            if (!watch || !watch->reply || watch->reply->isFinished())
                return;
            // Set before abort(), which emits finished at once and may resume transcribe() inside
            // the call; it would otherwise see a cancelled reply with no sign of the time-out.
            watch->timedOut = true;
            watch->reply->abort();
        });
    }
};

QString bodyText(const QByteArray& data)
{
    return SpeechToTextService::cutText(QString::fromUtf8(data));
}

// Called only after the status proved to be 200, hence the fixed status in its errors. An empty
// "text" is a valid result, for instance for silence, while a missing or non-string one throws.
QString recognisedText(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw SpeechToTextException(QStringLiteral("unexpected response shape"), 200,
                                    bodyText(data));
    const QJsonValue text = document.object().value(u"text");
    if (!text.isString())
        throw SpeechToTextException(QStringLiteral("missing text field"), 200, bodyText(data));
    return text.toString().trimmed();
}

} // namespace

SpeechToTextService::SpeechToTextService(Scheduler& scheduler, QUrl endpoint, QString token,
                                         Timeouts timeouts, QObject* parent)
    : QObject(parent), scheduler_(scheduler), endpoint_(std::move(endpoint)),
      token_(std::move(token)), timeouts_(timeouts), nam_(new QNetworkAccessManager(this))
{
    // A redirect is not followed, so the request with its key header goes to no address other than
    // the checked one. The 3xx status comes back as an ordinary reply and fails the test for 200.
    nam_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    nam_->setCookieJar(nullptr);
}

SpeechToTextService::~SpeechToTextService() = default;

SpeechToTextService::AudioPart SpeechToTextService::audioPartFor(const QString& path)
{
    // Both separators count and the later one wins: in C:\a/b.wav they stand at 2 and 4, so the
    // name starts at 5. With neither, the result is -1 and the whole path is the name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    AudioPart part;
    part.fileName = cut < 0 ? path : path.mid(cut + 1);
    // Four characters cover the dot and a three-letter extension. Anything unlisted, .m4a
    // included, is sent as audio/mp4.
    const QString tail = path.right(4).toLower();
    if (tail == u".wav")
        part.contentType = "audio/wav";
    else if (tail == u".mp3")
        part.contentType = "audio/mpeg";
    else if (tail == u".aac")
        part.contentType = "audio/aac";
    else if (tail == u".amr")
        part.contentType = "audio/amr";
    else
        part.contentType = "audio/mp4";
    return part;
}

QString SpeechToTextService::cutText(const QString& text)
{
    if (text.size() <= kCutLength)
        return text;
    return text.left(kCutLength) + QStringLiteral("…");
}

// Plain http passes only for a loopback host, where the key does not leave the machine. An address
// with a user name or password in it is refused whatever its scheme.
bool SpeechToTextService::isAllowedEndpoint(const QUrl& endpoint)
{
    if (!endpoint.isValid() || endpoint.host().isEmpty() || !endpoint.userInfo().isEmpty())
        return false;
    const QString scheme = endpoint.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && isLoopbackSpeechHost(endpoint.host()));
}

QCoro::Task<QString> SpeechToTextService::transcribe(QString path)
{
    OwnerGuard guard(this);
    // False for a directory as well as for a missing path.
    if (!QFileInfo(path).isFile())
        throw SpeechToTextException(QStringLiteral("audio file missing"));
    // The key is a run-time setting; without it (or with an address that
    // would expose it) nothing is sent at all.
    if (token_.trimmed().isEmpty())
        throw SpeechToTextException(
            QStringLiteral("speech to text is not configured: no access token"));
    if (!isAllowedEndpoint(endpoint_))
        throw SpeechToTextException(QStringLiteral(
            "speech to text is not configured: the endpoint is not an https address"));

    const AudioPart audio = audioPartFor(path);
    MultipartForm form;
    form.addFile(QStringLiteral("audio"), audio.fileName, path, audio.contentType);
    std::unique_ptr<QHttpMultiPart> multipart;
    try {
        multipart = form.build();
    } catch (const FormFileError&) {
        // The file went away (or became unreadable) after the check above.
        throw SpeechToTextException(QStringLiteral("audio file missing"));
    }

    QNetworkRequest request(endpoint_);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("x-api-key", token_.toUtf8());

    ReplyHolder holder;
    holder.reply = nam_->post(request, multipart.get());
    QNetworkReply* reply = holder.reply;
    // The form must live as long as the reply reads from it.
    multipart.release()->setParent(reply);

    using Phase = PhaseWatch::Phase;
    auto watch = std::make_shared<PhaseWatch>(
        PhaseWatch{scheduler_, timeouts_, reply, Phase::connecting, 0, false, {}});
    watch->self = watch;
    // Started by hand, since no signal marks the beginning of the connecting phase.
    watch->arm();
    const std::weak_ptr<PhaseWatch> weak = watch;
    // Makes a slot that ignores the signal's arguments. It holds the watch weakly because the
    // connections live as long as the reply, which may outlast this coroutine.
    const auto onPhase = [weak](Phase phase) {
        return [weak, phase] {
            if (const auto w = weak.lock())
                w->enter(phase);
        };
    };
    // Fires only over TLS; for plain http to a loopback host the first upload report ends the
    // connecting phase instead.
    connect(reply, &QNetworkReply::encrypted, reply, onPhase(Phase::sending));
    connect(reply, &QNetworkReply::uploadProgress, reply, onPhase(Phase::sending));
    connect(reply, &QNetworkReply::requestSent, reply, onPhase(Phase::receiving));
    connect(reply, &QNetworkReply::metaDataChanged, reply, onPhase(Phase::receiving));
    connect(reply, &QNetworkReply::downloadProgress, reply, onPhase(Phase::receiving));

    ReplyFinished finished(reply);
    co_await finished;
    scheduler_.cancel(watch->timer);
    guard.check();
    // The holder's pointer turns null when the reply was destroyed rather than finished, so this
    // must come before any use of the raw pointer.
    if (!holder.reply)
        throw SpeechToTextException(QStringLiteral("network error: the request was dropped"));

    // The watch's own abort shows up as a cancelled operation, so its flag is needed beside the
    // network stack's time-out error.
    if (watch->timedOut || reply->error() == QNetworkReply::TimeoutError)
        throw SpeechToTextException(QStringLiteral("request timed out"));

    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray data = reply->readAll();
    // No status means that no HTTP answer came. A 5xx is worded as a network error too, but keeps
    // its status and body: a 503 gives "network error: ..." with 503 attached.
    if (!statusValue.isValid() || statusValue.toInt() >= 500) {
        QString transport = reply->errorString();
        if (transport.isEmpty())
            transport = QStringLiteral("no reply");
        const QString message = QStringLiteral("network error: ") + cutText(transport);
        if (!statusValue.isValid())
            throw SpeechToTextException(message);
        throw SpeechToTextException(message, statusValue.toInt(), bodyText(data));
    }
    const int status = statusValue.toInt();
    // Catches what is left below 500, such as 302 or 404, and also successes other than 200, such
    // as 204.
    if (status != 200)
        throw SpeechToTextException(QStringLiteral("HTTP %1").arg(status), status, bodyText(data));
    co_return recognisedText(data);
}

// Endpoint and token are taken from the settings when the instance is built. Missing values do not
// fail here but at the first transcribe().
const Provider<SpeechToTextService> speechToTextProvider{
    QStringLiteral("speechToText"), [](WindowContainer& c) {
        const ServiceSettings settings =
            ServiceSettings::load(c.read(appPathsProvider).settingsFile());
        return std::make_unique<SpeechToTextService>(c.read(schedulerProvider),
                                                     QUrl(settings.speechToTextEndpoint),
                                                     settings.speechToTextToken);
    }};

} // namespace tessaro
