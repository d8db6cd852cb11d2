// A file sent from one whole client to another: the recipient's bubble
// names it and tells its size, as the sender's does, and the server keeps
// both with the message.

#include "journey_driver.h"

#include "core/util/media_format.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace tessaro::test::journey;
using namespace Qt::StringLiterals;

namespace {

struct ShownFile {
    QString name;
    QString size;
    bool operator==(const ShownFile&) const = default;
};

// The file bubbles of the seat's open chat, top first.
QList<ShownFile> shownFiles(const Seat& seat)
{
    QList<ShownFile> files;
    for (QQuickItem* bubble : seat.bubbles()) {
        if (QQuickItem* card = shownUnder(bubble, u"fileBubble"_s))
            files.append({findItem(card, u"fileName"_s)->property("text").toString(),
                          findItem(card, u"fileSize"_s)->property("text").toString()});
    }
    return files;
}

QString describe(const QList<ShownFile>& files)
{
    QStringList parts;
    for (const ShownFile& file : files)
        parts.append(file.name + u" / "_s + file.size);
    return parts.join(u" | "_s);
}

} // namespace

class TestFileJourney : public QObject {
    Q_OBJECT

private slots:
    void aFileArrivesWithItsNameAndSize()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        TwoFriends f;
        Journey& j = f.j;
        Seat& ann = f.ann;
        Seat& bob = f.bob;
        QVERIFY(f.setUp(u"Send me the report?"_s));

        // A report of one and a half megabytes in Ann's files.
        constexpr qint64 bytes = 1'572'864;
        PickedMedia report;
        report.path = folder.filePath(u"quarterly-report.pdf"_s);
        QFile file(report.path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(bytes, 'r')), bytes);
        file.close();
        report.fileName = u"quarterly-report.pdf"_s;
        report.fileSize = bytes;
        report.kind = MediaKind::file;
        ann.album.files = {report};

        QVERIFY(f.inTheirChats());

        QVERIFY(ann.tap(ann.onPage(u"chatMoreButton"_s)));
        QVERIFY(j.until([&] { return ann.onPage(u"moreTile_file"_s) != nullptr; }));
        QVERIFY(ann.tap(ann.onPage(u"moreTile_file"_s)));

        const QList<ShownFile> expected{{u"quarterly-report.pdf"_s, fileSize(bytes)}};
        QVERIFY2(j.until([&] { return shownFiles(bob) == expected; }),
                 qPrintable(describe(shownFiles(bob))));
        QVERIFY2(j.until([&] {
                     return shownFiles(ann) == expected && !ann.onPage(u"messageUploadPercent"_s);
                 }),
                 qPrintable(describe(shownFiles(ann))));
        ann.saveShot(u"file-sent"_s);
        bob.saveShot(u"file-received"_s);
        bob.window()->resize(1200, 800);
        j.pass(200);
        bob.saveShot(u"file-received-1200"_s);
        QCOMPARE(shownFiles(bob), expected);

        // The server keeps the name and size with the message, for every
        // later copy (history pages, a new device).
        const QList<FakeChatState::Message> sent = j.sentBy(f.annId, f.bobId);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().type, u"file"_s);
        QCOMPARE(sent.first().sentKeys.value(u"fileName").toString(), u"quarterly-report.pdf"_s);
        QCOMPARE(sent.first().sentKeys.value(u"fileSize").toInteger(), bytes);
        QCOMPARE(j.send.file(sent.first().content)->size(), bytes);
    }
};

QTEST_MAIN(TestFileJourney)
#include "tst_file_journey.moc"
