#include "build_settings.h"
#include "domain/chat/message_payloads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tessaro;

namespace {

// A JSON value from its text; text that is not JSON stays a string, so the
// server can be made to send anything at all.
QJsonValue jsonValueOf(const QByteArray& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]");
    return doc.isArray() && doc.array().size() == 1 ? doc.array().at(0)
                                                    : QJsonValue(QString::fromUtf8(text));
}

Message serverMessage(const QString& type, const QString& content, const QByteArray& ext)
{
    QJsonObject map{{"type", type}, {"content", content}, {"sendTime", 1700000000}};
    if (!ext.isNull())
        map.insert(QStringLiteral("extends"), jsonValueOf(ext));
    return Message::fromServerJson(map, QStringLiteral("u2"));
}

QJsonObject fieldsOf(const QString& kind, const Message& m)
{
    if (kind == u"image") {
        const ImagePayload p = imagePayloadOf(m);
        return {{"url", p.url}, {"fixMode", p.fixMode}, {"width", p.width}, {"height", p.height}};
    }
    if (kind == u"video") {
        const VideoPayload p = videoPayloadOf(m);
        return {{"url", p.url},
                {"poster", p.poster},
                {"duration", p.duration},
                {"width", p.width},
                {"height", p.height}};
    }
    if (kind == u"voice") {
        const VoicePayload p = voicePayloadOf(m);
        return {{"url", p.url}, {"duration", p.duration}};
    }
    if (kind == u"location") {
        const LocationPayload p = locationPayloadOf(m);
        return {{"name", p.name},
                {"address", p.address},
                {"latitude", p.latitude},
                {"longitude", p.longitude}};
    }
    if (kind == u"contact") {
        const ContactPayload p = contactPayloadOf(m);
        return {{"userId", p.userId}, {"name", p.name}, {"avatar", p.avatar}};
    }
    if (kind == u"webrtc") {
        const CallPayload p = callPayloadOf(m);
        return {{"record", p.record},     {"callType", p.callType},
                {"video", p.isVideo()},   {"groupCall", p.groupCall},
                {"callTime", p.callTime}, {"participants", p.participants}};
    }
    qFatal("unknown kind in the table");
}

QByteArray normalised(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact);
}

// Content addresses are kept outside the JSON fixtures.
const QString picture = QStringLiteral("https://cdn.example/p.png");

} // namespace

class TestMessagePayloads : public QObject {
    Q_OBJECT

private slots:
    void payloads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QByteArray>("ext");
        QTest::addColumn<QByteArray>("fields");

        const QByteArray noImage = R"({"url":"P","fixMode":0,"width":0,"height":0})";
        QTest::newRow("image") << "image" << picture
                               << QByteArray(R"({"fixMode":2,"width":640,"height":480.5})")
                               << QByteArray(
                                      R"({"url":"P","fixMode":2,"width":640,"height":480.5})");
        QTest::newRow("image, numbers as texts")
            << "image" << picture
            << QByteArray(R"({"fixMode":" 2 ","width":"640","height":"480.5 "})")
            << QByteArray(R"({"url":"P","fixMode":2,"width":640,"height":480.5})");
        QTest::newRow("image, fraction mode and a size map")
            << "image" << picture << QByteArray(R"({"fixMode":1.9,"width":{"w":1},"height":[2]})")
            << QByteArray(R"({"url":"P","fixMode":1,"width":0,"height":0})");
        QTest::newRow("image, words")
            << "image" << picture << QByteArray(R"({"fixMode":"wide","width":"big"})") << noImage;
        QTest::newRow("image, ext missing") << "image" << picture << QByteArray() << noImage;
        QTest::newRow("image, ext a list")
            << "image" << picture << QByteArray(R"([{"width":9}])") << noImage;
        QTest::newRow("image, ext not JSON")
            << "image" << picture << QByteArray(R"({"width":640,)") << noImage;

        QTest::newRow("video")
            << "video" << picture
            << QByteArray(R"({"poster":"poster.jpg","duration":"15","width":1280,"height":"720"})")
            << QByteArray(
                   R"({"url":"P","poster":"poster.jpg","duration":15,"width":1280,"height":720})");
        QTest::newRow("video, poster as a number, duration a fraction")
            << "video" << picture << QByteArray(R"({"poster":7,"duration":9.8})")
            << QByteArray(R"({"url":"P","poster":"7","duration":9,"width":0,"height":0})");

        QTest::newRow("voice") << "voice" << picture << QByteArray(R"({"duration":12})")
                               << QByteArray(R"({"url":"P","duration":12})");
        QTest::newRow("voice, duration unreadable")
            << "voice" << picture << QByteArray(R"({"duration":"abc"})")
            << QByteArray(R"({"url":"P","duration":0})");
        QTest::newRow("voice, ext a text") << "voice" << picture << QByteArray(R"("duration=3")")
                                           << QByteArray(R"({"url":"P","duration":0})");

