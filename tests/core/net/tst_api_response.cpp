/*
 * Pins down how a server's reply envelope is decoded and how its business code becomes a typed
 * failure. JSON literals go through json() and objectOf() into ApiResponse::fromJson, whose
 * fields, text form and dataAsMap() are compared, while asStringKeyedMap() is tested on its own
 * with other kinds of value. Further on, codes are given both to mapBusinessCode() and to
 * ApiResponse::toException(), which must agree on whether there is a failure. The exceptions are
 * then checked for their texts, needsLogin(), raise() and clone(). Slots ending in _data fill the
 * table that the slot of the same name is run with, once per row.
 */
#include "core/net/api_exception.h"
#include "core/net/api_response.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tessaro;

namespace {

// JSON written with single quotes, so the tables stay readable.
QByteArray json(const char* text)
{
    // Every single quote is replaced, so a literal cannot hold an apostrophe inside a text:
    // {'code':0} becomes {"code":0}.
    return QByteArray(text).replace('\'', '"');
}

QJsonObject objectOf(const char* text)
{
    // A syntax error gives a null document and object() then an empty object, so a typo in a
    // literal shows up as missing fields, not as a parse error.
    return QJsonDocument::fromJson(json(text)).object();
}

} // namespace

class TestApiResponse : public QObject {
    Q_OBJECT

private slots:
    void readsTheEnvelopeLeniently_data()
    {
        // Rows must stream their values in this column order and with exactly these types, hence
        // the qint64(...) around plain numbers: a bare 0 would be an int and Qt Test would stop on
        // the mismatch.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("msg"); // "<null>" = absent
        // Left empty where toString() is not to be compared.
        QTest::addColumn<QString>("text");

        const QString null = QStringLiteral("<null>");
        QTest::newRow("plain") << json("{'code':0,'msg':'ok','data':1,'count':3}") << qint64(0)
                               << qint64(3) << QStringLiteral("ok")
                               << QStringLiteral("ApiResponse(code: 0, msg: ok)");
        // Numbers may arrive as text, and blanks around them are ignored: ' 0 ' reads as 0 and '7'
        // as 7.
        QTest::newRow("numbers as text, padded")
            << json("{'code':' 0 ','count':'7'}") << qint64(0) << qint64(7) << null
            << QStringLiteral("ApiResponse(code: 0, msg: null)");
        // An empty msg is still a present one, so the row expects QString() and not the "<null>"
        // marker.
        QTest::newRow("negative text")
            << json("{'code':'-1','msg':''}") << qint64(-1) << qint64(0) << QString() << QString();
        // The fraction is dropped, not rounded: 403.9 gives 403 and 12.5 gives 12, where rounding
        // would give 404 and 13.
        QTest::newRow("floats are truncated") << json("{'code':403.9,'count':12.5}") << qint64(403)
                                              << qint64(12) << null << QString();
        // A fraction is accepted as a JSON number but not as text. An unusable code falls back to
        // -999 and an unusable count to 0, so a bad code can't pass for the success code 0.
        QTest::newRow("fractional text is unusable")
            << json("{'code':'1.5','count':'2.5'}") << qint64(-999) << qint64(0) << null
            << QString();
        // Booleans must not be converted to numbers: false read as 0 would turn a malformed code
        // into a success.
        QTest::newRow("flags are unusable") << json("{'code':true,'count':false}") << qint64(-999)
                                            << qint64(0) << null << QString();
        QTest::newRow("objects and lists are unusable")
            << json("{'code':{},'count':[1]}") << qint64(-999) << qint64(0) << null << QString();
        QTest::newRow("words are unusable") << json("{'code':'ok','count':'many'}") << qint64(-999)
                                            << qint64(0) << null << QString();
        QTest::newRow("missing everything") << QByteArray("{}") << qint64(-999) << qint64(0) << null
                                            << QStringLiteral("ApiResponse(code: -999, msg: null)");
        QTest::newRow("null msg") << json("{'code':5,'msg':null}") << qint64(5) << qint64(0) << null
                                  << QString();
        // A msg that is a number is kept as its text, so 404 arrives as "404".
        QTest::newRow("msg as a number") << json("{'code':5,'msg':404}") << qint64(5) << qint64(0)
                                         << QStringLiteral("404") << QString();
        // Twenty digits exceed the largest qint64, 9223372036854775807, and the result must be the
        // fallback and not a wrapped or clamped number.
        QTest::newRow("beyond 64 bits is unusable")
            << json("{'code':'99999999999999999999'}") << qint64(-999) << qint64(0) << null
            << QString();
    }
    void readsTheEnvelopeLeniently()
    {
        // This local hides the json() helper for the rest of the slot.
        QFETCH(QByteArray, json);
        QFETCH(qint64, code);
        QFETCH(qint64, count);
        QFETCH(QString, msg);
        QFETCH(QString, text);

        const ApiResponse response = ApiResponse::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(response.code, code);
        QCOMPARE(response.count, count);
        // A QString column has no absent state, so the marker stands in for it. In the other
        // branch value_or() makes a msg that is unexpectedly absent fail the comparison as
        // "<null>" without reading an empty optional.
        if (msg == u"<null>")
            QVERIFY(!response.msg.has_value());
        else
            QCOMPARE(response.msg.value_or(QStringLiteral("<null>")), msg);
        if (!text.isEmpty())
            QCOMPARE(response.toString(), text);
    }

