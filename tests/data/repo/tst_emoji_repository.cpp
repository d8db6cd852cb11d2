/*
 * Checks custom stickers end to end: repository calls go to a fake server, and the tests look at
 * the request bodies, the toasts and the list read back afterwards. Before each test a fresh
 * signed-in harness is started and three stickers, a, b and c, are seeded in its profile state, so
 * tests never see each other's changes. The repository borrows its services from that harness and
 * must be gone before it. The last test puts the same repository behind a window container to
 * check the list object that screens share.
 */
#include "core/net/api_exception.h"
#include "core/platform/window_container.h"
#include "data/repo/custom_emoji_list.h"
#include "data/repo/emoji_repository.h"
#include "signed_in_harness.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::FakeProfileState;
using tessaro::test::SignedInHarness;

namespace {

using EmojiCall = std::function<QCoro::Task<>(EmojiRepository&, SignedInHarness&)>;

QList<qint64> idsOf(const QList<CustomEmoji>& stickers)
{
    QList<qint64> ids;
    for (const CustomEmoji& sticker : stickers)
        ids.append(sticker.id);
    return ids;
}

} // namespace

// Makes the std::function type known to Qt's meta-type system so it can be a data column and be
// fetched again by the test. It stands outside the unnamed namespace because the macro specializes
// a Qt template at global scope.
Q_DECLARE_METATYPE(EmojiCall)

class TestEmojiRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<SignedInHarness> s_;
    // Built from objects that s_ owns, so it is declared after it: members are destroyed in
    // reverse order, which keeps the repository from outliving them.
    std::unique_ptr<EmojiRepository> repo_;
    // Ids given to the seeded stickers, in list order; set anew by init().
    qint64 a_ = 0, b_ = 0, c_ = 0;

