// Ann and Bob in a voice call on one fake server, and Ann's sound output
// cannot open. The screen that shows her call says once that Bob cannot be
// heard on this device, and the call goes on for both. Once with the media
// in the main window, once in the call windows, as the product runs.
#include "call_network.h"
#include "call_screen_fixture.h"
#include "qml_harness.h"

#include "core/platform/time_providers.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/ui/velic_toast_layer.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

const QString kNotice = QStringLiteral("The other person can't be heard on this device");

// The window that shows the client's call: its call window, else the main one.
WindowContext* callScreenOf(CallClient& client, bool inWindow)
{
    if (!inWindow)
        return client.main;
    for (const WindowInfo& info : client.harness.hub().list())
        if (WindowContext* w = client.harness.hub().window(info.id); w && !w->isMain())
            return w;
    return nullptr;
}

// The toasts a window put on screen, each once however long it stays.
struct ShownToasts {
    QStringList shown;
    QString current;

    void watch(WindowContext& window)
    {
        VelicToastLayer* layer = &window.container().read(velicToastLayerProvider);
        QObject::connect(layer, &VelicToastLayer::toastChanged, layer, [this, layer] {
            const bool showing = !layer->message().isEmpty() && !layer->isFading();
            if (showing && layer->message() != current)
                shown << layer->message();
            current = showing ? layer->message() : QString();
        });
    }
};

QString toastOnScreen(WindowContext* window)
{
    QQuickItem* text = window && window->window()
                           ? findShownItem(window->window(), QStringLiteral("toastMessage"))
                           : nullptr;
    return text ? text->property("text").toString() : QString();
}

void saveShown(WindowContext* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
    if (folder.isEmpty() || !window || !window->window())
        return;
    QDir().mkpath(folder);
    // The toast as it stands once faded in.
    QQuickItem* card = findShownItem(window->window(), QStringLiteral("toastCard"));
    if (QObject* fadeIn = card ? findByName(card->parentItem(), QStringLiteral("toastFadeIn")) : nullptr)
        QMetaObject::invokeMethod(fadeIn, "complete");
    QCoreApplication::processEvents();
    window->window()->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

class TestCallSoundOutput : public QObject {
    Q_OBJECT

private slots:
    void thePeerUnheardHereIsSaidOnce_data()
    {
        QTest::addColumn<bool>("inWindow");
        QTest::newRow("media in the main window") << false;
        QTest::newRow("media in the call windows") << true;
    }

    void thePeerUnheardHereIsSaidOnce()
    {
        QFETCH(bool, inWindow);
        CallNetwork net;
        QVERIFY(net.startServer());
        CallClient& ann = net.add(QStringLiteral("ann"), QStringLiteral("Ann"));
        CallClient& bob = net.add(QStringLiteral("bob"), QStringLiteral("Bob"));
        ann.soundOutput = QStringLiteral("nosuchsink");
        for (CallClient* client : {&ann, &bob}) {
            const QString output = client->soundOutput;
            if (inWindow)
                QVERIFY(useCallWindowsWithEngines(*client, [output](WindowContainer& c) {
                    return testPatternEngine(c.read(schedulerProvider), false, {}, output);
                }));
            QVERIFY(client->start(net.server.origin(), net.sessions, client->userId,
                                  client == &ann ? QStringLiteral("Ann") : QStringLiteral("Bob")));
        }
        QVERIFY(net.waitAllHome());

        callFromChat(ann, bob, QStringLiteral("Bob"));
        QVERIFY(net.waitFor([&] {
            return ann.phase() == CallPhase::outgoing && bob.phase() == CallPhase::incoming &&
                   callScreenOf(ann, inWindow) && callScreenOf(bob, inWindow);
        }));
        ShownToasts annSees;
        ShownToasts bobSees;
        annSees.watch(*callScreenOf(ann, inWindow));
        bobSees.watch(*callScreenOf(bob, inWindow));
        const QString answer =
            inWindow ? QStringLiteral("callButton_answer") : QStringLiteral("callControl_answer");
        QQuickItem* answerButton = nullptr;
        QVERIFY(net.waitFor([&] {
            QQuickWindow* w = inWindow ? callWindowOf(bob) : nullptr;
            answerButton = inWindow ? (w && w->isVisible() ? findItem(w, answer) : nullptr)
                                    : bob.inTop(answer);
            return answerButton != nullptr;
        }));
        QVERIFY(tapItem(answerButton));
        QVERIFY(net.waitFor([&] {
            return ann.phase() == CallPhase::connected && bob.phase() == CallPhase::connected;
        }));

        // Bob's sound reaches Ann's device and plays nowhere: her call's
        // screen says so, in the screen's language.
        QVERIFY2(net.waitFor([&] { return toastOnScreen(callScreenOf(ann, inWindow)) == kNotice; }),
                 qPrintable(annSees.shown.join(u" | ")));
        QVERIFY(ann.controller().state().soundUnheard);
        saveShown(callScreenOf(ann, inWindow),
                  inWindow ? QStringLiteral("call_window_peer_unheard")
                           : QStringLiteral("call_peer_unheard_500"));

        // Once, and only there; the call goes on for both.
        net.pass(10'000);
        QCOMPARE(annSees.shown.count(kNotice), 1);
        QVERIFY2(!bobSees.shown.contains(kNotice), qPrintable(bobSees.shown.join(u" | ")));
        QVERIFY(!bob.controller().state().soundUnheard);
        if (inWindow)
            QVERIFY(!ann.toasts().contains(kNotice));
        QCOMPARE(ann.phase(), CallPhase::connected);
        QCOMPARE(bob.phase(), CallPhase::connected);
        QVERIFY(ann.controller().state().hasRemoteStream);
    }
};

QTEST_MAIN(TestCallSoundOutput)
#include "tst_call_sound_output.moc"