    void dataIsKeptAsDecoded()
    {
        // A list stays available in data with its nested object intact, while dataAsMap() answers
        // with an empty object and raises no error.
        const auto list = ApiResponse::fromJson(objectOf("{'code':0,'data':[1,{'a':2}]}"));
        QCOMPARE(list.data, QJsonValue(QJsonArray{1, QJsonObject{{"a", 2}}}));
        QCOMPARE(list.dataAsMap(), QJsonObject());

        const auto map = ApiResponse::fromJson(objectOf("{'code':0,'data':{'a':'b'}}"));
        // The inner parentheses keep the comma between the braces from being taken as a separator
        // of macro arguments.
        QCOMPARE(map.dataAsMap(), (QJsonObject{{"a", "b"}}));

        // A text holding an object is not a map here (only postMap decodes it).
        const auto text =
            ApiResponse::fromJson({{"code", 0}, {"data", QStringLiteral("{\"a\":1}")}});
        QCOMPARE(text.dataAsMap(), QJsonObject());

        // QJsonValue tells Null from Undefined, and isNull() is false for the latter, so a missing
        // data key has to end up as a real Null.
        const auto none = ApiResponse::fromJson(objectOf("{'code':0}"));
        QVERIFY(none.data.isNull());
    }

    void stringKeyedMapOfAnyValue_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QJsonObject>("expected");

