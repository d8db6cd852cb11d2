/*
 * Finds the client's country by asking up to three configured services in turn, and remembers the
 * outcome even when it is none. countryCode() answers from memory, joins the lookup in flight or
 * starts one. lookup() runs ask() position by position until a code comes back, stores the result
 * and then wakes the waiters through the shared Pending. A service that fails, has no address or
 * sends something else counts as no code; a caller gets OwnerGone if the service object is
 * destroyed while it waits.
 */
#include "core/net/http_geo_ip_service.h"

#include "core/config/service_settings.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/util/app_paths.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <coroutine>
#include <vector>

namespace tessaro {
namespace {

constexpr QStringView kGeoIpTag = u"[地域]";

// Expects text already trimmed and upper-cased, as ask() does: " us" arrives here as "US" and
// passes, "USA" fails on length. Only the form is checked, so an unassigned pair such as "ZZ"
// passes too.
bool isCountryCode(const QString& text)
{
    if (text.size() != 2)
        return false;
    for (const QChar c : text)
        if (c < u'A' || c > u'Z')
            return false;
    return true;
}

// Any JSON text, scalars included; throws on malformed or empty input.
QJsonValue decodeJson(const QByteArray& body)
{
    QJsonParseError error{};
    // Wrapping the body in brackets lets a bare scalar parse, since a document must be an array or
    // object at the top.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError)
        throw HttpFetchError(QStringLiteral("JSON 格式错误：") + error.errorString());
    const QJsonArray wrapper = document.array();
    // The brackets would also accept a list: "1,2" becomes [1,2] with two items, and an empty body
    // becomes [] with none.
    if (wrapper.size() != 1)
        throw HttpFetchError(QStringLiteral("JSON 格式错误：不是一个值"));
    return wrapper.first();
}

} // namespace

// The one lookup in flight and everyone waiting for it.
struct HttpGeoIpService::Pending {
    bool done = false;
    bool abandoned = false;
    std::optional<QString> code;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        // Set before anyone is resumed, so that a coroutine that awaits this object from here on
        // does not suspend and miss its wake-up.
        done = true;
        // The list is taken out first because a resumed coroutine runs right inside the loop and
        // must not change what is being iterated.
        const auto waiting = std::exchange(waiters, {});
        for (const auto waiter : waiting)
            waiter.resume();
    }
};

// A small handle, as QCoro may copy it.
struct HttpGeoIpService::PendingAwaiter {
    std::shared_ptr<HttpGeoIpService::Pending> pending;

    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> waiter) { pending->waiters.push_back(waiter); }
    std::optional<QString> await_resume() const
    {
        if (pending->abandoned)
            throw OwnerGone{};
        return pending->code;
    }
};

HttpGeoIpService::HttpGeoIpService(QStringList urls, Scheduler& scheduler, QObject* parent)
    : QObject(parent), urls_(std::move(urls)),
      http_(scheduler, {connectTimeoutMs, receiveTimeoutMs, maxBodyBytes})
{}

HttpGeoIpService::~HttpGeoIpService()
{
    // Waiters are resumed here, while the members still exist, and await_resume() turns the
    // abandoned mark into OwnerGone. Without this they would stay suspended for good.
    if (pending_ && !pending_->done) {
        pending_->abandoned = true;
        pending_->finish();
    }
}

QString HttpGeoIpService::fieldOf(int index)
{
    return index == 0 ? QStringLiteral("country") : QStringLiteral("country_code");
}

QCoro::Task<std::optional<QString>> HttpGeoIpService::countryCode()
{
    // A copy: QCoro moves out of a non-const lvalue handed to co_return, which
    // would leave the next caller an empty answer.
    if (resolved_)
        co_return std::optional<QString>(code_);
    // Held here: a lookup with nothing to ask ends before spawn returns and
    // clears pending_.
    std::shared_ptr<Pending> pending = pending_;
    // Only the first caller starts a lookup; later ones find pending_ set and add themselves to
    // its waiters.
    if (!pending) {
        pending = pending_ = std::make_shared<Pending>();
        spawn(lookup(pending), kGeoIpTag.toString());
    }
    PendingAwaiter awaiter{std::move(pending)};
    co_return co_await awaiter;
}

QCoro::Task<> HttpGeoIpService::lookup(std::shared_ptr<Pending> pending)
{
    OwnerGuard guard(this);
    std::optional<QString> code;
    // Stops at the first code, so a later service is asked only when the earlier ones gave none.
    // Addresses after the third are not used.
    for (int index = 0; index < 3 && !code; ++index) {
        auto asking = ask(index);
        code = co_await std::move(asking);
        // The service may have been destroyed during the await; no member may be touched then, and
        // the destructor has already woken the waiters.
        if (!guard.alive())
            co_return;
    }
    // The members are settled before finish(), because a resumed waiter may call countryCode()
    // again or destroy this object. Nothing after finish() uses a member.
    resolved_ = true;
    code_ = code;
    pending_.reset();
    if (!code)
        logEvent(kGeoIpTag, QStringLiteral("三个归属地服务都没答出来（按「不在美国」处理）"));
    pending->code = code;
    pending->finish();
}

QCoro::Task<std::optional<QString>> HttpGeoIpService::ask(int index)
{
    const QString address = index < urls_.size() ? urls_.at(index).trimmed() : QString();
    if (address.isEmpty()) {
        logEvent(kGeoIpTag, QStringLiteral("第 %1 个归属地服务没有配置地址，跳过").arg(index + 1));
        co_return std::nullopt;
    }
    const QString field = fieldOf(index);
    try {
        auto getting = http_.get(QUrl(address));
        const QByteArray body = co_await std::move(getting);
        const QJsonValue decoded = decodeJson(body);
        if (!decoded.isObject()) {
            logEvent(kGeoIpTag, address + QStringLiteral(" 返回的不是对象：") + QString::fromUtf8(body));
            co_return std::nullopt;
        }
        const QString value = asText(decoded.toObject().value(field));
        const QString code = value.trimmed().toUpper();
        if (isCountryCode(code))
            co_return code;
        logEvent(kGeoIpTag, address + QStringLiteral(" 没给出国家代码（") + field +
                           QStringLiteral(" = \"") + value + QStringLiteral("\"）"));
        // An unusable value ends this attempt only; lookup() goes on to the next position.
        co_return std::nullopt;
    } catch (const OwnerGone&) {
        // Must come before the general handler, so that the end of the client is not logged as a
        // failed query and followed by another request.
        throw;
    } catch (const std::exception& e) {
        logEvent(kGeoIpTag, address + QStringLiteral(" 查询失败：") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

// The settings are read when the instance is built, so addresses changed later do not reach an
// existing one.
const Provider<GeoIpService> geoIpProvider{
    QStringLiteral("geoIp"), [](WindowContainer& c) {
        const ServiceSettings settings =
            ServiceSettings::load(c.read(appPathsProvider).settingsFile());
        return std::make_unique<HttpGeoIpService>(settings.countryLookupUrls,
                                                  c.read(schedulerProvider));
    }};

} // namespace tessaro
