// The contacts tab as a newcomer meets it, in the real main window: where
// the list opens, which letter each friend sits under after scrolling, and
// a friend accepted on the new-friends page joining the list at once.

#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "data/repo/contact_list_model.h"
#include "data/repo/contact_repository.h"
#include "fake_friend_state.h"
#include "features/home/home_tab_index.h"
#include "main_window_rig.h"
#include "qml_harness.h"
#include "window_taps.h"

#include <QAbstractItemModel>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

// Ann's friends, one or two a letter, and two that sort under "#".
const QStringList kFriends = {
    u"Alice"_s, u"Amy"_s,  u"Bob"_s,   u"Bella"_s, u"Carol"_s, u"Dan"_s,  u"Eve"_s,   u"Frank"_s,
    u"Grace"_s, u"Hank"_s, u"Ivy"_s,   u"Jack"_s,  u"Kate"_s,  u"Leo"_s,  u"Mia"_s,   u"Nick"_s,
    u"Olga"_s,  u"Paul"_s, u"Quinn"_s, u"Rita"_s,  u"Sam"_s,   u"Tom"_s,  u"Uma"_s,   u"Vic"_s,
    u"Wendy"_s, u"Xena"_s, u"Yuri"_s,  u"Zoe"_s,   u"小明"_s,  u"42 Club"_s};

QString letterOf(const QString& name)
{
    const QChar first = name.at(0).toUpper();
    return first >= u'A' && first <= u'Z' ? QString(first) : u"#"_s;
}

struct ContactsRig : MainWindowRig {
    FakeFriendState applies{server, session, chat};

    void seed()
    {
        const QString ann = addAnn();
        for (const QString& name : kFriends)
            chat.addFriends(ann, session.addUser(u"u"_s + QString::number(kFriends.indexOf(name)),
                                                 u"pw"_s, name));
    }

    [[nodiscard]] QQuickItem* list() const { return shownItem(*this, u"contactsList"_s); }

    // The user has a row in the list's model (shown once scrolled to).
    [[nodiscard]] bool listed(const QString& userId) const
    {
        auto* rows = qobject_cast<QAbstractItemModel*>(
            list()->property("model").value<QObject*>());
        if (!rows)
            return false;
        const int key = rows->roleNames().key("rowKey");
        for (int i = 0; i < rows->rowCount(); ++i)
            if (rows->index(i, 0).data(key).toString() == userId)
                return true;
        return false;
    }

    // The contacts tab, opened once the sign-in's sync has stored the
    // friends, as a user comes to it after the message tab.
    bool openContacts()
    {
        if (!settleOn(u"/"_s))
            return false;
        if (!runUntil([&] {
                return main->container().read(friendListProvider).count() >= kFriends.size();
            }))
            return false;
        main->container().read(homeTabIndexProvider).setIndex(1);
        return runUntil([&] {
            QQuickItem* count = shownItem(*this, u"contactsCountLine"_s);
            return count && count->property("text").toString() == u"%1 friends"_s.arg(kFriends.size())
                   && shownItem(*this, u"contactsEntry_newFriends"_s);
        });
    }

    // The list drawn: every shown text in it from the top down.
    [[nodiscard]] QList<std::pair<qreal, QString>> shownTexts() const
    {
        QList<std::pair<qreal, QString>> texts;
        QQuickItem* view = list();
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible())
                return;
            if (item->metaObject()->indexOfProperty("text") >= 0
                && item->inherits("QQuickText")) {
                const QRectF box = item->mapRectToItem(view, item->boundingRect());
                if (box.bottom() > 0 && box.top() < view->height())
                    texts.append({box.top(), item->property("text").toString()});
            }
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(view->property("contentItem").value<QQuickItem*>());
        std::sort(texts.begin(), texts.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        return texts;
    }

    // Every friend on screen sits under the header of its own letter; false
    // (with what was seen) otherwise.
    bool sectionsHold(QString* seen) const
    {
        QString header;
        bool any = false;
        for (const auto& [y, text] : shownTexts()) {
            seen->append(text + u' ');
            if (text.size() == 1 && (text == u"#" || (text.at(0) >= u'A' && text.at(0) <= u'Z'))) {
                header = text;
                continue;
            }
            if (!kFriends.contains(text))
                continue;
            // A friend above the first header on screen has its header off screen.
            if (header.isEmpty())
                continue;
            if (header != letterOf(text))
                return false;
            any = true;
        }
        return any;
    }

