/*
 * Checks how media messages are turned into what the chat shows: box sizes for pictures and
 * videos, the width of a voice bubble, file badges, preview choices, and the map that mediaViewOf
 * gives to each view. The size tests call one function per row with plain numbers. The views test
 * builds a Message from a short description, maps it with a fixed clock and a translator that
 * returns keys, and checks a single key of the result.
 */
#include "fake_scheduler.h"
#include "features/message_media/file_preview.h"
#include "features/message_media/media_boxes.h"
#include "features/message_media/message_media_view.h"

#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace tessaro;
using tessaro::test::FakeClock;

// Lets the enum travel in a test column. The macro specializes a Qt template, so it stands outside
// the namespaces.
Q_DECLARE_METATYPE(tessaro::MediaFit)

namespace {

// Returns the key itself and ignores the parameters, so expected texts below are keys.
const Translate keys = [](const QString& key, const TranslateParams&) { return key; };

// A message from a compact description: type, content, ext, extra, whether it
// is the user's own and its status.
struct Described {
    // Rows fill these fields by position, so their order must not change. The defaults describe a
    // peer's message that was sent, and a row names only what differs.
    QString type;
    QString content;
    QJsonObject ext = {};
    QJsonObject extra = {};
    bool mine = false;
    QString status = Message::statusSent;
};

// Whether the message is the user's own is given twice in these tests: here as the sender's id,
// and as a flag passed to mediaViewOf.
Message messageOf(const Described& d)
{
    Message m;
    m.type = d.type;
    m.content = d.content;
    m.ext = d.ext;
    m.extra = d.extra;
    m.status = d.status;
    m.fromUserId = d.mine ? QStringLiteral("me") : QStringLiteral("peer");
    return m;
}

} // namespace

// Placed after the struct is complete, so that whole descriptions can be stored in a column.
Q_DECLARE_METATYPE(Described)

