/*
 * Turns a captured exception into text by rethrowing it and letting the matching handler choose
 * the wording. The two public functions differ only for an SfuFailure; other exceptions go through
 * plainText.
 */
#include "domain/group_call/sfu_room_text.h"

#include "core/store/state_error.h"
#include "data/api/sfu_failure.h"

namespace tessaro {

namespace {

QString plainText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StateError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

} // namespace

QString sfuErrorMessage(std::exception_ptr error)
{
    // Null means no failure and gives an empty string; std::rethrow_exception must not be called
    // with a null pointer.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const SfuFailure& failure) {
        return failure.message();
    } catch (...) {
        return plainText(error);
    }
}

QString sfuErrorText(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const SfuFailure& failure) {
        return failure.toString();
    } catch (...) {
        return plainText(error);
    }
}

} // namespace tessaro
