/*
 * Checks how LocalChatBackgroundRepository copies a picked picture into the documents folder,
 * records it in the preference store and drops it again. init() builds new preferences, folders
 * and a repository before each test, all around one scripted picker. On the usual path a test
 * writes a source file outside the documents folder, pick() hands it to the picker and runs the
 * repository's task, and the test compares the folder, the stored entry and the revision. Tasks go
 * through run(), because a preference write waits for the fixture to be settled. Tests that expect
 * a failure call run() themselves, since pick() ends the process on one.
 */
#include "core/media/media_picker.h"
#include "core/platform/window_container.h"
#include "core/store/credential_store.h"
#include "core/store/state_error.h"
#include "data/repo/local_chat_background_repository.h"
#include "log_capture.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tessaro;
using tessaro::test::LogCapture;
using tessaro::test::PreferenceFixture;
using tessaro::test::TaskProbe;

namespace {

// Answers the next image pick with the files it was given.
class ScriptedPicker final : public MediaPicker {
public:
    // Good for one pick: pickImages() takes the list out and leaves it empty, so a second pick
    // without a refill looks like a user who chose nothing.
    QList<PickedMedia> next;
    // Keeps the limit of each call, so a test can prove that the repository asked for a single
    // picture.
    QList<int> limits;

    QCoro::Task<QList<PickedMedia>> pickImages(int limit) override
    {
        limits.append(limit);
        co_return std::exchange(next, {});
    }
    // These three answer as if nothing was chosen; a repository that asked one of them for its
    // picture would end up with no file to copy.
    QCoro::Task<std::optional<PickedMedia>> pickVideo() override { co_return std::nullopt; }
    QCoro::Task<std::optional<PickedMedia>> pickCamera() override { co_return std::nullopt; }
    QCoro::Task<QList<PickedMedia>> pickFiles() override { co_return {}; }
};

// Path and file name are set separately because the suffix rules look at both, and some rows make
// them disagree. The file need not exist.
PickedMedia picture(const QString& path, const QString& name)
{
    PickedMedia media;
    media.path = path;
    media.fileName = name;
    media.kind = MediaKind::image;
    return media;
}

} // namespace

