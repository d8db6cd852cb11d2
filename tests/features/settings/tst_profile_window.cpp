/*
 * Tests the profile page inside the real main window against the fake server. Each test function
 * starts a rig of its own, opens the page, writes values into the page's model by property name
 * and taps controls by object name. What happened is then read from the recorded requests, the
 * window's toasts and the session store. Anything that shapes a reply, such as a held path or the
 * avatar answer, has to be in place before the tap that sends the request.
 */
#include "dropped_replies.h"
#include "features/home/home_tab_index.h"
#include "settings_rig.h"

#include <QTemporaryDir>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// A small PNG on disk for the picker to hand out.
QString writePicture(const QTemporaryDir& dir)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("face.jpg"));
    // The format argument wins over the suffix, so face.jpg holds PNG data. The upload test
    // expects the part "ext" to say "png", which the file's name alone would not give.
    image.save(path, "PNG");
    return path;
}

} // namespace

class TestProfileWindow : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    void initTestCase()
    {
        // QtTest runs this once before the first test function, so the folders point into home_
        // before a window starts. home_ is a member because the directory is deleted together with
        // its object.
        QVERIFY(home_.isValid());
        useTemporaryHome(home_);
    }

    // Saving sends the four values as typed and shows the new name in the
    // mine tab; a form the rules refuse sends nothing.
    void theProfileSaves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        // An empty refusal means the save goes through; otherwise it is the translation key of the
        // expected toast.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("name and e-mail") << "Ann Lee" << "ann@example.com" << "";
        // Blanks around the address pass the check and are sent untrimmed: the test compares the
        // sent value with this exact text.
        QTest::newRow("e-mail with blanks around") << "Ann Lee" << " ann@example.com " << "";
        QTest::newRow("no e-mail") << "Ann Lee" << "" << "";
        QTest::newRow("blank name") << "  " << "" << "user.inputNickname";
        QTest::newRow("e-mail with a blank inside") << "Ann" << "ann @example.com"
                                                    << "common.correctEmail";
    }
    void theProfileSaves()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, refusal);
        SettingsRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.open(QStringLiteral("/mine/profile"), QStringLiteral("profilePage")));
        QObject* model = findItem(rig.window(), QStringLiteral("profilePage"))
                             ->property("model")
                             .value<QObject*>();
        QVERIFY(model);
        model->setProperty("realName", name);
        model->setProperty("email", email);
        if (QByteArray(QTest::currentDataTag()) == "name and e-mail")
            rig.saveShot(QStringLiteral("profile-500"));
        QVERIFY(rig.click(QStringLiteral("profileSaveButton")));
        if (!refusal.isEmpty()) {
            QVERIFY(rig.toasted(refusal));
            // The toast is awaited first, so the form has already been judged when the request log
            // is checked for being empty.
            QVERIFY(rig.server.requestsTo(QStringLiteral("/enterprise/im/updateUserInfo")).isEmpty());
            return;
        }
        QVERIFY(rig.toasted(QStringLiteral("common.saveOk")));
        const auto sent = rig.server.requestsTo(QStringLiteral("/enterprise/im/updateUserInfo"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonObject().value(u"realname").toString(), name);
        QCOMPARE(sent.first().jsonObject().value(u"email").toString(), email);
        // Read without waiting: the store must hold the new name by the time the success toast is
        // out.
        QCOMPARE(rig.sessionStore().state().user->realName, name);

        rig.router().go(QStringLiteral("/"));
        rig.container().read(homeTabIndexProvider).setIndex(3);
        // textOf() gives "<missing>" while there is no such item, so the wait goes on until the
        // mine tab shows the name.
        QVERIFY(rig.runUntil(
            [&] { return textOf(findItem(rig.window(), QStringLiteral("mineName"))) == name; }));
    }

    // Each row's title shows whole beside its value or input, in the phone
    // layout and in the desktop pane (at 900 px the inputs' fixed width cut
    // "Nickname" to "Ni…").
    void theTitlesStayWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << 500;
        QTest::newRow("narrow desktop") << 900;
        QTest::newRow("wide desktop") << 1200;
    }
    void theTitlesStayWhole()
    {
        QFETCH(int, width);
        SettingsRig rig;
        // 900 and 1200 take the desktop layout, 500 the phone one; the flag is set before start()
        // brings up the window.
        rig.desktop = width >= 900;
        QVERIFY(rig.start({{QStringLiteral("account"), QStringLiteral("ann")},
                           {QStringLiteral("realname"), QStringLiteral("Ann")},
                           {QStringLiteral("email"), QStringLiteral("ann.lee@example.com")}},
                          width));
        QVERIFY(rig.open(QStringLiteral("/mine/profile"), QStringLiteral("profilePage")));
        QQuickItem* page = findShownItem(rig.window(), QStringLiteral("profilePage"));
        QVERIFY(page);
        // Rendering a frame finishes pending layout before "truncated" is read; the returned image
        // is not needed.
        rig.window()->grabWindow();
        rig.saveShot(QStringLiteral("profile-%1").arg(width));
        int titles = 0;
        for (QQuickItem* item : page->findChildren<QQuickItem*>(QStringLiteral("mineListItemTitle"))) {
            if (!item->isVisible() || item->property("text").toString().isEmpty())
                continue;
            ++titles;
            QVERIFY2(!item->property("truncated").toBool(),
                     qPrintable(item->property("text").toString()));
        }
        // Without a lower bound the loop would also pass when it found no title at all.
        QVERIFY(titles >= 4);
    }

    // A picked picture goes up as a multipart upload declared "png"; the
    // address of the reply becomes the user's avatar. A reply without an
    // address changes nothing and says so.
    void theAvatarUploads_data()
    {
        QTest::addColumn<QJsonValue>("replyData");
        QTest::addColumn<QString>("avatar");
        const QString url = QStringLiteral("https://cdn.example/a.png");
        // The first three replies carry the same address in different shapes; an empty avatar
        // column marks the replies without one.
        QTest::newRow("url") << QJsonValue(QJsonObject{{QStringLiteral("url"), url}}) << url;
        QTest::newRow("text") << QJsonValue(url) << url;
        QTest::newRow("path") << QJsonValue(QJsonObject{{QStringLiteral("path"), url}}) << url;
        QTest::newRow("no address") << QJsonValue(QJsonObject{}) << "";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
    }
    void theAvatarUploads()
    {
        QFETCH(QJsonValue, replyData);
        QFETCH(QString, avatar);
        // Declared before the rig, so the picture's folder outlives the window that uses it.
        QTemporaryDir dir;
        SettingsRig rig;
        rig.profiles.setAvatarReplyData(replyData);
        QVERIFY(rig.start());
        QVERIFY(rig.open(QStringLiteral("/mine/profile"), QStringLiteral("profilePage")));
        // The fake picker keeps a reference to pickedFile, so a path set after start() still
        // reaches it.
        rig.pickedFile = writePicture(dir);
        QVERIFY(rig.click(QStringLiteral("profileAvatarRow")));
        QVERIFY(rig.runUntil([&] {
            return !rig.server.requestsTo(QStringLiteral("/common/upload/uploadAvatar")).isEmpty();
        }));
        const auto upload = rig.server.requestsTo(QStringLiteral("/common/upload/uploadAvatar")).first();
        QVERIFY(upload.part(u"file"));
        QVERIFY(upload.part(u"file")->fileName.has_value());
        QVERIFY(upload.part(u"ext"));
        QCOMPARE(upload.part(u"ext")->bytes, QByteArray("png"));
        if (avatar.isEmpty()) {
            QVERIFY(rig.toasted(QStringLiteral("network.error")));
            // The default user is stored without an avatar, so empty means unchanged.
            QCOMPARE(rig.sessionStore().state().user->avatar, QString());
        } else {
            QVERIFY(rig.runUntil([&] { return rig.sessionStore().state().user->avatar == avatar; }));
        }
        QVERIFY(rig.runUntil([&] {
            return !findItem(rig.window(), QStringLiteral("profilePage"))
                        ->property("model")
                        .value<QObject*>()
                        ->property("uploading")
                        .toBool();
        }));
    }

    // A save or an upload whose reply went without any answer frees its
    // control: the next press sends again.
    void anActionThatBrokeOffFreesItsControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("path");
        // Names the model property that is true while the request runs. A QByteArray passes
        // straight to property(), which takes a const char*.
        QTest::addColumn<QByteArray>("flag");
        QTest::newRow("save") << "profileSaveButton" << "/enterprise/im/updateUserInfo"
                              << QByteArray("saving");
        QTest::newRow("avatar") << "profileAvatarRow" << "/common/upload/uploadAvatar"
                                << QByteArray("uploading");
    }
    void anActionThatBrokeOffFreesItsControl()
    {
        QFETCH(QString, control);
        QFETCH(QString, path);
        QFETCH(QByteArray, flag);
        QTemporaryDir dir;
        SettingsRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.open(QStringLiteral("/mine/profile"), QStringLiteral("profilePage")));
        QObject* model = findItem(rig.window(), QStringLiteral("profilePage"))
                             ->property("model")
                             .value<QObject*>();
        QVERIFY(model);
        model->setProperty("realName", QStringLiteral("Ann Lee"));
        rig.pickedFile = writePicture(dir);
        // Held before the tap; otherwise the reply could arrive before the busy flag is checked.
        rig.server.holdNext(path);
        QVERIFY(rig.click(control));
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }));
        QVERIFY(model->property(flag).toBool());
        QCOMPARE(dropRepliesTo(rig.container(), path), 1);
        QVERIFY(rig.runUntil([&] { return !model->property(flag).toBool(); }));

        QVERIFY(rig.click(control));
        // The log still holds the dropped attempt, so 2 means one new request. Waiting for it
        // first keeps the flag check below from passing before the second attempt has begun.
        QVERIFY(rig.runUntil([&] { return rig.server.requestsTo(path).size() == 2; }));
        QVERIFY(rig.runUntil([&] { return !model->property(flag).toBool(); }));
    }
};

QTEST_MAIN(TestProfileWindow)
#include "tst_profile_window.moc"
