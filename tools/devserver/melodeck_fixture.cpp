/*
 * Fills a fake music service with a small generated catalogue, and finds, merges and writes the
 * JSON settings file of a client on the same machine. Fixed tables of songs and singers are the
 * source: tones, pictures and lyrics are computed from a row's values, so each run gives the same
 * content. Each generated file is handed to the service first, and the address that comes back
 * goes into the entry that refers to it. Songs are added before the singers, albums, sheets and
 * banners that name them by id. The functions that write settings return a reason on failure and
 * an empty string on success.
 */
#include "melodeck_fixture.h"

#include "core/util/app_paths.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>

using tessaro::test::FakeMelodeckService;

namespace {

constexpr int kSampleRate = 22'050;
// The tune outlasts the last lyric line, which lyricFor puts at 19 seconds; keep the two in step
// when changing either.
constexpr int kSeconds = 24;

struct DemoSong {
    qint64 id;
    const char* name;
    qint64 singer;
    qint64 album;
    double rootHz;
    // Length of one note: 400 ms is 8820 samples at this rate. toneSong takes a remainder by that
    // count, so it must not come out as zero.
    int beatMs;
};

struct DemoSinger {
    qint64 id;
    const char* name;
    QRgb color;
};

constexpr DemoSinger kSingers[] = {
    {201, "Aria Lin", 0xff07c160},
    {202, "北岸乐队", 0xff3b82f6},
    {203, "Mo Chen", 0xfff59e0b},
    {204, "Night Owls", 0xff8b5cf6},
};

// Ids run on from 101 without a gap, because the banners find a row as kSongs[id - 101]. Each
// singer is a row of kSingers, and each album is the singer's id plus 100, which the singer loop
// relies on when it adds the albums.
constexpr DemoSong kSongs[] = {
    {101, "Morning Light", 201, 301, 261.63, 400}, {102, "晴天的信", 201, 301, 293.66, 360},
    {103, "Paper Boats", 201, 301, 329.63, 420},   {104, "河流", 202, 302, 220.00, 450},
    {105, "City Rain", 202, 302, 246.94, 380},     {106, "远方 [Live]", 202, 302, 196.00, 500},
    {107, "Lanterns", 203, 303, 349.23, 340},      {108, "夏夜", 203, 303, 311.13, 400},
    {109, "Slow Orbit", 203, 303, 277.18, 520},    {110, "Owl Song", 204, 304, 233.08, 440},
    {111, "霓虹", 204, 304, 207.65, 360},          {112, "Last Train", 204, 304, 185.00, 480},
};

// Indexed by album id minus 301, so the order matters: 303 gives "Lantern Days".
const char* const kAlbums[] = {"First Light", "河流集", "Lantern Days", "After Midnight"};

// A short melody on a pentatonic scale with soft note edges, as 16-bit mono WAV.
QByteArray toneSong(double rootHz, int beatMs, qint64 seed)
{
    // Ratios to the root note, ending on its octave. With a root of 261.63 Hz, 3/2 gives about
    // 392.4 Hz.
    static const double scale[] = {1.0, 9.0 / 8, 5.0 / 4, 3.0 / 2, 5.0 / 3, 2.0};
    const int samples = kSampleRate * kSeconds;
    QByteArray pcm(samples * 2, '\0');
    const int beat = kSampleRate * beatMs / 1000;
    // The seed alone decides the order of the notes, so a song keeps its melody between runs. The
    // state is unsigned because the steps below overflow and rely on wrapping at 32 bits.
    quint32 state = quint32(seed * 2654435761u);
    double freq = rootHz;
    for (int i = 0; i < samples; ++i) {
        const int inBeat = i % beat;
        if (inBeat == 0) {
            state = state * 1664525u + 1013904223u;
            // The top byte picks the note, since the low bits of this kind of generator repeat in
            // short cycles.
            freq = rootHz * scale[(state >> 24) % 6];
        }
        const double t = double(i) / kSampleRate;
        // The volume rises from zero over the first 441 samples (20 ms) of a note and falls over
        // the last 441. The pitch changes where this factor is 0, so the jump in the wave is not
        // heard as a click.
        const double edge = std::min(1.0, std::min(inBeat, beat - inBeat) / (0.02 * kSampleRate));
        // The note plus its octave at 0.3 peaks at no more than 0.25 * 1.3 = 0.325, so the clamp
        // below only matters if these weights are raised; it keeps the value within 16 bits.
        const double value = 0.25 * edge *
                             (std::sin(2 * M_PI * freq * t) + 0.3 * std::sin(4 * M_PI * freq * t));
        qToLittleEndian<qint16>(qint16(std::clamp(value, -1.0, 1.0) * 32767), pcm.data() + 2 * i);
    }
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    const auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    // This size counts what follows it: 36 more header bytes and the samples. 24 seconds make
    // 1058400 bytes of samples, so 1058436 is written.
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    // The format block is 16 bytes long: PCM, one channel, sample rate, bytes per second, bytes
    // per sample frame, bits per sample. These must agree with the loop above, or the tune plays
    // at the wrong speed or as noise.
    u32(16);
    u16(1);
    u16(1);
    u32(kSampleRate);
    u32(kSampleRate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(quint32(pcm.size()));
    return wav + pcm;
}

QByteArray picture(QRgb base, qint64 seed, int size = 300)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size, size);
    const QColor color = QColor::fromRgb(base);
    gradient.setColorAt(0, color.lighter(140));
    gradient.setColorAt(1, color.darker(160));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        // The seed moves and sizes the circles, so pictures of one colour still differ. For seed
        // 101 at size 300 the first has radius 37 + 3737 % 75 = 99 and centre (271, 229). The size
        // must be at least 4, or the remainder is taken by zero.
        const int r = size / 8 + int((seed * 37 + i * 53) % (size / 4));
        painter.setBrush(QColor(255, 255, 255, 40 + i * 12));
        painter.drawEllipse(QPoint(int((seed * 71 + i * 97) % size), int((seed * 29 + i * 61) % size)),
                            r, r);
    }
    // The painter has to let go of the image before it is encoded.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QString lyricFor(const DemoSong& song)
{
    const QString name = QString::fromUtf8(song.name);
    QString text = QStringLiteral("[ti:%1]\n[offset:0]\n").arg(name);
    const QStringList lines{name, QStringLiteral("a tune made of tones"), QStringLiteral("♪ ♪ ♪"),
                            QStringLiteral("生成的旋律"), QStringLiteral("la la la"),
                            QStringLiteral("the end comes soon"), name};
    for (int i = 0; i < lines.size(); ++i) {
        // One line every three seconds from the first second: i = 3 gives 10000 ms, written as
        // [00:10.00], with hundredths after the point. The text is filled in last, so a percent
        // sign with a digit in it is not taken for a place marker.
        const int ms = 1000 + i * 3000;
        text += QStringLiteral("[%1:%2.%3]%4\n")
                    .arg(ms / 60000, 2, 10, QLatin1Char('0'))
                    .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                    .arg(ms % 1000 / 10, 2, 10, QLatin1Char('0'))
                    .arg(lines.at(i));
    }
    return text;
}