// Holds what one test works on. The test object lives through the whole run, so init() has to
// replace whatever an earlier test may have changed.
class TestChatBackgroundRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<PreferenceFixture> prefs_;
    // Opened from prefs_, and the repository is built on it, which fixes the order in cleanup().
    std::unique_ptr<CredentialStore> store_;
    // Stands for the documents folder; the repository reaches it through the callback given in
    // init().
    std::unique_ptr<QTemporaryDir> docs_;
    // Source pictures live here, apart from the documents folder, so a file found in bgDir() must
    // be a copy made by the repository.
    std::unique_ptr<QTemporaryDir> outside_;
    // The repository gets this very object, so a test can fill its list after init() and read the
    // recorded limits later.
    ScriptedPicker picker_;
    std::unique_ptr<LocalChatBackgroundRepository> repo_;

    // Only builds the path. The folder does not exist until a pick or a test makes it.
    QString bgDir() const { return docs_->filePath("chat-bg"); }

    // Runs a task that may write preferences to its end.
    template <typename T> TaskProbe<T> run(QCoro::Task<T> task)
    {
        // Each round lets the preference store flush and then delivers posted events, as one task
        // may need several such turns. The bound of 100 rounds turns a task that hangs into a
        // clear abort instead of an endless test.
        TaskProbe<T> probe(std::move(task));
        for (int round = 0; round < 100 && !probe.done(); ++round) {
            prefs_->settle();
            QCoreApplication::processEvents();
        }
        // A task that threw also counts as done, so the caller still has to ask the probe whether
        // it succeeded or failed.
        if (!probe.done())
            qFatal("a background change did not finish");
        return probe;
    }

    // Picks one picture for a conversation and expects the task not to throw. The result may still
    // be empty, so callers that need a background check it first.
    std::optional<ChatBackground> pick(const QString& conversation, const PickedMedia& media)
    {
        picker_.next = {media};
        auto probe = run(repo_->pickImage(conversation));
        if (!probe.succeeded())
            qFatal("pickImage failed: %s", qPrintable(probe.errorText()));
        return probe.value();
    }

    // Writes a source picture and returns its path. The QFile closes as the function returns,
    // which flushes the bytes before the repository reads them; a name used twice is overwritten.
    QString outsideFile(const QString& name, const QByteArray& bytes = "IMG") const
    {
        const QString path = outside_->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Lists folders and hidden files too, so a half-written or temporary copy left behind would
    // make the comparison fail. A folder that does not exist gives an empty list.
    QStringList folderEntries() const
    {
        return QDir(bgDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                       QDir::Name);
    }

    // The marker text keeps a lost file apart from an empty one, which would read as no bytes.
    QByteArray bytesOf(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

private slots:
    void init()
    {
        prefs_ = std::make_unique<PreferenceFixture>();
        store_ = prefs_->openWindow();
        docs_ = std::make_unique<QTemporaryDir>();
        outside_ = std::make_unique<QTemporaryDir>();
        // Assigned in place rather than newly allocated; this drops a pick that was not consumed
        // and the limits recorded by the test before.
        picker_ = ScriptedPicker{};
        repo_ = std::make_unique<LocalChatBackgroundRepository>(*store_, picker_,
                                                                [this] { return docs_->path(); });
    }

    // Takes things down in the reverse order of init(): the repository works on the store, and the
    // store came from the preference fixture. The temporary folders stay until the next init()
    // replaces them or the test object goes.
    void cleanup()
    {
        repo_.reset();
        store_.reset();
        prefs_.reset();
    }

    // Pick, load, pick another, remove: the folder holds one file for the
    // conversation at a time, and the revision counts each change.
    void pickLoadRemoveRoundTrip()
    {
        // Watches from before the first pick, so the number of signals can be held against the
        // revision at the end.
        QSignalSpy revisions(repo_.get(), &ChatBackgroundRepository::revisionChanged);
        const auto first = pick("5", picture(outsideFile("sea.png", "PNG1"), "sea.png"));
        const QString png = bgDir() + "/5.png";
        QVERIFY(first);
        // The copy is named after the conversation, not the source: sea.png picked for "5" becomes
        // 5.png. The filter starts switched off.
        QCOMPARE(*first, (ChatBackground{false, png}));
        QCOMPARE(picker_.limits, QList<int>{1});
        QCOMPARE(repo_->load("5"), (ChatBackground{false, png}));
        QCOMPARE(bytesOf(png), QByteArray("PNG1"));
        QCOMPARE(store_->getJson(CredentialStore::chatBackgroundKey("5")).value_or(QJsonObject()),
                 (QJsonObject{{"image", png}, {"filter", false}}));
        QCOMPARE(repo_->revision(), 1);

        // The suffix is taken from the file name and lower-cased, so hill.JPEG becomes 5.jpeg. As
        // the name differs from 5.png, the copy does not overwrite the old file and the repository
        // has to delete it.
        pick("5", picture(outsideFile("hill.JPEG", "JPG2"), "hill.JPEG"));
        QCOMPARE(folderEntries(), QStringList{"5.jpeg"});
        QCOMPARE(repo_->load("5").image, bgDir() + "/5.jpeg");
        QCOMPARE(repo_->revision(), 2);

        // Another conversation's file whose name starts alike is not touched.
        pick("55", picture(outsideFile("x.gif"), "x.gif"));
        // Matching files by the bare prefix "5" would also delete 55.gif; the listing that follows
        // shows it is still there.
        run(repo_->remove("5"));
        QCOMPARE(folderEntries(), QStringList{"55.gif"});
        QCOMPARE(repo_->load("5"), ChatBackground{});
        // Removing leaves an entry with an empty image instead of deleting the key. load() gives
        // the same default background either way, so only this look at the store shows the
        // difference.
        QCOMPARE(store_->getJson(CredentialStore::chatBackgroundKey("5")).value_or(QJsonObject()),
                 (QJsonObject{{"image", ""}, {"filter", false}}));
        // Two picks for "5", one for "55" and one removal make 4, and each of them sent one
        // signal.
        QCOMPARE(repo_->revision(), 4);
        QCOMPARE(revisions.size(), 4);
    }

    // The suffix of the file name wins, then that of the path, and .jpg is the last resort. Case
    // is dropped: "A.PNG" gives .png even though the path /x/a has no suffix.
    void suffixes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("suffix");
        QTest::addRow("HEIC becomes jpg") << "photo.HEIC"
                                          << "/var/tmp/photo.heic"
                                          << ".jpg";
        QTest::addRow("name lower-cased") << "A.PNG"
                                          << "/x/a"
                                          << ".png";
        QTest::addRow("name first") << "a.webp"
                                    << "/x/a.bmp"
                                    << ".webp";
        QTest::addRow("then the path") << "noext"
                                       << "/x/y.GIF"
                                       << ".gif";
        QTest::addRow("file URL") << ""
                                  << "file:///x/y.bmp"
                                  << ".bmp";
        // Only the text after the last dot counts, so the candidates are exe and gz. Neither is
        // kept as a picture suffix, and the answer falls back to .jpg; the inner .png is ignored.
        QTest::addRow("last dot only") << "a.png.exe"
                                       << "/x/a.tar.gz"
                                       << ".jpg";
        // The only dot belongs to the folder pics.png. The file itself is called photo and has no
        // suffix, so a search for the last dot in the whole path would wrongly find .png/photo.
        QTest::addRow("dot in a folder") << ""
                                         << "/x/pics.png/photo"
                                         << ".jpg";
        QTest::addRow("jpeg kept") << "b.jpeg"
                                   << ""
                                   << ".jpeg";
    }

    void suffixes()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, suffix);
        QCOMPARE(LocalChatBackgroundRepository::suffixOf(picture(path, name)), suffix);
    }

    // ASCII letters, digits, "-" and "_" stay as they are, and each other character turns into one
    // "_". The length is therefore kept: "../../etc/passwd" starts with six such characters and
    // gives six underscores before etc.
    void safeIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("safe");
        QTest::addRow("plain") << "group-12_a"
                               << "group-12_a";
        QTest::addRow("slash") << "a/b"
                               << "a_b";
        QTest::addRow("parent folder") << "../../etc/passwd"
                                       << "______etc_passwd";
        QTest::addRow("dots") << ".."
                              << "__";
        // The backslash and the trailing NUL are replaced one for one, so four characters go in
        // and "a_b_" comes out.
        QTest::addRow("backslash and NUL") << QStringLiteral("a\\b") + QChar(0) << "a_b_";
        QTest::addRow("non-ASCII") << "群1"
                                   << "_1";
    }

    void safeIds()
    {
        QFETCH(QString, id);
        QFETCH(QString, safe);
        QCOMPARE(LocalChatBackgroundRepository::safeIdOf(id), safe);
    }

    // Whatever the id, the copy lands inside the folder.
    void hostileIdsStayInsideTheFolder()
    {
        // The six characters of "../../" become six underscores, so the id turns into a plain file
        // name and no longer climbs out of the folder.
        const auto stored = pick("../../escape", picture(outsideFile("e.png"), "e.png"));
        QVERIFY(stored);
        QCOMPARE(stored->image, bgDir() + "/______escape.png");
        QCOMPARE(folderEntries(), QStringList{"______escape.png"});
        QVERIFY(!QFileInfo::exists(QDir(docs_->path()).absoluteFilePath("../../escape.png")));
    }

    // Two ids that differ only where one has "/" and the other "_" share one
    // file: the later pick replaces it, each keeps its own entry.
    void idsSharingASafeIdShareTheFile()
    {
        pick("a/b", picture(outsideFile("one.png", "ONE"), "one.png"));
        pick("a_b", picture(outsideFile("two.gif", "TWO"), "two.gif"));
        QCOMPARE(folderEntries(), QStringList{"a_b.gif"});
        QCOMPARE(repo_->load("a_b").image, bgDir() + "/a_b.gif");
        // The entry of "a/b" still names a_b.png although that file was replaced by a_b.gif.
        // load() returns what was stored and does not check that the file exists.
        QCOMPARE(repo_->load("a/b").image, bgDir() + "/a_b.png");
    }

    // A picture picked from the folder itself, the current file or an older
    // one of the conversation, is not lost.
    void pickingAFileOfTheFolderKeepsIt_data()
    {
        // pickedName changes only the name the picker reports. The path is 7.png in both rows, so
        // the second row asks for that picture to be stored under a different suffix.
        QTest::addColumn<QString>("pickedName");
        QTest::addColumn<QString>("expected");
        QTest::addRow("the same file") << "7.png"
                                       << "7.png";
        QTest::addRow("as another suffix") << "7.gif"
                                           << "7.gif";
    }

    void pickingAFileOfTheFolderKeepsIt()
    {
        QFETCH(QString, pickedName);
        QFETCH(QString, expected);
        pick("7", picture(outsideFile("p.png", "SEVEN"), "p.png"));
        // Source and old copy are the same file here. Clearing the conversation's old files before
        // the source has been read would destroy the only copy, so the bytes "SEVEN" must turn up
        // under the expected name.
        pick("7", picture(bgDir() + "/7.png", pickedName));
        QCOMPARE(folderEntries(), QStringList{expected});
        QCOMPARE(bytesOf(bgDir() + "/" + expected), QByteArray("SEVEN"));
        QCOMPARE(repo_->load("7").image, bgDir() + "/" + expected);
    }

    // Nothing picked, or a file that is gone by now: no result, nothing
    // stored or counted.
    void nothingUsablePicked_data()
    {
        QTest::addColumn<bool>("pickSomething");
        QTest::addColumn<QString>("line");
        QTest::addRow("nothing picked") << false << "";
        QTest::addRow("vanished file")
            << true << QStringLiteral("[聊天背景] 选中的文件已经不在了：%1");
    }

    void nothingUsablePicked()
    {
        QFETCH(bool, pickSomething);
        QFETCH(QString, line);
        const QString gone = outside_->filePath("gone.png");
        // The path is given as a file URL while the expected log line holds the plain path, so the
        // repository has to convert it before looking for the file.
        picker_.next = pickSomething ? QList<PickedMedia>{picture("file://" + gone, "gone.png")}
                                     : QList<PickedMedia>{};
        LogCapture logs;
        auto probe = run(repo_->pickImage("5"));
        // A vanished file is not an error for the caller: the task succeeds with an empty result,
        // just as when nothing was chosen, and only the log tells the two apart.
        QVERIFY(probe.succeeded());
        QVERIFY(!probe.value().has_value());
        QCOMPARE(logs.linesContaining(QStringLiteral("[聊天背景]")),
                 line.isEmpty() ? QStringList() : QStringList{line.arg(gone)});
        QVERIFY(!store_->getJson(CredentialStore::chatBackgroundKey("5")));
        QVERIFY(!QFileInfo::exists(bgDir() + "/5.png"));
        QCOMPARE(repo_->revision(), 0);
    }

    // A copy that fails reaches the caller before anything is stored.
    void aFailedCopyStoresNothing()
    {
        pick("5", picture(outsideFile("old.png", "OLD"), "old.png"));
        // A folder with something in it takes the name of the target file. A file cannot replace
        // it, so the copy to 5.jpg is bound to fail.
        QVERIFY(QDir().mkpath(bgDir() + "/5.jpg/inside"));
        picker_.next = {picture(outsideFile("new.jpg"), "new.jpg")};
        auto probe = run(repo_->pickImage("5"));
        QVERIFY(probe.failed());
        // Had the entry been written or the old file removed before the copy, the conversation
        // would now point at a picture that does not exist.
        QCOMPARE(repo_->load("5").image, bgDir() + "/5.png");
        QCOMPARE(bytesOf(bgDir() + "/5.png"), QByteArray("OLD"));
        QCOMPARE(repo_->revision(), 1);
    }

    // A new picture with the suffix of the current one whose copy fails (its
    // source cannot be read) leaves the current file and its entry as they were.
    void aFailedCopyOverTheSameNameKeepsTheOldFile()
    {
        pick("5", picture(outsideFile("old.png", "OLD"), "old.png"));
        // A regular file that even root cannot read from the start.
        QString unreadable = outsideFile("new.png", "NEW");
        QFile::setPermissions(unreadable, QFileDevice::Permissions());
        // Root ignores permission bits, so the test tries a real read. If a byte comes back it
        // switches to Linux's /proc/self/mem, which opens but fails at offset 0, as nothing is
        // mapped at address zero.
        if (QFile probe(unreadable); probe.open(QIODevice::ReadOnly) && !probe.read(1).isEmpty())
            unreadable = QStringLiteral("/proc/self/mem");
        // The name ends in .png so that the target is the existing 5.png; copying straight onto it
        // would lose the old bytes when the read fails.
        picker_.next = {picture(unreadable, "new.png")};
        auto probe = run(repo_->pickImage("5"));
        QVERIFY(probe.failed());
        QCOMPARE(repo_->load("5").image, bgDir() + "/5.png");
        QCOMPARE(bytesOf(bgDir() + "/5.png"), QByteArray("OLD"));
        // Hidden entries are listed as well, so this also shows that the failed copy left no
        // partial file.
        QCOMPARE(folderEntries(), QStringList{"5.png"});
        QCOMPARE(repo_->revision(), 1);

        // The next good copy replaces it whole.
        pick("5", picture(outsideFile("again.png", "NEW2"), "again.png"));
        QCOMPARE(folderEntries(), QStringList{"5.png"});
        QCOMPARE(bytesOf(bgDir() + "/5.png"), QByteArray("NEW2"));
    }

    // The filter is on for true, the number 1 and the text "1". The text "true" and the number 2
    // leave it off, and text that is not JSON reads as the default background instead of failing.
    void filterReadsOnlyTrueOneOrTextOne_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("filter");
        QTest::addColumn<QString>("image");
        QTest::addRow("text 1") << R"({"image":"/p.png","filter":"1"})" << true << "/p.png";
        QTest::addRow("text true") << R"({"image":"/p.png","filter":"true"})" << false << "/p.png";
        QTest::addRow("number 1") << R"({"image":"x","filter":1})" << true << "x";
        QTest::addRow("boolean") << R"({"image":"x","filter":true})" << true << "x";
        QTest::addRow("number 2") << R"({"filter":2})" << false << "";
        QTest::addRow("unreadable") << "{not json" << false << "";
        QTest::addRow("web image")
            << "{\"image\":\"https:\\/\\/cdn\\/x.png\"}" << false << "https://cdn/x.png";
    }

    void filterReadsOnlyTrueOneOrTextOne()
    {
        QFETCH(QString, stored);
        QFETCH(bool, filter);
        QFETCH(QString, image);
        // Writes the raw text past the repository, since its own writer would not produce these
        // odd forms.
        run(store_->setString(CredentialStore::chatBackgroundKey("9"), stored));
        QCOMPARE(repo_->load("9"), (ChatBackground{filter, image}));
    }

    // Only the background entries and our own folder go.
    void clearAllTouchesOnlyBackgrounds()
    {
        pick("1", picture(outsideFile("a.png"), "a.png"));
        pick("group-2", picture(outsideFile("b.gif"), "b.gif"));
        // Entries that have to survive: an unrelated one and two whose keys merely contain
        // "chat-bg". A loose match on that text would delete them.
        run(store_->setString("language", "en"));
        run(store_->setString("chat-bg", "not a background entry"));
        run(store_->setString("my-chat-bg-info1", "kept"));
        // A neighbour whose name begins like the background folder, and below it a file directly
        // in the documents folder; both must outlive the clearing.
        QVERIFY(QDir().mkpath(docs_->filePath("chat-bg-old")));
        QFile keep(docs_->filePath("chat-bg-old/keep.png"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        QFile db(docs_->filePath("app.db"));
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.close();

        auto probe = run(repo_->clearAll());
        QVERIFY(probe.succeeded());
        QVERIFY(!QFileInfo::exists(bgDir()));
        QVERIFY(QFileInfo::exists(docs_->filePath("chat-bg-old/keep.png")));
        QVERIFY(QFileInfo::exists(docs_->filePath("app.db")));
        QVERIFY(!store_->getJson(CredentialStore::chatBackgroundKey("1")));
        QVERIFY(!store_->getJson(CredentialStore::chatBackgroundKey("group-2")));
        QCOMPARE(store_->getString("language"), std::optional<QString>("en"));
        QCOMPARE(store_->getString("chat-bg"), std::optional<QString>("not a background entry"));
        QCOMPARE(store_->getString("my-chat-bg-info1"), std::optional<QString>("kept"));
        // Two picks and one clearing; the clearing counts once, however many conversations it
        // covers.
        QCOMPARE(repo_->revision(), 3);

        // Again, with no folder left: still fine, still counted.
        QVERIFY(run(repo_->clearAll()).succeeded());
        QCOMPARE(repo_->revision(), 4);
    }

    // A folder that is a link to somewhere else: the link goes, never what
    // it points at.
    void clearAllNeverFollowsALinkedFolder()
    {
        const QString target = outside_->filePath("elsewhere");
        QVERIFY(QDir().mkpath(target));
        QFile precious(target + "/precious.png");
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.close();
        // No picture is picked first, because the link needs the folder's name to be free.
        QVERIFY(QFile::link(target, bgDir()));

        QVERIFY(run(repo_->clearAll()).succeeded());
        // isSymLink() looks at the link itself, so this shows the link is gone, while the next
        // check shows its target kept the file.
        QVERIFY(!QFileInfo(bgDir()).isSymLink());
        QVERIFY(QFileInfo::exists(target + "/precious.png"));
    }

    // Without an absolute documents folder nothing is written or deleted.
    void aRelativeDocumentsFolderIsNeverUsed()
    {
        // A second repository on the same store and picker. A relative path would depend on the
        // directory the process happens to run in.
        LocalChatBackgroundRepository relative(*store_, picker_, [] { return QString("docs"); });
        QVERIFY(!relative.folder());
        picker_.next = {picture(outsideFile("a.png"), "a.png")};
        auto picking = run(relative.pickImage("1"));
        // The pick fails instead of returning an empty result, so the caller can tell a missing
        // folder from a cancelled pick.
        QVERIFY(picking.failed());
        QVERIFY(!store_->getJson(CredentialStore::chatBackgroundKey("1")));
        QVERIFY(run(relative.clearAll()).succeeded());
        // clearAll() succeeds and counts even without a folder, while the failed pick did not: 0 +
        // 1 = 1.
        QCOMPARE(relative.revision(), 1);
    }

    void providerNeedsAnOpenStore()
    {
        // Built directly on the backend and not opened, unlike the store that openWindow()
        // returns. The provider has to refuse it with a StateError when it is read, not later at
        // the first load.
        CredentialStore closed(prefs_->backend());
        WindowContainer container;
        container.overrideInstance(credentialStoreProvider, closed);
        try {
            (void)container.read(chatBackgroundRepositoryProvider);
            QFAIL("made without an open store");
        } catch (const StateError& e) {
            QCOMPARE(e.message(), QStringLiteral("CredentialStore 尚未初始化：请在 main() 中先 "
                                                 "await CredentialStore.init()"));
        }
    }
};

// Needs no display: a QCoreApplication provides the event queue that run() drains.
QTEST_GUILESS_MAIN(TestChatBackgroundRepository)
#include "tst_chat_background_repository.moc"