class TestMediaViews : public QObject {
    Q_OBJECT

private slots:
    // The picture box table: shrunk to the layout less 260 px, never enlarged.
    void imageBoxes_data()
    {
        QTest::addColumn<qint64>("fixMode");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("layout");
        QTest::addColumn<double>("boxWidth");
        QTest::addColumn<double>("boxHeight");
        QTest::addColumn<MediaFit>("fit");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The layout leaves 1260 - 260 = 1000, which is exactly the picture's width, so nothing is
        // scaled.
        QTest::newRow("natural size fits") << 3LL << 1000.0 << 500.0 << 1260.0 << 1000.0 << 500.0 << MediaFit::Fill;
        // There is room for 760 - 260 = 500, half the width, so the height is halved to 250 as
        // well.
        QTest::newRow("natural size shrunk") << 3LL << 1000.0 << 500.0 << 760.0 << 500.0 << 250.0 << MediaFit::Fill;
        QTest::newRow("natural size never enlarged") << 3LL << 100.0 << 50.0 << 1260.0 << 100.0 << 50.0 << MediaFit::Fill;
        // With no usable size, fixMode 3 ends in the same box as the "no size" row: 120 wide, with
        // no height given.
        QTest::newRow("fixMode 3 without sizes falls through") << 3LL << 0.0 << 0.0 << 1260.0 << 120.0 << 0.0 << MediaFit::FitWidth;
        // Wide pictures are set to a width of 200, and the height follows: 300 * 200 / 400 = 150.
        QTest::newRow("wide picture") << 0LL << 400.0 << 300.0 << 1260.0 << 200.0 << 150.0 << MediaFit::Cover;
        // Tall pictures are set to a height of 240 instead: 300 * 240 / 600 = 120.
        QTest::newRow("tall picture") << 0LL << 300.0 << 600.0 << 1260.0 << 120.0 << 240.0 << MediaFit::Cover;
        // This row pins the tie: treated as wide, the square would be 200 on each side.
        QTest::newRow("square counts as tall") << 0LL << 500.0 << 500.0 << 1260.0 << 240.0 << 240.0 << MediaFit::Cover;
        // The usual box would be 200 by 150, but only 360 - 260 = 100 is left, so both sides are
        // halved.
        QTest::newRow("wide picture in a narrow layout") << 0LL << 400.0 << 300.0 << 360.0 << 100.0 << 75.0 << MediaFit::Cover;
        QTest::newRow("no size") << 0LL << 0.0 << 0.0 << 1260.0 << 120.0 << 0.0 << MediaFit::FitWidth;
        // Only the height is fixed and the width stays 0; fixMode 1 in the next row does the
        // reverse.
        QTest::newRow("fixMode 2") << 2LL << 400.0 << 300.0 << 1260.0 << 0.0 << 240.0 << MediaFit::FitHeight;
        QTest::newRow("fixMode 1") << 1LL << 400.0 << 300.0 << 1260.0 << 200.0 << 0.0 << MediaFit::FitWidth;
        // One bad side spoils the pair: the height of 300 is usable, yet the picture counts as
        // having no size.
        QTest::newRow("negative sizes") << 0LL << -400.0 << 300.0 << 1260.0 << 120.0 << 0.0 << MediaFit::FitWidth;
        // Without this check an infinite width would enter the ratio and give a box that cannot be
        // laid out.
        QTest::newRow("infinite size") << 3LL << inf << 300.0 << 1260.0 << 120.0 << 0.0 << MediaFit::FitWidth;
        // Comparisons with a NaN come out false, so a plain test for "zero or less" would let it
        // pass.
        QTest::newRow("not a number") << 0LL << nan << nan << 1260.0 << 120.0 << 0.0 << MediaFit::FitWidth;
        // The ratio survives the large factor: 1e12 by 5e11 shrinks to 1000 by 500.
        QTest::newRow("huge natural size") << 3LL << 1e12 << 5e11 << 1260.0 << 1000.0 << 500.0 << MediaFit::Fill;
        // Narrower than the reserve: one pixel of room, still a positive box.
        QTest::newRow("layout narrower than the reserve") << 3LL << 1000.0 << 500.0 << 200.0 << 1.0 << 0.5 << MediaFit::Fill;
    }
    void imageBoxes()
    {
        QFETCH(qint64, fixMode);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, layout);
        QFETCH(double, boxWidth);
        QFETCH(double, boxHeight);
        QFETCH(MediaFit, fit);
        ImagePayload image;
        image.fixMode = fixMode;
        image.width = width;
        image.height = height;
        const MediaBox box = imageBox(image, layout);
        // QCOMPARE allows doubles a tiny relative difference, so rounding in the scaling does not
        // fail a row.
        QCOMPARE(box.width, boxWidth);
        QCOMPARE(box.height, boxHeight);
        QCOMPARE(box.fit, fit);
    }

    void videoBoxes_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("layout");
        QTest::addColumn<double>("boxWidth");
        QTest::addColumn<double>("boxHeight");
        // A video without a size gets a fixed box of 200 by 120, so unlike a picture it has a
        // height before anything is loaded.
        QTest::newRow("no size") << 0.0 << 0.0 << 1260.0 << 200.0 << 120.0;
        // 1080 * 200 / 1920 = 112.5; the half pixel is kept, not rounded.
        QTest::newRow("wide") << 1920.0 << 1080.0 << 1260.0 << 200.0 << 112.5;
        // Here the height of 240 leads: 1080 * 240 / 1920 = 135.
        QTest::newRow("tall") << 1080.0 << 1920.0 << 1260.0 << 135.0 << 240.0;
        // The default box shrinks like any other: 100 of 200 is left, so 120 becomes 60.
        QTest::newRow("no size in a narrow layout") << 0.0 << 0.0 << 360.0 << 100.0 << 60.0;
        // One side alone gives no ratio, so this is the default box again.
        QTest::newRow("one side missing") << 1920.0 << 0.0 << 1260.0 << 200.0 << 120.0;
    }
    void videoBoxes()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, layout);
        QFETCH(double, boxWidth);
        QFETCH(double, boxHeight);
        VideoPayload video;
        video.width = width;
        video.height = height;
        const MediaBox box = videoBox(video, layout);
        QCOMPARE(box.width, boxWidth);
        QCOMPARE(box.height, boxHeight);
        QCOMPARE(box.fit, MediaFit::Cover);
    }

    void voiceWidths_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<double>("rpx");
        // The width starts at 180 and grows by 9 for each second, so 10 s give 180 + 90 = 270.
        QTest::newRow("0 s") << 0LL << 180.0;
        QTest::newRow("10 s") << 10LL << 270.0;
        // The last whole second below the limit: 180 + 31 * 9 = 459, while 32 s would already give
        // 468.
        QTest::newRow("31 s") << 31LL << 459.0;
        // 180 + 40 * 9 would be 540, so the limit of 460 holds.
        QTest::newRow("40 s") << 40LL << 460.0;
        // Read as 0 s; taken as it stands it would give 180 - 270, a negative width.
        QTest::newRow("negative") << -30LL << 180.0;
        // Nine times this number does not fit into a qint64, so the limit has to take hold without
        // such a product being formed in integers.
        QTest::newRow("enormous") << std::numeric_limits<qint64>::max() << 460.0;
    }
    void voiceWidths()
    {
        QFETCH(qint64, seconds);
        QFETCH(double, rpx);
        QCOMPARE(voiceWidth(seconds), rpx);
    }

    void fileBadges_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color");
        // Colours are written with the alpha first, so the leading ff means fully opaque.
        QTest::newRow("pdf") << "pdf" << "PDF" << "#ffe04f4f";
        QTest::newRow("upper case") << "PDF" << "PDF" << "#ffe04f4f";
        QTest::newRow("docx") << "docx" << "DOCX" << "#ff2b6cb0";
        QTest::newRow("7z") << "7z" << "7Z" << "#ff805ad5";
        QTest::newRow("m4a") << "m4a" << "M4A" << "#ffb7791f";
        QTest::newRow("mov") << "mov" << "MOV" << "#ff319795";
        // An unknown type still shows its letters, four at most, on the grey shared with the
        // "none" row.
        QTest::newRow("unknown cut to four") << "markdown" << "MARK" << "#ff666666";
        QTest::newRow("none") << "" << "?" << "#ff666666";
        QTest::newRow("read from an address without a name") << "example/dl" << "?" << "#ff666666";
    }
    void fileBadges()
    {
        QFETCH(QString, extension);
        QFETCH(QString, text);
        QFETCH(QString, color);
        const FileBadge badge = fileBadgeOf(extension);
        QCOMPARE(badge.text, text);
        // HexArgb includes the alpha, so a colour that turned see-through would fail too.
        QCOMPARE(badge.color.name(QColor::HexArgb), color);
    }

    // What each view is given, fallbacks applied; a peer's address that is
    // not a web address never reaches a view.
    void views_data()
    {
        // Each row looks at one key of the map only, so several rows may share nearly the same
        // message.
        QTest::addColumn<Described>("message");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        const QString web = QStringLiteral("https://cdn.example/p.png");
        QTest::newRow("picture over the web")
            << Described{"image", web} << "image" << "url" << QVariant(web);
        // Local files, a script, a network share, the app's own scheme and a web scheme without a
        // host are all refused. The key stays in the map with an empty text.
        for (const char* address : {"file:///etc/passwd", "/dev/zero", "javascript:alert(1)",
                                    "smb://host/share/p.png", "tessaro://x", "http://"}) {
            QTest::addRow("peer picture %s", address)
                << Described{"image", address} << "image" << "url" << QVariant(QString());
            QTest::addRow("peer voice %s", address)
                << Described{"voice", address} << "voice" << "url" << QVariant(QString());
        }
        QTest::newRow("peer sticker from a share")
            << Described{"emoji", "smb://host/s.gif"} << "sticker" << "url" << QVariant(QString());
        // The poster is checked on its own: the video's address is good here, and that must not
        // carry the poster along.
        QTest::newRow("peer video poster from a file")
            << Described{"video", web, {{"poster", "file:///etc/passwd"}}} << "video" << "poster"
            << QVariant(QString());
        // A message still on its way can point at the file on this device, so the user's own local
        // path is kept while it is going.
        QTest::newRow("own pending picture keeps its copy")
            << Described{"image", "/data/tmp/p.png", {}, {}, true, Message::statusGoing} << "image"
            << "url" << QVariant(QStringLiteral("/data/tmp/p.png"));
        // A failed message still shows the local file, and the local flag tells the view so.
        QTest::newRow("own failed picture keeps its copy")
            << Described{"image", "/data/tmp/p.png", {}, {}, true, Message::statusFailed}
            << "image" << "local" << QVariant(true);
        // Mine, but with the default sent status: owning the message is not enough to keep a local
        // path.
        QTest::newRow("own sent picture is a peer's word again")
            << Described{"image", "file:///etc/passwd", {}, {}, true} << "image" << "url"
            << QVariant(QString());
        // Numbers written as text are read as well. No layout width is passed to mediaViewOf, so
        // this is the picture's own width of 400, not the 200 that its box would get.
        QTest::newRow("sizes as text") << Described{"image", web, {{"width", "400"}, {"height", "300"}}}
                                       << "image" << "width" << QVariant(400.0);
        // 3725 s are 1 h, 2 min and 5 s; minutes and seconds are padded once an hour leads.
        QTest::newRow("video length") << Described{"video", web, {{"duration", 3725}}} << "video"
                                      << "durationText" << QVariant(QStringLiteral("1:02:05"));
        QTest::newRow("video of 0 s shows no length")
            << Described{"video", web, {{"duration", 0}}} << "video" << "durationText"
            << QVariant(QString());
        QTest::newRow("negative video length")
            << Described{"video", web, {{"duration", -20}}} << "video" << "durationText"
            << QVariant(QString());
        // Ends in the same least width as a voice message of 0 s.
        QTest::newRow("negative voice length")
            << Described{"voice", web, {{"duration", -20}}} << "voice" << "widthRpx" << QVariant(180.0);
        QTest::newRow("voice length as text")
            << Described{"voice", web, {{"duration", "10"}}} << "voice" << "widthRpx" << QVariant(270.0);
        QTest::newRow("empty voice address")
            << Described{"voice", "", {{"duration", 3}}} << "voice" << "url" << QVariant(QString());
        QTest::newRow("file badge from an upper-case name")
            << Described{"file", web, {{"name", "Report.PDF"}}} << "file" << "badgeText"
            << QVariant(QStringLiteral("PDF"));
        QTest::newRow("file without a dot")
            << Described{"file", "https://cdn.example/f/README"} << "file" << "badgeText"
            << QVariant(QStringLiteral("?"));
        // 1536 / 1024 = 1.5, shown with two decimals.
        QTest::newRow("file size")
            << Described{"file", web, {{"size", 1536}}} << "file" << "size"
            << QVariant(QStringLiteral("1.50 KB"));
        QTest::newRow("file size as text")
            << Described{"file", web, {{"size", "1536"}}} << "file" << "size"
            << QVariant(QStringLiteral("1.50 KB"));
        // A size of 0 gives an empty text, not "0 KB".
        QTest::newRow("file of 0 bytes") << Described{"file", web, {{"size", 0}}} << "file"
                                         << "size" << QVariant(QString());
        // The query is cut off before the last part of the path is taken, so "?sig=1" does not end
        // up in the name.
        QTest::newRow("file name from the address")
            << Described{"file", "https://cdn.example/d/plan.xlsx?sig=1"} << "file" << "name"
            << QVariant(QStringLiteral("plan.xlsx"));
        QTest::newRow("file without any name")
            << Described{"file", "https://cdn.example/"} << "file" << "name"
            << QVariant(QStringLiteral("common.file"));
        // The name shown here is the key common.file. The badge must not be read from it, or the
        // part after the dot would appear as "FILE".
        QTest::newRow("file without any name has no badge")
            << Described{"file", "https://cdn.example/"} << "file" << "badgeText"
            << QVariant(QStringLiteral("?"));
        // The content holds the place's name, which must not be repeated as its address.
        QTest::newRow("location without address")
            << Described{"location", "Harbour"} << "location" << "address" << QVariant(QString());
        QTest::newRow("contact without avatar")
            << Described{"contact", "", {{"displayName", "Dora"}}} << "contact" << "avatar"
            << QVariant(QString());
        QTest::newRow("contact avatar from a file")
            << Described{"contact", "", {{"avatar", "file:///home/u/a.png"}}} << "contact"
            << "avatar" << QVariant(QString());
        // The real name is used only because displayName is missing.
        QTest::newRow("contact name falls back to the real name")
            << Described{"contact", "", {{"realname", "Dora D"}}} << "contact" << "name"
            << QVariant(QStringLiteral("Dora D"));
        // Kind 1 is the video call; kind 2 in the next row is not.
        QTest::newRow("video call") << Described{"webrtc", "Video call 01:02", {{"type", 1}}}
                                    << "call" << "video" << QVariant(true);
        QTest::newRow("voice call kind 2") << Described{"webrtc", "Call", {{"type", 2}}} << "call"
                                           << "video" << QVariant(false);
        QTest::newRow("music card without a name")
            << Described{"melodeck", "", {{"singer", "Ann"}}} << "music" << "name"
            << QVariant(QStringLiteral("melodeck.title"));
        QTest::newRow("music card without a singer")
            << Described{"melodeck", "", {{"name", "Song"}}} << "music" << "singer"
            << QVariant(QString());
        QTest::newRow("music cover from a file")
            << Described{"melodeck", "", {{"cover", "file:///etc/passwd"}}} << "music" << "cover"
            << QVariant(QString());
        QTest::newRow("news card without a title")
            << Described{"news", "", {{"source", "nowhere"}}} << "news" << "title"
            << QVariant(QStringLiteral("news.title"));
        // An unknown source is dropped, not shown raw, and no separator is left behind.
        QTest::newRow("news source unknown and no time")
            << Described{"news", "", {{"title", "T"}, {"source", "nowhere"}}} << "news" << "meta"
            << QVariant(QString());
        QTest::newRow("news source known, no time")
            << Described{"news", "", {{"title", "T"}, {"source", "ithome"}}} << "news" << "meta"
            << QVariant(QStringLiteral("news.source.ithome"));
        // Published at 20:00 UTC on the day the clock stands at, so the time part reads as today.
        QTest::newRow("news source and time")
            << Described{"news", "", {{"source", "ithome"}, {"published", "2023-11-14T20:00:00Z"}}}
            << "news" << "meta" << QVariant(QStringLiteral("news.source.ithome · time.today"));
        QTest::newRow("news time only")
            << Described{"news", "", {{"source", "nowhere"}, {"published", "2023-11-14T20:00:00Z"}}}
            << "news" << "meta" << QVariant(QStringLiteral("time.today"));
        QTest::newRow("news picture from a file")
            << Described{"news", "", {{"image", "file:///etc/passwd"}}} << "news" << "image"
            << QVariant(QString());
        // A type without a view of its own falls to a general notice, while diy in the next row
        // has its own text under the same view.
        QTest::newRow("money") << Described{"money", "5"} << "unsupported" << "text"
                               << QVariant(QStringLiteral("common.nonsupportMsg"));
        QTest::newRow("diy") << Described{"diy", "x"} << "unsupported" << "text"
                             << QVariant(QStringLiteral("common.diy"));
    }
    void views()
    {
        QFETCH(Described, message);
        QFETCH(QString, view);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        // The fixed time keeps the rows that expect "today" true on whatever day the tests run.
        const FakeClock clock; // 2023-11-14 22:13 UTC
        const QVariantMap media =
            mediaViewOf(messageOf(message), message.mine, keys, clock);
        QCOMPARE(media.value(QStringLiteral("view")).toString(), view);
        // Checked first, because value() on a missing key gives an invalid variant, and many rows
        // expect an empty text. The message names the missing key.
        QVERIFY2(media.contains(key), qPrintable(key));
        QCOMPARE(media.value(key), expected);
    }

    // Audio opens only online; everything else offers both ways, local first.
    void filePreviewOptions_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("titles");
        const QStringList both{"message.localPreview", "message.onlinePreview"};
        const QStringList online{"message.onlinePreview"};
        QTest::newRow("pdf") << "pdf" << both;
        // The type is matched without regard to case.
        QTest::newRow("MP3") << "MP3" << online;
        QTest::newRow("wav") << "wav" << online;
        QTest::newRow("acc") << "acc" << online;
        QTest::newRow("aac is no audio here") << "aac" << both;
        // A file whose type is unknown is not taken for audio, so both ways are offered.
        QTest::newRow("none") << "" << both;
    }
    void filePreviewOptions()
    {
        QFETCH(QString, extension);
        QFETCH(QStringList, titles);
        QStringList shown;
        for (const FilePreviewOption& option : filePreviewOptionsOf(extension))
            shown.append(option.titleKey);
        // Comparing whole lists pins the order of the choices as well as their number.
        QCOMPARE(shown, titles);
    }
};

QTEST_GUILESS_MAIN(TestMediaViews)
#include "tst_media_views.moc"
