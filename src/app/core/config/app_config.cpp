/*
 * Decides which server the program talks to and derives its addresses from that. fromEnvironment()
 * passes the variable's value to resolve(), which uses a loopback origin accepted by
 * loopbackOverride() and otherwise the compiled-in host. The URL methods only join scheme or
 * wsScheme, host and a fixed path, so host itself must carry any port and the brackets of an IPv6
 * address.
 */
#include "core/config/app_config.h"

#include "build_settings.h"
#include "core/util/log.h"

#include <QHostAddress>
#include <QUrl>

#include <optional>

namespace tessaro {
namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Accepts only "http(s)://<loopback host>[:port][/]", nothing more.
std::optional<AppConfig> loopbackOverride(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return std::nullopt;
    // Only scheme, host and port are copied below, so text with further parts is refused instead
    // of losing them unnoticed.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (!url.path().isEmpty() && url.path() != u"/")
        return std::nullopt;
    if (!isLoopbackHost(url.host()))
        return std::nullopt;
    AppConfig config;
    config.scheme = url.scheme();
    config.host = url.host(QUrl::FullyEncoded);
    if (config.host.contains(u':'))
        config.host = u'[' + config.host + u']';
    // port() is -1 when the text names no port, and the host then stays bare.
    if (url.port() != -1)
        config.host += u':' + QString::number(url.port());
    config.wsScheme = config.scheme == u"http" ? QStringLiteral("ws") : QStringLiteral("wss");
    return config;
}

} // namespace

QString appEnvName(AppEnv env)
{
    switch (env) {
    case AppEnv::prod:
        return QStringLiteral("prod");
    }
    return {};
}

QString appEnvText(AppEnv env)
{
    return QStringLiteral("AppEnv.") + appEnvName(env);
}

AppConfig AppConfig::build()
{
    AppConfig config;
    config.host = QString::fromUtf8(build::kApiHost);
    return config;
}

AppConfig AppConfig::resolve(const QByteArray& serverOverride)
{
    // An unset variable also arrives as an empty value, so the usual case takes the build's host
    // without a log line.
    if (serverOverride.isEmpty())
        return build();
    const QString text = QString::fromUtf8(serverOverride).trimmed();
    if (auto local = loopbackOverride(text))
        return *local;
    logEvent(logtag::config,
             QStringLiteral("忽略 TESSARO_SERVER（只接受本机回环地址的 http 或 https）：") + text);
    return build();
}

AppConfig AppConfig::fromEnvironment()
{
    return resolve(qgetenv("TESSARO_SERVER"));
}

QString AppConfig::apiBase() const
{
    return scheme + QStringLiteral("://") + host;
}

QString AppConfig::wssUrl() const
{
    return wsScheme + QStringLiteral("://") + host + QStringLiteral("/wss");
}

QString AppConfig::newMessageSoundUrl() const
{
    return apiBase() + QStringLiteral("/static/voice/notify.mp3");
}

QString AppConfig::hangUpToneUrl() const
{
    return apiBase() + QStringLiteral("/static/voice/guaduan.mp3");
}

const Provider<AppConfig> appConfigProvider{
    QStringLiteral("appConfig"),
    [](WindowContainer&) { return std::make_unique<AppConfig>(AppConfig::fromEnvironment()); }};

QString AppConfig::toString() const
{
    return QStringLiteral("AppConfig(") + appEnvName(env) + QStringLiteral(", ") + apiBase() +
           u')';
}

} // namespace tessaro