const DemoSinger& singerOf(qint64 id)
{
    for (const DemoSinger& singer : kSingers) {
        if (singer.id == id)
            return singer;
    }
    // An unknown id falls back to the first singer. The reference points into a static table, so
    // it stays valid for callers.
    return kSingers[0];
}

} // namespace

void addMelodeckDemo(FakeMelodeckService& service)
{
    QList<qint64> all;
    for (const DemoSong& song : kSongs) {
        const DemoSinger& singer = singerOf(song.singer);
        const QString cover = service.serveFile(QStringLiteral("cover/%1.png").arg(song.id),
                                                picture(singer.color, song.id), "image/png");
        QJsonObject json{{QStringLiteral("songId"), song.id},
                         {QStringLiteral("songName"), QString::fromUtf8(song.name)},
                         {QStringLiteral("singerId"), song.singer},
                         {QStringLiteral("singerName"), QString::fromUtf8(singer.name)},
                         {QStringLiteral("albumId"), song.album},
                         {QStringLiteral("albumName"), QString::fromUtf8(kAlbums[song.album - 301])},
                         {QStringLiteral("songCoverImage"), cover},
                         {QStringLiteral("audioLink"),
                          service.setAudio(song.id, toneSong(song.rootHz, song.beatMs, song.id),
                                           "audio/wav")}};
        // Some songs carry their lyric's address, the others are asked for it.
        const QString lyricUrl =
            service.serveFile(QStringLiteral("lyric/%1.lrc").arg(song.id), lyricFor(song).toUtf8());
        // Even ids take the first way: 102 carries its address, while 101 has it registered as an
        // answer.
        if (song.id % 2 == 0)
            json.insert(QStringLiteral("lyric"), lyricUrl);
        else
            service.setLyricAnswer(song.id, lyricUrl);
        service.addSong(json);
        // Kept in table order for sheet 404 and the "absolute" list, so this loop has to run
        // before both.
        all.append(song.id);
    }
    for (const DemoSinger& singer : kSingers) {
        QList<qint64> songs;
        for (const DemoSong& song : kSongs) {
            if (song.singer == singer.id)
                songs.append(song.id);
        }
        // Follows the album column of kSongs: singer 203 has album 303. Each singer has one album,
        // so the same song list serves both entries.
        const qint64 albumId = singer.id + 100;
        const QString avatar = service.serveFile(QStringLiteral("singer/%1.png").arg(singer.id),
                                                 picture(singer.color, singer.id, 200), "image/png");
        // A darker base colour and a shifted seed keep the background from being an enlarged
        // avatar.
        const QString background = service.serveFile(
            QStringLiteral("singer/%1-bg.png").arg(singer.id),
            picture(QColor::fromRgb(singer.color).darker(130).rgb(), singer.id + 7, 600), "image/png");
        service.addSinger({{QStringLiteral("singerId"), singer.id},
                           {QStringLiteral("singerName"), QString::fromUtf8(singer.name)},
                           {QStringLiteral("avatar"), avatar},
                           {QStringLiteral("bgImg"), background},
                           {QStringLiteral("fans"), 1200 + singer.id},
                           {QStringLiteral("musicNum"), qint64(songs.size())}},
                          songs, {albumId});
        service.addAlbum({{QStringLiteral("albumId"), albumId},
                          {QStringLiteral("albumName"), QString::fromUtf8(kAlbums[albumId - 301])},
                          {QStringLiteral("albumCoverImage"),
                           service.serveFile(QStringLiteral("album/%1.png").arg(albumId),
                                             picture(singer.color, albumId), "image/png")},
                          {QStringLiteral("singerId"), singer.id},
                          {QStringLiteral("singerName"), QString::fromUtf8(singer.name)},
                          {QStringLiteral("singerAvatar"), avatar},
                          {QStringLiteral("playCount"), 5000 + albumId}},
                         songs);
    }
    struct Sheet {
        qint64 id;
        const char* name;
        const char* description;
        QList<qint64> songs;
        bool songsInDetail;
    };
    // Built after the song loop because the last sheet copies the finished list of ids.
    const QList<Sheet> sheets{
        {401, "Focus Tones", "Calm tones to work with.", {101, 103, 109, 112}, true},
        {402, "周末早晨", "一起开始周末。", {102, 104, 107, 110}, true},
        {403, "Night Drive", "For late roads.", {105, 106, 111, 112, 108}, false},
        {404, "All Demo Songs", "Every song of this server.", all, true},
    };
    for (const Sheet& sheet : sheets) {
        // The cover colour is shifted by the sheet id: 401 adds 0x1914b3 to 0xff07c160, giving
        // 0xff20d613. For these ids the sum does not carry into the alpha byte.
        service.addSheet({{QStringLiteral("songSheetId"), sheet.id},
                          {QStringLiteral("songSheetName"), QString::fromUtf8(sheet.name)},
                          {QStringLiteral("songSheetDescription"),
                           QString::fromUtf8(sheet.description)},
                          {QStringLiteral("songSheetCoverImage"),
                           service.serveFile(QStringLiteral("sheet/%1.png").arg(sheet.id),
                                             picture(0xff07c160 + quint32(sheet.id * 4099), sheet.id),
                                             "image/png")},
                          {QStringLiteral("songSheetPlayCount"), 300 * sheet.id}},
                         sheet.songs, sheet.songsInDetail);
    }
    QJsonArray banners;
    // Each banner points to a song: its title and its singer's colour come from the table row, and
    // its bannerUrl is the song id as text, not a web address.
    for (const qint64 id : {101, 105, 110}) {
        banners.append(QJsonObject{
            {QStringLiteral("bannerImg"),
             service.serveFile(QStringLiteral("banner/%1.png").arg(id),
                               picture(singerOf(kSongs[id - 101].singer).color, id * 3, 600),
                               "image/png")},
            {QStringLiteral("bannerTitle"), QString::fromUtf8(kSongs[id - 101].name)},
            {QStringLiteral("bannerUrl"), QString::number(id)},
            {QStringLiteral("type"), 1}});
    }
    service.setBanners(banners);
    // The ids in these lists are typed by hand, so a song, sheet or singer taken out of its table
    // has to leave them too.
    service.setDaily({101, 104, 107, 110, 102, 105});
    service.setTop(QStringLiteral("new"), {112, 111, 109});
    service.setTop(QStringLiteral("absolute"), all);
    service.setHot({103, 106, 108, 109, 111, 112, 101, 104});
    service.setRecommended({401, 402, 403, 404}, {201, 202, 203, 204});
}