        QTest::newRow("location")
            << "location"
            << "Central Park"
            << QByteArray(R"({"address":"5th Ave","latitude":"40.7812","longitude":-73.9665})")
            << QByteArray(
                   R"({"name":"Central Park","address":"5th Ave","latitude":40.7812,"longitude":-73.9665})");
        QTest::newRow("location, coordinates unreadable")
            << "location"
            << "Somewhere" << QByteArray(R"({"latitude":"north","longitude":null})")
            << QByteArray(R"({"name":"Somewhere","address":"","latitude":0,"longitude":0})");

        QTest::newRow("contact, display name")
            << "contact"
            << "[Card] Ann"
            << QByteArray(
                   R"({"id":"u9","displayName":"Ann","realname":"Ann Lee","avatar":"a.png"})")
            << QByteArray(R"({"userId":"u9","name":"Ann","avatar":"a.png"})");
        QTest::newRow("contact, null display name shows the realname")
            << "contact"
            << "" << QByteArray(R"({"id":42,"displayName":null,"realname":"Ann Lee"})")
            << QByteArray(R"({"userId":"42","name":"Ann Lee","avatar":""})");
        QTest::newRow("contact, no display name shows the realname")
            << "contact"
            << "" << QByteArray(R"({"id":"42","realname":"Ann Lee"})")
            << QByteArray(R"({"userId":"42","name":"Ann Lee","avatar":""})");
        QTest::newRow("contact, empty display name counts as given")
            << "contact"
            << "" << QByteArray(R"({"id":"42","displayName":"","realname":"Ann"})")
            << QByteArray(R"({"userId":"42","name":"","avatar":""})");
        QTest::newRow("contact, no id") << "contact"
                                        << "" << QByteArray(R"({"displayName":"Ann"})")
                                        << QByteArray(R"({"userId":"","name":"Ann","avatar":""})");
        QTest::newRow("contact, ext a list")
            << "contact"
            << "" << QByteArray(R"([{"id":"u9"}])")
            << QByteArray(R"({"userId":"","name":"","avatar":""})");