    void scrollTo(qreal fraction)
    {
        QQuickItem* view = list();
        const qreal top = view->property("originY").toReal();
        const qreal room = view->property("contentHeight").toReal() - view->height();
        view->setProperty("contentY", top + room * fraction);
        view->window()->grabWindow();
    }
};

} // namespace

class TestContactsWindow : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    int run_ = 0;

private slots:
    void init()
    {
        QVERIFY(home_.isValid());
        const QString base = home_.filePath(QString::number(++run_));
        qputenv("XDG_DATA_HOME", QFile::encodeName(base + u"/data"_s));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + u"/config"_s));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(base + u"/cache"_s));
    }

    // The tab opens at the top of its list, the friend applications first;
    // however far it is scrolled, each friend sits under its own letter,
    // "小明" and "42 Club" under "#" as the index bar says.
    void theListOpensAtItsTopAndEachFriendUnderItsLetter_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << false << 500;
        QTest::newRow("desktop frame") << true << 1200;
    }
    void theListOpensAtItsTopAndEachFriendUnderItsLetter()
    {
        QFETCH(bool, desktop);
        QFETCH(int, width);
        ContactsRig rig;
        rig.seed();
        rig.desktop = desktop;
        QVERIFY(rig.start(true, width));
        QVERIFY(rig.openContacts());
        QQuickItem* list = rig.list();
        list->window()->grabWindow();
        QCOMPARE(list->property("contentY").toReal(), list->property("originY").toReal());
        QQuickItem* first = shownItem(rig, u"contactsEntry_newFriends"_s);
        QVERIFY(qAbs(first->mapToItem(list, QPointF(0, 0)).y()) < 0.5);
        rig.saveShot(u"contacts-top-"_s + QString::number(width));
        QVERIFY(rig.runUntil([&] {
            return shownItem(rig, u"contactIndexBar"_s)
                   && shownItem(rig, u"contactIndexBar"_s)->property("letters").toStringList().endsWith(
                       u"#"_s);
        }));

        for (const qreal fraction : {1.0, 0.5, 0.2, 0.8, 0.0, 0.65}) {
            rig.scrollTo(fraction);
            QString seen;
            QVERIFY2(rig.sectionsHold(&seen), qPrintable(u"at %1: "_s.arg(fraction) + seen));
            if (fraction == 1.0) {
                QVERIFY2(seen.contains(u"# 小明 42 Club"_s) || seen.contains(u"# 42 Club 小明"_s),
                         qPrintable(seen));
                rig.saveShot(u"contacts-end-"_s + QString::number(width));
            }
        }
    }

    // Accepting an application on the desktop, with the contacts column
    // beside the page: the row turns to "Send message" and the new friend
    // is listed without waiting for another sync.
    void anAcceptedFriendJoinsTheListAtOnce()
    {
        ContactsRig rig;
        rig.seed();
        const QString ann = rig.addAnn();
        const QString ned = rig.session.addUser(u"ned"_s, u"pw"_s, u"Ned"_s);
        QVERIFY(rig.applies.apply(ned, ann, u"met at the meetup"_s) > 0);
        rig.desktop = true;
        QVERIFY(rig.start(true, 1200));
        QVERIFY(rig.openContacts());
        rig.router().push(u"/contacts/friend"_s);
        QVERIFY(rig.runUntil([&] { return rig.path() == u"/contacts/friend"; }, 20000));
        QVERIFY(clickShown(rig, u"newFriendsOption"_s));
        QVERIFY(clickShown(rig, u"dialogAction1"_s)); // agree
        QVERIFY(rig.runUntil([&] { return rig.chat.areFriends(ann, ned); }));

        QQuickItem* action = nullptr;
        QVERIFY(rig.runUntil([&] {
            action = shownItem(rig, u"newFriendsActionText"_s);
            return action && action->property("text").toString() == u"Send message"_s;
        }, 5000));
        QVERIFY(!shownItem(rig, u"newFriendsOption"_s));
        QVERIFY(rig.runUntil([&] { return rig.listed(ned); }, 5000));
        rig.saveShot(u"new-friend-accepted-1200"_s);
    }
};

QTEST_MAIN(TestContactsWindow)
#include "tst_contacts_window.moc"