private slots:
    void init()
    {
        s_ = std::make_unique<SignedInHarness>();
        // A failed QVERIFY returns from init() at once, and Qt Test then skips the test body, so
        // no test runs with a null repo_.
        QVERIFY(s_->start());
        repo_ = std::make_unique<EmojiRepository>(*s_->emoji, *s_->upload);
        a_ = s_->profiles.addSticker(s_->userId, "/static/emoji/a.png", "a");
        b_ = s_->profiles.addSticker(s_->userId, "/static/emoji/b.gif", "b");
        c_ = s_->profiles.addSticker(s_->userId, "/static/emoji/c.png", "c");
    }

    void cleanup()
    {
        // Repository first, since it was built on services inside the harness.
        repo_.reset();
        s_.reset();
    }

    // Rows are read leniently (src, else url, else content); a row with no
    // image at all is not listed, and the server's order stays.
    void listDropsRowsWithoutImage()
    {
        const QString user = s_->userId;
        // The file id is text here and a number in the next row; the check below expects "77" to
        // be read as 77.
        s_->profiles.addStickerRow(user, {{"id", 900}, {"url", "/u.png"}, {"file_id", "77"}});
        s_->profiles.addStickerRow(user, {{"id", 901}, {"file_id", 78}, {"name", "no image"}});
        s_->profiles.addStickerRow(user, {{"id", 902}, {"content", "/c.png"}});
        // An empty src still counts as given: there is no fallback to url and the row is dropped.
        // Only a missing or null src, as in row 904, lets url be used.
        s_->profiles.addStickerRow(user, {{"id", 903}, {"src", ""}, {"url", "/ignored.png"}});
        s_->profiles.addStickerRow(user,
                                   {{"id", 904}, {"src", QJsonValue::Null}, {"url", "/n.png"}});

        const QList<CustomEmoji> listed = awaitTask(repo_->list());
        // Of the five added rows, 901 and 903 are gone, so 900, 902 and 904 sit at indexes 3, 4
        // and 5. The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(idsOf(listed), (QList<qint64>{a_, b_, c_, 900, 902, 904}));
        QCOMPARE(listed.at(3).src, QStringLiteral("/u.png"));
        QCOMPARE(listed.at(3).fileId, 77);
        QCOMPARE(listed.at(4).src, QStringLiteral("/c.png"));
        QCOMPARE(listed.at(5).src, QStringLiteral("/n.png"));
        // One list() call makes exactly one request, with an empty JSON object as its body.
        QCOMPARE(s_->h.bodiesTo(FakeProfileState::emojiListPath.toString()),
                 QList<QJsonObject>{QJsonObject{}});
    }

    // Only the server keeps the stickers: what it accepted is what the next
    // list shows; a refusal reaches the caller with its toast and changes
    // nothing.
    void changesGoThroughTheServer_data()
    {
        // Qt Test runs this function before init(), when no harness exists yet. The calls are
        // therefore stored as functions that receive the repository and harness later, and look up
        // sticker ids only when they run.
        QTest::addColumn<EmojiCall>("call");
        QTest::addColumn<QString>("refusal");      // "" = accepted
        QTest::addColumn<QStringList>("expected"); // names after the call

        const QStringList unchanged{"a", "b", "c"};
        const EmojiCall removeB = [](EmojiRepository& r, SignedInHarness& s) {
            return r.remove({s.profiles.stickers(s.userId).at(1).value("id").toInteger()});
        };
        // Ids are passed as c, b, and that order is kept at the front: a, b, c becomes c, b, a.
        const EmojiCall moveCThenB = [](EmojiRepository& r, SignedInHarness& s) {
            const QList<qint64> ids = s.profiles.stickerIds(s.userId);
            return r.moveToFront({ids.at(2), ids.at(1)});
        };
        const EmojiCall addSent = [](EmojiRepository& r, SignedInHarness&) { return r.add(4242); };
        // Reuses the file id of the first seeded sticker, so the fake server itself answers that
        // it is already saved.
        const EmojiCall addOwn = [](EmojiRepository& r, SignedInHarness& s) {
            return r.add(s.profiles.stickers(s.userId).at(0).value("file_id").toInteger());
        };
        const EmojiCall upload = [](EmojiRepository& r, SignedInHarness& s) {
            return r.upload(s.writeFile("new.png"));
        };
        const EmojiCall removeForeign = [](EmojiRepository& r, SignedInHarness&) {
            return r.remove({1});
        };

        QTest::addRow("remove") << removeB << "" << QStringList{"a", "c"};
        QTest::addRow("remove refused") << removeB << "网络繁忙" << unchanged;
        QTest::addRow("remove someone else's") << removeForeign << "Sticker not found" << unchanged;
        QTest::addRow("move to front") << moveCThenB << "" << QStringList{"c", "b", "a"};
        QTest::addRow("move refused") << moveCThenB << "网络繁忙" << unchanged;
        // The new sticker goes to the end and has an empty name, since only a file id was sent.
        QTest::addRow("add a received sticker") << addSent << "" << QStringList{"a", "b", "c", ""};
        QTest::addRow("add one already saved") << addOwn << "Already added" << unchanged;
        QTest::addRow("upload") << upload << "" << QStringList{"a", "b", "c", "new.png"};
        QTest::addRow("upload refused") << upload << "网络繁忙" << unchanged;
    }

    void changesGoThroughTheServer()
    {
        QFETCH(EmojiCall, call);
        QFETCH(QString, refusal);
        QFETCH(QStringList, expected);
        // A scripted refusal where the server itself would accept.
        if (refusal == QStringLiteral("网络繁忙"))
            for (const QStringView path :
                 {FakeProfileState::emojiDelPath, FakeProfileState::emojiMovePath,
                  FakeProfileState::emojiUploadPath})
                s_->profiles.refuseNext(path.toString(), refusal);

        // Stays empty when nothing is thrown, which matches the "" of accepted rows. Other
        // exception types are not caught here.
        QString failure;
        try {
            awaitTask(call(*repo_, *s_));
        } catch (const ApiException& e) {
            failure = e.message();
        }
        QCOMPARE(failure, refusal);
        // A refusal must give exactly one toast, and an accepted call none.
        QCOMPARE(s_->h.deliveredToasts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});

        QStringList names;
        // Read back through a new list request, so the names show the server's state and not
        // something the repository remembered.
        for (const CustomEmoji& sticker : awaitTask(repo_->list()))
            names.append(sticker.name);
        QCOMPARE(names, expected);
    }

    // Ids go out as JSON numbers in the order given.
    void bodiesCarryNumbers()
    {
        awaitTask(repo_->moveToFront({c_, a_}));
        awaitTask(repo_->remove({b_}));
        awaitTask(repo_->add(31));
        // value(0) yields an empty object when no request was made, so a missing call fails the
        // comparison instead of reading out of range.
        QCOMPARE(s_->h.bodiesTo(FakeProfileState::emojiMovePath.toString()).value(0),
                 (QJsonObject{{"ids", QJsonArray{c_, a_}}}));
        QCOMPARE(s_->h.bodiesTo(FakeProfileState::emojiDelPath.toString()).value(0),
                 (QJsonObject{{"ids", QJsonArray{b_}}}));
        QCOMPARE(s_->h.bodiesTo(FakeProfileState::emojiAddPath.toString()).value(0),
                 (QJsonObject{{"file_id", 31}}));
        // Asks the server again at each use, so it also sees requests made after this point.
        const auto uploads = [&] {
            return s_->h.server.requestsTo(FakeProfileState::emojiUploadPath.toString());
        };
        awaitTask(repo_->upload(s_->writeFile("x.gif", "GIF89a")));
        QCOMPARE(uploads().size(), 1);
        const auto* file = uploads().first().part(u"file");
        // Stops the test here if the form has no "file" part, before the pointer is used.
        QVERIFY(file);
        QCOMPARE(file->fileName.value_or(QString()), QStringLiteral("x.gif"));
        QCOMPARE(file->bytes, QByteArray("GIF89a"));
    }

    // The list the sticker screens share is asked once, kept, and asked
    // again on refresh; a failed refresh keeps what was shown.
    void theSharedListIsKeptUntilRefreshed()
    {
        WindowContainer container;
        container.overrideInstance(emojiRepositoryProvider, *repo_);
        const QString listPath = FakeProfileState::emojiListPath.toString();
        const auto asked = [&] { return s_->h.server.requestsTo(listPath).size(); };

        CustomEmojiList& list = container.read(customEmojiProvider);
        QSignalSpy changed(&list, &CustomEmojiList::changed);
        // The first read starts the request, but the reply can only arrive once the event loop
        // runs in wait(), so the list is still loading here.
        QVERIFY(list.loading());
        QVERIFY(changed.wait());
        QVERIFY(!list.loading());
        QCOMPARE(idsOf(list.items()), (QList<qint64>{a_, b_, c_}));
        // Compares addresses: a second read must return the same object, and the count below shows
        // that it sent no second request.
        QCOMPARE(&container.read(customEmojiProvider), &list);
        QCOMPARE(asked(), 1);

        awaitTask(repo_->remove({a_}));
        // Removing through the repository does not touch the shared list, which still shows a_
        // until it is refreshed.
        QCOMPARE(idsOf(list.items()), (QList<qint64>{a_, b_, c_}));
        list.refresh();
        QVERIFY(changed.wait());
        // changed may fire while the list is still loading, so one signal is not proof that the
        // reply is in. A wait that times out fails the QVERIFY and ends the test, so the loop
        // cannot hang.
        while (list.loading())
            QVERIFY(changed.wait());
        QCOMPARE(idsOf(list.items()), (QList<qint64>{b_, c_}));
        QCOMPARE(asked(), 2);

        // From here the list path answers with a refusal, so the next refresh must set error() and
        // leave b_ and c_ in place.
        s_->h.server.setReply(listPath, tessaro::test::refusal(QStringLiteral("网络繁忙")));
        list.refresh();
        while (list.loading())
            QVERIFY(changed.wait());
        QCOMPARE(list.error(), QStringLiteral("网络繁忙"));
        QCOMPARE(idsOf(list.items()), (QList<qint64>{b_, c_}));
    }
};

// Runs the tests under a QCoreApplication: there is an event loop for the network replies, but no
// display is needed.
QTEST_GUILESS_MAIN(TestEmojiRepository)
#include "tst_emoji_repository.moc"