        QTest::newRow("video call")
            << "webrtc"
            << "01:02" << QByteArray(R"({"type":1,"group_call":0,"callTime":62,"participants":2})")
            << QByteArray(
                   R"({"record":"01:02","callType":1,"video":true,"groupCall":false,"callTime":62,"participants":2})");
        QTest::newRow("group voice call, values as texts")
            << "webrtc"
            << "ended"
            << QByteArray(R"({"type":"2","group_call":"1","callTime":"30","participants":"5"})")
            << QByteArray(
                   R"({"record":"ended","callType":2,"video":false,"groupCall":true,"callTime":30,"participants":5})");
        QTest::newRow("call, group flag true and type as text 1")
            << "webrtc"
            << "" << QByteArray(R"({"type":"1","group_call":true})")
            << QByteArray(
                   R"({"record":"","callType":1,"video":true,"groupCall":true,"callTime":0,"participants":0})");
        QTest::newRow("call, group flag 2 is not a group call")
            << "webrtc"
            << "" << QByteArray(R"({"group_call":2,"type":[1]})")
            << QByteArray(
                   R"({"record":"","callType":0,"video":false,"groupCall":false,"callTime":0,"participants":0})");
    }

    void payloads()
    {
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QFETCH(QByteArray, ext);
        QFETCH(QByteArray, fields);
        // "P" in the table stands for the picture address.
        const QByteArray expected =
            normalised(fields.replace("\"url\":\"P\"", "\"url\":\"" + picture.toUtf8() + "\""));
        QCOMPARE(QJsonDocument(fieldsOf(kind, serverMessage(kind, content, ext)))
                     .toJson(QJsonDocument::Compact),
                 expected);
    }

    // extra is the local file data of an outgoing file, ext the server's.
    void files_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QByteArray>("ext");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("shownName");

        const QString plain = QStringLiteral("https://cdn.example/f/abc123");
        QTest::newRow("local name and size first")
            << plain << QByteArray(R"({"fileName":"Plan.DOCX","fileSize":1234})")
            << QByteArray(R"({"name":"server.pdf","size":99,"fileName":"other.txt"})")
            << "Plan.DOCX" << qint64(1234) << "docx"
            << "Plan.DOCX";
        QTest::newRow("server names differ between the two readings")
            << plain << QByteArray("{}")
            << QByteArray(R"({"name":"archive.tar.gz","size":"2048","fileName":"b.txt"})")
            << "archive.tar.gz" << qint64(2048) << "gz"
            << "b.txt";
        QTest::newRow("empty local name falls through")
            << plain << QByteArray(R"({"fileName":"","fileSize":0})")
            << QByteArray(R"({"name":"notes.md","size":2048})") << "notes.md" << qint64(2048)
            << "md"
            << "abc123";
        QTest::newRow("address with a query")
            << "https://cdn.example/f/report.PDF?sig=a/b.c" << QByteArray() << QByteArray()
            << "report.PDF" << qint64(0) << "pdf"
            << "report.PDF";
        QTest::newRow("address ending in a slash")
            << "https://cdn.example/files.v2/" << QByteArray() << QByteArray() << "" << qint64(0)
            << "v2/"
            << "";
        QTest::newRow("address without a slash")
            << "note.txt?x=1" << QByteArray() << QByteArray() << "note.txt" << qint64(0) << "txt"
            << "note.txt";
        QTest::newRow("no dot") << plain << QByteArray() << QByteArray() << "abc123" << qint64(0)
                                << ""
                                << "abc123";
        QTest::newRow("dot at the end") << plain << QByteArray(R"({"fileName":"draft."})")
                                        << QByteArray() << "draft." << qint64(0) << ""
                                        << "draft.";
        QTest::newRow("hidden file name") << plain << QByteArray(R"({"fileName":".bashrc"})")
                                          << QByteArray() << ".bashrc" << qint64(0) << "bashrc"
                                          << ".bashrc";
        QTest::newRow("empty address")
            << "" << QByteArray() << QByteArray() << "" << qint64(0) << ""
            << "";
        QTest::newRow("sizes unreadable or not positive")
            << plain << QByteArray(R"({"fileSize":"big"})") << QByteArray(R"({"size":-5})")
            << "abc123" << qint64(0) << ""
            << "abc123";
        QTest::newRow("negative local size, server size as text")
            << plain << QByteArray(R"({"fileSize":-1})") << QByteArray(R"({"size":" 77 "})")
            << "abc123" << qint64(77) << ""
            << "abc123";
        QTest::newRow("names as numbers") << plain << QByteArray(R"({"fileName":2024})")
                                          << QByteArray() << "2024" << qint64(0) << ""
                                          << "2024";
    }

    void files()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, extra);
        QFETCH(QByteArray, ext);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, extension);
        QFETCH(QString, shownName);

        Message m;
        m.type = QStringLiteral("file");
        m.content = address;
        m.extra = QJsonDocument::fromJson(extra).object();
        m.ext = QJsonDocument::fromJson(ext).object();

        const FilePayload file = filePayloadOf(m);
        QCOMPARE(file.url, address);
        QCOMPARE(file.name, name);
        QCOMPARE(file.size, size);
        QCOMPARE(file.extension, extension);
        QCOMPARE(messageFileNameOf(m), shownName);
    }

    void fileKinds_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("audio");

        for (const char* office : {"doc", "xls", "ppt", "pdf", "docx", "xlsx", "pptx", "PDF"})
            QTest::newRow(office) << office << true << false;
        for (const char* audio : {"mp3", "wav", "acc", "MP3"})
            QTest::newRow(audio) << audio << false << true;
        for (const char* other : {"aac", "m4a", "txt", "pdf ", "", "docm"})
            QTest::addRow("other: '%s'", other) << other << false << false;
    }

    void fileKinds()
    {
        QFETCH(QString, extension);
        QFETCH(bool, preview);
        QFETCH(bool, audio);
        QCOMPARE(supportsLocalPreview(extension), preview);
        QCOMPARE(isAudioFile(extension), audio);
    }

    void mapUrl_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("url");

        const QString origin = QStringLiteral("https://maps.example");
        const QString search = origin + QStringLiteral("/maps/search/?api=1&query=");
        QTest::newRow("whole numbers keep .0")
            << 31.2304 << 121.0 << origin << search + "31.2304,121.0";
        QTest::newRow("southern and western")
            << -33.8688 << -151.2093 << origin << search + "-33.8688,-151.2093";
        QTest::newRow("zero") << 0.0 << 0.0 << origin << search + "0.0,0.0";
        QTest::newRow("shortest round trip")
            << 0.1 + 0.2 << 1.0 / 3 << origin << search + "0.30000000000000004,0.3333333333333333";
        QTest::newRow("origin with a trailing slash")
            << 1.5 << 2.0 << origin + "/" << search + "1.5,2.0";
        QTest::newRow("built-in origin")
            << 1.5 << 2.0 << QString()
            << QString::fromUtf8(build::kMapsOrigin) + "/maps/search/?api=1&query=1.5,2.0";
    }

    void mapUrl()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(QString, origin);
        QFETCH(QString, url);
        QCOMPARE(mapUrlOf(QStringLiteral("Café & Bar #1"), latitude, longitude, origin), url);
        QCOMPARE(mapUrlOf(QString(), latitude, longitude, origin), url);
    }

    // A location message read from the server opens the link of its own
    // coordinates.
    void mapUrlOfALocationMessage()
    {
        const Message m = serverMessage(QStringLiteral("location"), QStringLiteral("Bund"),
                                        R"({"latitude":"31.2304","longitude":121})");
        const LocationPayload place = locationPayloadOf(m);
        QVERIFY(mapUrlOf(place.name, place.latitude, place.longitude,
                         QStringLiteral("https://maps.example"))
                    .endsWith(QStringLiteral("query=31.2304,121.0")));
    }
};

QTEST_GUILESS_MAIN(TestMessagePayloads)
#include "tst_message_payloads.moc"
