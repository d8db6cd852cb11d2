#include "core/model/app_setting.h"
#include "core/platform/window_context.h"
#include "core/store/session_store.h"
#include "main_window_rig.h"
#include "qml_harness.h"
#include "shown_items.h"

#include <QQuickItem>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

void setRound(MainWindowRig& rig, bool round)
{
    SessionStore& session = rig.main->container().read(sessionStoreProvider);
    session.applySetting(session.state().setting.copyWith({.circleAvatar = round}));
}

// The painted picture of each shown avatar of that name under root.
QList<QQuickItem*> picturesOf(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> pictures;
    for (QQuickItem* avatar : shownItems(root, name))
        if (QQuickItem* picture = findItem(avatar, QStringLiteral("contactAvatarImage")))
            pictures.append(picture);
    return pictures;
}

// Every picture's corner radius is that share of its edge.
bool cornersAre(const QList<QQuickItem*>& pictures, double shareOfEdge)
{
    if (pictures.isEmpty())
        return false;
    for (QQuickItem* picture : pictures)
        if (picture->width() <= 0 ||
            qAbs(picture->property("radius").toReal() - picture->width() * shareOfEdge) > 0.01)
            return false;
    return true;
}

} // namespace

class TestAvatarSettings : public QObject {
    Q_OBJECT

private slots:
    // The chat's rows draw their avatars with the user's round-avatar
    // setting (rounded squares of 10 rpx on 80 without it), and follow a
    // change made while the chat is open.
    void chatRowsFollowTheRoundSetting()
    {
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.startWithStoredChat(rig.bob, 3));
        QVERIFY(rig.openChat(rig.bob));
        QVERIFY(rig.runUntil(
            [&] { return shownItems(rig.chatPage(), QStringLiteral("messageBubble")).size() == 3; }));
        rig.settle();
        const auto rows = [&] { return picturesOf(rig.chatPage(), QStringLiteral("messageAvatarPicture")); };
        QCOMPARE(rows().size(), 3);
        QVERIFY(cornersAre(rows(), 10.0 / 80));

        setRound(rig, true);
        rig.settle();
        QVERIFY(cornersAre(rows(), 0.5));
        rig.saveShot(QStringLiteral("chat-round-avatars-500"));
        setRound(rig, false);
        rig.settle();
        QVERIFY(cornersAre(rows(), 10.0 / 80));
        rig.stop();
    }

    // The desktop rail's avatar is the shared one: round with the setting,
    // a rounded square without, and the person placeholder when its
    // picture cannot be loaded.
    void theRailAvatarFollowsTheSetting_data()
    {
        QTest::addColumn<bool>("round");
        QTest::addColumn<double>("shareOfEdge");
        QTest::newRow("round") << true << 0.5;
        QTest::newRow("square") << false << 4.0 / 36;
    }
    void theRailAvatarFollowsTheSetting()
    {
        QFETCH(bool, round);
        QFETCH(double, shareOfEdge);
        MainWindowRig rig;
        rig.desktop = true;
        // Nothing listens there: the picture fails.
        rig.storedUser = {{QStringLiteral("displayName"), QStringLiteral("Ann")},
                          {QStringLiteral("avatar"), QStringLiteral("http://127.0.0.1:1/ann.png")}};
        QVERIFY(rig.start(true, 1200));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        setRound(rig, round);
        QVERIFY(rig.runUntil(
            [&] { return shownItem(rig.window(), QStringLiteral("desktopRailAvatar")) != nullptr; }));
        QQuickItem* rail = shownItem(rig.window(), QStringLiteral("desktopRailAvatarPicture"));
        QVERIFY(rail);
        QVERIFY(rig.runUntil([&] { return rail->property("showsPlaceholder").toBool(); }));
        QVERIFY(cornersAre(picturesOf(rig.window()->contentItem(),
                                      QStringLiteral("desktopRailAvatarPicture")),
                           shareOfEdge));
        QQuickItem* person = findItem(rail, QStringLiteral("contactAvatarPlaceholderIcon"));
        QVERIFY(person && person->isVisible());
        rig.saveShot(QStringLiteral("rail-avatar-%1-1200")
                         .arg(round ? QStringLiteral("round") : QStringLiteral("square")));
    }
};

QTEST_MAIN(TestAvatarSettings)
#include "tst_avatar_settings.moc"