QString mergeIntoSettingsFile(const QString& path, const QJsonObject& values)
{
    QJsonObject settings;
    QFile existing(path);
    // A file that does not exist counts as empty settings, but one that cannot be read stops the
    // merge, as writing then would drop the keys it holds.
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read ") + path;
        const QJsonDocument doc = QJsonDocument::fromJson(existing.readAll());
        // An empty or broken file also ends here, because parsing it gives no object.
        if (!doc.isObject())
            return path + QStringLiteral(" is not a JSON object; left as it is");
        settings = doc.object();
    }
    // Only top-level keys are merged: a nested object in values replaces the old one whole.
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.insert(it.key(), it.value());
    return writeOwnerOnlyFile(path, QJsonDocument(settings).toJson());
}

QString writeOwnerOnlyFile(const QString& path, const QByteArray& bytes)
{
    // This also succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot make the folder of ") + path;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write ") + path;
    // Set after open, which creates the temporary file, and before the write, so the content does
    // not sit in a file with wider rights even briefly.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    // A failed write is remembered and makes commit fail too, so this one check covers both. The
    // target is replaced only here; until then its old content stays.
    if (!file.commit())
        return QStringLiteral("cannot write ") + path;
    return {};
}

QString clientSettingsFile()
{
    // The client's folders follow its own names, not this program's.
    const QString org = QCoreApplication::organizationName();
    // The names belong to the whole process. They are kept so that later lookups by this program
    // get its own folders again, and a new early return below would have to restore them as well.
    const QString app = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessaro"));
    // The path must be worked out while the client's names are set.
    const QString path = tessaro::AppPaths::standard().settingsFile();
    QCoreApplication::setOrganizationName(org);
    QCoreApplication::setApplicationName(app);
    return path;
}
