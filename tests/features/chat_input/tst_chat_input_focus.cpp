// A click anywhere in the chat's input box starts typing there, not only a
// click on the line of text itself.

#include "main_window_rig.h"
#include "qml_harness.h"
#include "window_taps.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

class TestChatInputFocus : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Numbers the folders: the phone row gets 1 and the desktop row 2, both inside one temporary
    // folder.
    int run_ = 0;

private slots:
    void init()
    {
        QVERIFY(home_.isValid());
        const QString base = home_.filePath(QString::number(++run_));
        // Set before the rig exists, so that whatever it stores under the XDG folders lands in
        // this run's own place.
        qputenv("XDG_DATA_HOME", QFile::encodeName(base + u"/data"_s));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + u"/config"_s));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(base + u"/cache"_s));
    }

    void aClickOnTheBoxBelowTheTextFocusesTheField_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << false << 500;
        QTest::newRow("desktop") << true << 1200;
    }
    void aClickOnTheBoxBelowTheTextFocusesTheField()
    {
        QFETCH(bool, desktop);
        QFETCH(int, width);
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        rig.desktop = desktop;
        QVERIFY(rig.startBound(width));
        rig.window()->requestActivate();
        QVERIFY(rig.openChat(rig.bob));
        QQuickItem* box = waitForShown(rig, u"chatInputBox"_s);
        QVERIFY(box);
        QQuickItem* field = findItem(rig.chatPage(), u"chatInputField"_s);
        QVERIFY(field);
        field->setProperty("text", u"draft"_s);
        // Takes the focus away first, so that only the click can explain the field having it
        // later.
        rig.window()->contentItem()->forceActiveFocus();
        QVERIFY(!field->hasActiveFocus());

        // Grabbing renders the window, so the geometry read next is that of a finished layout.
        rig.window()->grabWindow();
        const QRectF outer = box->mapRectToScene(box->boundingRect());
        // The field's parent is measured, not the field, so the click falls outside the whole area
        // around the text.
        const QRectF text = field->parentItem()->mapRectToScene(field->parentItem()->boundingRect());
        // The lower edge of the box, away from its buttons.
        const QPointF at(outer.right() - 12, outer.bottom() - 3);
        // Guards the premise: a point inside the text area would prove nothing about the rest of
        // the box.
        QVERIFY2(!text.contains(at), qPrintable(u"the text reaches the box's edge"_s));
        QTest::mouseClick(rig.window(), Qt::LeftButton, {}, at.toPoint());
        QVERIFY(rig.runUntil([&] { return field->hasActiveFocus(); }, 5000));
        // "draft" has five characters, so the caret stands at the end of the text.
        QCOMPARE(field->property("cursorPosition").toInt(), 5);
    }
};

QTEST_MAIN(TestChatInputFocus)
#include "tst_chat_input_focus.moc"