        const QJsonObject ab{{"a", 1}};
        QTest::newRow("object") << QJsonValue(ab) << ab;
        // Text is decoded too, and whitespace around the object does no harm; both this row and
        // the one above must give the same map.
        QTest::newRow("text holding an object")
            << QJsonValue(QStringLiteral("  {\"a\":1}\n")) << ab;
        QTest::newRow("empty text") << QJsonValue(QString()) << QJsonObject();
        QTest::newRow("blank text") << QJsonValue(QStringLiteral(" \t")) << QJsonObject();
        QTest::newRow("HTML") << QJsonValue(QStringLiteral("<html><body>502</body></html>"))
                              << QJsonObject();
        // A list is not unwrapped, even when its single element is an object.
        QTest::newRow("text holding a list")
            << QJsonValue(QStringLiteral("[{\"a\":1}]")) << QJsonObject();
        QTest::newRow("broken JSON") << QJsonValue(QStringLiteral("{\"code\":")) << QJsonObject();
        QTest::newRow("number") << QJsonValue(5) << QJsonObject();
        QTest::newRow("list") << QJsonValue(QJsonArray{ab}) << QJsonObject();
        QTest::newRow("null") << QJsonValue() << QJsonObject();
    }
    void stringKeyedMapOfAnyValue()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QJsonObject, expected);
        QCOMPARE(asStringKeyedMap(value), expected);
    }

    void businessCodesMapToFailures_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("msg");  // "<null>" = absent
        QTest::addColumn<QString>("kind"); // "" = no failure
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("needsLogin");
        QTest::addColumn<QString>("text");

        const QString null = QStringLiteral("<null>");
        // Code 0 gives no failure whatever msg says, so the remaining columns are placeholders
        // that are not reached.
        QTest::newRow("0 is success") << qint64(0) << QStringLiteral("ignored") << QString()
                                      << QString() << false << QString();
        QTest::newRow("-1 without msg")
            << qint64(-1) << null << QStringLiteral("SessionExpiredException")
            << QStringLiteral("登录状态已失效，请重新登录") << true
            << QStringLiteral("SessionExpiredException(登录状态已失效，请重新登录)");
        // An empty msg is treated like an absent one, so the default text is used in both cases.
        QTest::newRow("-1 with an empty msg")
            << qint64(-1) << QString() << QStringLiteral("SessionExpiredException")
            << QStringLiteral("登录状态已失效，请重新登录") << true << QString();
        QTest::newRow("-1 with the server's msg")
            << qint64(-1) << QStringLiteral("账号已在别处登录")
            << QStringLiteral("SessionExpiredException") << QStringLiteral("账号已在别处登录")
            << true << QString();
        QTest::newRow("403 with msg")
            << qint64(403) << QStringLiteral("没有权限") << QStringLiteral("BusinessException")
            << QStringLiteral("没有权限") << false
            << QStringLiteral("BusinessException(403, 没有权限)");
        // With no msg to show, the message is built from the code: 403 gives 请求失败（403）.
        QTest::newRow("403 without msg")
            << qint64(403) << QString() << QStringLiteral("BusinessException")
            << QStringLiteral("请求失败（403）") << false
            << QStringLiteral("BusinessException(403, 请求失败（403）)");
        // -999 is what fromJson stores when a reply has no usable code, so such a reply ends as a
        // failure and not as a success.
        QTest::newRow("no usable code")
            << qint64(-999) << null << QStringLiteral("BusinessException")
            << QStringLiteral("请求失败（-999）") << false << QString();
        // Only a truly empty msg is replaced. A single space is passed on untrimmed.
        QTest::newRow("blank msg is kept")
            << qint64(7) << QStringLiteral(" ") << QStringLiteral("BusinessException")
            << QStringLiteral(" ") << false << QString();
        QTest::newRow("401 as a code is a refusal, not a lost session")
            << qint64(401) << null << QStringLiteral("BusinessException")
            << QStringLiteral("请求失败（401）") << false << QString();
    }
    void businessCodesMapToFailures()
    {
        QFETCH(qint64, code);
        QFETCH(QString, msg);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(bool, needsLogin);
        QFETCH(QString, text);

        const std::optional<QString> given =
            msg == u"<null>" ? std::nullopt : std::optional<QString>(msg);
        const auto failure = mapBusinessCode(code, given);
        QCOMPARE(failure ? failure->kindName() : QString(), kind);
        ApiResponse response;
        response.code = code;
        response.msg = given;
        // Only the presence of a failure is compared here; its contents are checked on the result
        // of mapBusinessCode().
        QCOMPARE(response.toException() != nullptr, failure != nullptr);
        // A failure that is missing by mistake has already been caught by the comparison of kinds,
        // so only success rows leave here.
        if (!failure)
            return;
        QCOMPARE(failure->message(), message);
        QCOMPARE(failure->needsLogin(), needsLogin);
        if (!text.isEmpty()) {
            QCOMPARE(failure->toString(), text);
            // what() returns bytes, which must be the UTF-8 form of toString() for the Chinese
            // texts to survive.
            QCOMPARE(QString::fromUtf8(failure->what()), text);
        }
        if (const auto* business = dynamic_cast<const BusinessException*>(failure.get()))
            QCOMPARE(business->code(), code);

        // Raised with its own kind, so callers can catch it by kind.
        try {
            // The call goes through a base pointer, so the override has to throw its own type. An
            // exception of another type would match neither handler and escape the slot.
            failure->raise();
        } catch (const SessionExpiredException& e) {
            QCOMPARE(kind, e.kindName());
        } catch (const BusinessException& e) {
            QCOMPARE(kind, e.kindName());
        }
    }

    void fixedKindsCarryTheirTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("needsLogin");
        QTest::addColumn<QString>("expected");

        // The actual values are computed while the table is filled, so the test slot only compares
        // them with the expected column.
        QTest::newRow("unauthorized")
            << UnauthorizedException().toString() << UnauthorizedException().needsLogin()
            << QStringLiteral("UnauthorizedException(登录状态已过期，请重新登录)");
        QTest::newRow("server") << ServerException().toString() << ServerException().needsLogin()
                                << QStringLiteral("ServerException(服务器繁忙，请稍后再试)");
        const NetworkUnavailableException timeout(NetworkUnavailableException::Cause::timeout);
        QTest::newRow("time-out") << timeout.toString() << timeout.needsLogin()
                                  << QStringLiteral(
                                         "NetworkUnavailableException(请求超时，请检查网络后重试)");
        const NetworkUnavailableException offline(NetworkUnavailableException::Cause::connection);
        QTest::newRow("connection")
            << offline.toString() << offline.needsLogin()
            << QStringLiteral("NetworkUnavailableException(当前网络不可用，请检查网络设置)");
        QTest::newRow("unknown") << UnknownApiException().toString()
                                 << UnknownApiException().needsLogin()
                                 << QStringLiteral("UnknownApiException(请求失败，请稍后再试)");
        // The status is put into the text as it is, even 0, which is no real HTTP status.
        QTest::newRow("rejected status")
            << UnknownApiException::rejectedStatus(0).toString() << false
            << QStringLiteral("UnknownApiException(请求失败（HTTP 0）)");
        QTest::newRow("own text") << UnknownApiException(QStringLiteral("别的")).toString() << false
                                  << QStringLiteral("UnknownApiException(别的)");
    }
    void fixedKindsCarryTheirTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, needsLogin);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
        // The expected flag is derived from the expected text: of these kinds only
        // UnauthorizedException asks for a new login.
        QCOMPARE(needsLogin, expected.startsWith(u"Unauthorized"));
    }

    void cloneKeepsKindFieldsAndGeneration()
    {
        BusinessException original(42, QStringLiteral("满了"));
        // The generation is set after construction, so a clone rebuilt from code and message alone
        // would lose it.
        original.setSessionGeneration(3);
        const auto copy = original.clone();
        // The copy is held by a base pointer. The cast succeeds only if clone() kept the dynamic
        // type.
        const auto* business = dynamic_cast<const BusinessException*>(copy.get());
        QVERIFY(business);
        QCOMPARE(business->code(), qint64(42));
        QCOMPARE(business->message(), QStringLiteral("满了"));
        QCOMPARE(business->sessionGeneration(), std::optional<quint64>(3));
        QVERIFY(!UnauthorizedException().sessionGeneration().has_value());
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include has to
// follow because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestApiResponse)
#include "tst_api_response.moc"
