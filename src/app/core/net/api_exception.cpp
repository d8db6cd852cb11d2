/*
 * Builds the failures a request can end in, each with the text the user reads and the text what()
 * returns. A kind's constructor passes its message to the base, sets its own fields and then has
 * setWhat() store the result of toString() as UTF-8. Later calls of what() read only that stored
 * copy, so it must be filled last.
 */
#include "core/net/api_exception.h"

namespace tessaro {

// what_ stays empty here: toString() needs kindName(), which is pure virtual and can't reach the
// derived class while its base is still being built. So each kind calls setWhat() from its own
// constructor.
ApiException::ApiException(QString message) : message_(std::move(message)) {}

QString ApiException::toString() const
{
    return kindName() + u'(' + message_ + u')';
}

UnauthorizedException::UnauthorizedException() : ApiException(defaultMessage())
{
    setWhat();
}

// Only an empty text falls back to the default; blanks count as a message.
UnauthorizedException::UnauthorizedException(const QString& message)
    : ApiException(message.isEmpty() ? defaultMessage() : message)
{
    setWhat();
}

QString UnauthorizedException::defaultMessage()
{
    return QStringLiteral("登录状态已过期，请重新登录");
}

QString UnauthorizedException::kindName() const
{
    return QStringLiteral("UnauthorizedException");
}

std::unique_ptr<ApiException> UnauthorizedException::clone() const
{
    // The copy constructor takes what_ and the session generation along, so setWhat() needn't run
    // again.
    return std::make_unique<UnauthorizedException>(*this);
}

SessionExpiredException::SessionExpiredException(const QString& message)
    : ApiException(message.isEmpty() ? defaultMessage() : message)
{
    setWhat();
}

QString SessionExpiredException::defaultMessage()
{
    return QStringLiteral("登录状态已失效，请重新登录");
}

QString SessionExpiredException::kindName() const
{
    return QStringLiteral("SessionExpiredException");
}

std::unique_ptr<ApiException> SessionExpiredException::clone() const
{
    return std::make_unique<SessionExpiredException>(*this);
}

ServerException::ServerException() : ApiException(defaultMessage())
{
    setWhat();
}

QString ServerException::defaultMessage()
{
    return QStringLiteral("服务器繁忙，请稍后再试");
}

QString ServerException::kindName() const
{
    return QStringLiteral("ServerException");
}

std::unique_ptr<ApiException> ServerException::clone() const
{
    return std::make_unique<ServerException>(*this);
}

// Any cause other than timeout gets the connection text.
NetworkUnavailableException::NetworkUnavailableException(Cause cause)
    : ApiException(cause == Cause::timeout ? timeoutMessage() : connectionMessage()), cause_(cause)
{
    setWhat();
}

// An empty message stays empty here; no default replaces it.
NetworkUnavailableException::NetworkUnavailableException(Cause cause, const QString& message)
    : ApiException(message), cause_(cause)
{
    setWhat();
}

QString NetworkUnavailableException::timeoutMessage()
{
    return QStringLiteral("请求超时，请检查网络后重试");
}

QString NetworkUnavailableException::connectionMessage()
{
    return QStringLiteral("当前网络不可用，请检查网络设置");
}

QString NetworkUnavailableException::kindName() const
{
    return QStringLiteral("NetworkUnavailableException");
}

std::unique_ptr<ApiException> NetworkUnavailableException::clone() const
{
    return std::make_unique<NetworkUnavailableException>(*this);
}

// Code 42 with an empty message gives 请求失败（42） as the message and BusinessException(42, 请求失败（42）)
// as what().
BusinessException::BusinessException(qint64 code, const QString& message)
    : ApiException(message.isEmpty() ? defaultMessage(code) : message), code_(code)
{
    // toString() prints code_, so this must follow its initialisation.
    setWhat();
}

QString BusinessException::defaultMessage(qint64 code)
{
    return QStringLiteral("请求失败（%1）").arg(code);
}

QString BusinessException::kindName() const
{
    return QStringLiteral("BusinessException");
}

QString BusinessException::toString() const
{
    return kindName() + u'(' + QString::number(code_) + QStringLiteral(", ") + message() + u')';
}

std::unique_ptr<ApiException> BusinessException::clone() const
{
    return std::make_unique<BusinessException>(*this);
}

// Delegates, so the other constructor has already called setWhat().
UnknownApiException::UnknownApiException() : UnknownApiException(defaultMessage()) {}

UnknownApiException::UnknownApiException(const QString& message) : ApiException(message)
{
    setWhat();
}

UnknownApiException UnknownApiException::rejectedStatus(int status)
{
    return UnknownApiException(QStringLiteral("请求失败（HTTP %1）").arg(status));
}

QString UnknownApiException::defaultMessage()
{
    return QStringLiteral("请求失败，请稍后再试");
}

QString UnknownApiException::kindName() const
{
    return QStringLiteral("UnknownApiException");
}

std::unique_ptr<ApiException> UnknownApiException::clone() const
{
    return std::make_unique<UnknownApiException>(*this);
}

} // namespace tessaro
