/*
 * Checks when VelicToastLayer shows, replaces, renews, fades and removes its toast. ToastStory
 * runs small text scripts against a layer attached to a ToastOverlay in a window, with a fake
 * scheduler in place of real time. Many scripts stop 1 ms short of a limit, look, and then step
 * onto it, so a limit that moves either way is noticed. The other tests use the layer directly, to
 * check that long or marked up text stays literal and inside its card, and that destroying the
 * layer leaves nothing behind.
 */
#include "core/ui/velic_toast_layer.h"
#include "fake_scheduler.h"
#include "qml_harness.h"
#include "qml_test_window.h"

#include <QQuickItem>
#include <QTest>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::findItem;
using tessaro::test::UiTestWindow;

namespace {

// The overlay has no layer at first; whoever uses this window sets its toastLayer property.
const QByteArray kWindow = R"(
Window {
    ToastOverlay { objectName: "overlay" }
}
)";

// A script of one toast story, one step per entry:
//   show MSG [label=TEXT] [cb]   post a toast (cb: with an action callback)
//   renew MSG [ms=N]             give MSG its whole time (or N ms) from now
//   +N                           let N ms pass
//   =MSG / ~MSG                  MSG is the one toast on screen, still / fading
//   -                            no toast on screen
//   button / nobutton            the action button is / is not shown
//   tap                          click the action button
//   calls=N                      the action callback has run N times
//   dropview                     the toast's view disappears on its own
//   faded                        the view reports its fade-out finished
//   nooverlay / overlay          the overlay goes away / comes back
class ToastStory {
public:
    // If the window did not load, overlay_ stays null and ready() reports it. A test has to check
    // ready() before run(), because the steps use overlay_ without looking.
    ToastStory() : scheduler_(clock_), ui_(kWindow, 900, 700), layer_(scheduler_)
    {
        if (!ui_.window)
            return;
        overlay_ = findItem(ui_.window.get(), QStringLiteral("overlay"));
        overlay_->setProperty("toastLayer", QVariant::fromValue(&layer_));
    }

    // Checks both directions: the overlay was found, and setting its property made the layer point
    // back to it.
    [[nodiscard]] bool ready() const { return overlay_ && layer_.overlay() == overlay_; }

    // A failed check returns from runStep alone, so the loop has to ask QTest whether the test has
    // failed. It stops at the first failure and names the step, since the reported line is the
    // same for many scripts.
    void run(const QStringList& script)
    {
        for (const QString& step : script) {
            runStep(step);
            if (QTest::currentTestFailed()) {
                qWarning().noquote() << "failed at step:" << step;
                return;
            }
        }
    }

private:
    // Counts the visible toasts among the overlay's children without asking the layer, so a toast
    // left behind by a replacement is found too.
    QList<QQuickItem*> views() const
    {
        QList<QQuickItem*> found;
        for (QQuickItem* child : overlay_->childItems())
            if (child->objectName() == QLatin1String("toastView") && child->isVisible())
                found.append(child);
        return found;
    }

    // Steps are split at spaces, so a message or label in a script cannot contain one.
    void runStep(const QString& step)
    {
        const QStringList words = step.split(u' ', Qt::SkipEmptyParts);
        const QString& op = words.first();
        if (op == QLatin1String("show")) {
            QString label;
            bool withCallback = false;
            // Words 0 and 1 are the step's name and the message. From "label=Go", mid(6) drops
            // "label=" and leaves "Go".
            for (const QString& word : words.mid(2)) {
                if (word.startsWith(QLatin1String("label=")))
                    label = word.mid(6);
                else if (word == QLatin1String("cb"))
                    withCallback = true;
            }
            // Stays empty without "cb", which the layer must treat as having no action.
            std::function<void()> callback;
            if (withCallback)
                callback = [this] {
                    // Counted before the checks, since a failed check leaves the lambda and the
                    // count would then be wrong as well.
                    ++calls_;
                    // The toast is already gone when its action runs.
                    QVERIFY(layer_.message().isEmpty());
                    QVERIFY(views().isEmpty());
                };
            layer_.show(words.at(1), label, callback);
        } else if (op == QLatin1String("renew")) {
            // "ms=3000" gives 3000. Without it the message gets its usual time.
            if (words.size() > 2 && words.at(2).startsWith(QLatin1String("ms=")))
                layer_.renew(words.at(1), words.at(2).mid(3).toLongLong());
            else
                layer_.renew(words.at(1));
        } else if (op.startsWith(u'+')) {
            scheduler_.advance(op.mid(1).toLongLong());
        } else if (op.startsWith(u'=') || op.startsWith(u'~')) {
            // The layer's own state and the item on screen are checked separately, as either could
            // be right while the other lags behind.
            const QString message = op.mid(1);
            QCOMPARE(layer_.message(), message);
            QCOMPARE(layer_.isFading(), op.startsWith(u'~'));
            const auto shown = views();
            // Must hold before first() is used, and fails if an old toast is still visible beside
            // the new one.
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first(), layer_.view());
            QCOMPARE(shown.first()->property("message").toString(), message);
            QCOMPARE(shown.first()->property("fading").toBool(), op.startsWith(u'~'));
        } else if (op == QLatin1String("-")) {
            QCOMPARE(layer_.message(), QString());
            QVERIFY(!layer_.view());
            QVERIFY(views().isEmpty());
        } else if (op == QLatin1String("button") || op == QLatin1String("nobutton")) {
            QVERIFY(layer_.view());
            QQuickItem* button = findItem(layer_.view(), QStringLiteral("toastAction"));
            QVERIFY(button);
            // The button item exists in both cases, so its visibility is what tells them apart.
            QCOMPARE(button->isVisible(), op == QLatin1String("button"));
        } else if (op == QLatin1String("tap")) {
            QVERIFY(layer_.view());
            QQuickItem* button = findItem(layer_.view(), QStringLiteral("toastAction"));
            const QPointF centre =
                button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
            QTest::mouseClick(ui_.window.get(), Qt::LeftButton, {}, centre.toPoint());
        } else if (op.startsWith(QLatin1String("calls="))) {
            QCOMPARE(calls_, op.mid(6).toInt());
        } else if (op == QLatin1String("dropview")) {
            QVERIFY(layer_.view());
            // Deletes the item behind the layer's back. The layer has to notice that its view is
            // gone and still end the toast on time.
            delete layer_.view();
        } else if (op == QLatin1String("faded")) {
            QVERIFY(layer_.view());
            // Makes the report with the layer and key that the view itself carries. The call goes
            // by name, so the argument type given to Q_ARG has to match the slot's parameter.
            QMetaObject::invokeMethod(layer_.view()->property("toastLayer").value<QObject*>(),
                                      "fadeFinished",
                                      Q_ARG(int, layer_.view()->property("toastKey").toInt()));
        } else if (op == QLatin1String("nooverlay")) {
            // A typed null pointer keeps the variant convertible to the property's type.
            QVERIFY(overlay_->setProperty("toastLayer",
                                          QVariant::fromValue<VelicToastLayer*>(nullptr)));
            QVERIFY(!layer_.overlay());
        } else if (op == QLatin1String("overlay")) {
            QVERIFY(overlay_->setProperty("toastLayer", QVariant::fromValue(&layer_)));
            QCOMPARE(layer_.overlay(), overlay_);
        } else {
            // A misspelt step fails here; otherwise it would be skipped and the script would pass
            // without checking anything.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }

    // The order matters: the scheduler uses the clock, and the layer uses the scheduler. As
    // members are destroyed in reverse, the layer goes while the window and the scheduler still
    // exist.
    FakeClock clock_;
    FakeScheduler scheduler_;
    UiTestWindow ui_;
    VelicToastLayer layer_;
    // Belongs to the window in ui_, so it must not be deleted here.
    QQuickItem* overlay_ = nullptr;
    int calls_ = 0;
};

} // namespace

class TestVelicToastLayer : public QObject {
    Q_OBJECT

private slots:
    // The first row shows the pattern: after +1799 the toast is still, +1 makes 1800 ms and it
    // fades, +339 leaves it fading, and +1 makes 340 ms of fade and removes it. Other rows use the
    // sum, 2140, to go straight to the end.
    void toastRulesAndTimings_data()
    {
        QTest::addColumn<QStringList>("script");

        QTest::newRow("plain toast: 1.8 s, then a fade of at most 340 ms") << QStringList{
            "show A", "=A", "nobutton", "+1799", "=A", "+1", "~A", "+339", "~A", "+1", "-"};
        // A label alone already gives the longer time, but the button needs a callback as well.
        // The next row has it the other way round.
        QTest::newRow("label without callback: 6 s and no button")
            << QStringList{"show A label=Go", "nobutton", "+5999", "=A", "+1", "~A", "+340", "-"};
        QTest::newRow("callback without label: 6 s and no button")
            << QStringList{"show A cb", "nobutton", "+5999", "=A", "+1", "~A"};
        QTest::newRow("label and callback: 6 s with the button")
            << QStringList{"show A label=Go cb", "button", "+5999", "=A", "+1", "~A", "calls=0"};
        // The times add up from the first show: 1000 + 799 = 1799 is still, and one more starts
        // the fade. A restarted timer would keep the toast still until 2800.
        QTest::newRow("same message again is ignored and keeps its timer")
            << QStringList{"show A", "+1000", "show A", "=A", "+799", "=A", "+1", "~A"};
        QTest::newRow("same message with an action is still ignored")
            << QStringList{"show A", "+1000", "show A label=Go cb", "nobutton", "+800", "~A"};
        QTest::newRow("another message replaces at once with a fresh timer")
            << QStringList{"show A", "+1000", "show B", "=B", "+1799", "=B", "+1", "~B"};
        QTest::newRow("another message replaces a fading one without waiting")
            << QStringList{"show A", "+1800", "~A", "show B", "=B", "+1799", "=B", "+1", "~B"};
        // A's fade would end at 1800 + 340 = 2140. B is shown at 1900, so +240 lands exactly there
        // and B must stay. After +1459 B is 1699 ms old, still short of its own 1800.
        QTest::newRow("the replaced toast's fade limit leaves the new one alone")
            << QStringList{"show A", "+1800", "~A", "+100", "show B", "+240", "=B", "+1459", "=B"};
        // The ignored show must not stop the fade either: 340 ms after it began the toast is gone.
        QTest::newRow("same message while fading is ignored")
            << QStringList{"show A", "+1800", "show A", "~A", "+340", "-"};
        QTest::newRow("after its fade the same message shows again")
            << QStringList{"show A", "+2140", "-", "show A", "=A", "+1800", "~A"};
        // The fade is reported as finished at 1940. The +200 then passes 2140, where the limit
        // would have ended it, and nothing may happen there.
        QTest::newRow("a finished fade removes it before the limit")
            << QStringList{"show A", "+1800", "+140", "faded", "-", "+200", "-", "show A", "=A"};
        QTest::newRow("a fade report for a toast not fading is ignored")
            << QStringList{"show A", "+100", "faded", "=A"};
        // The view is deleted at 1000 and the time is up at 1800. With nothing left to fade, the
        // 340 ms are skipped.
        QTest::newRow("a toast whose view is gone is removed at once when it ends")
            << QStringList{"show A", "+1000", "dropview", "+799", "+1", "-"};
        // The toast is dropped, not kept for later: the layer's message is empty straight after
        // show. Once the overlay is back, a new show works as usual.
        QTest::newRow("without an overlay toasts are dropped")
            << QStringList{"nooverlay", "show A", "-", "+6000", "-", "overlay", "show A", "=A"};
        QTest::newRow("renewed on screen: its whole time again from then")
            << QStringList{"show A", "+1000", "renew A", "=A", "+1799", "=A", "+1", "~A"};
        // At 1900 the toast is 100 ms into its fade. Renewing must stop that fade, or the toast
        // would go at 2140 and not last its new 1800 ms.
        QTest::newRow("renewed while fading: back for its whole time")
            << QStringList{"show A", "+1900", "~A", "renew A", "=A", "+1799", "=A", "+1", "~A"};
        // The 3000 ms count from the renewal at 1000 and are not added to the 800 that were left.
        QTest::newRow("renewed for longer: that long from then")
            << QStringList{"show A", "+1000", "renew A ms=3000", "=A", "+2999", "=A", "+1", "~A"};
        QTest::newRow("renewed for longer after it went: shown again that long") << QStringList{
            "show A", "+2140", "-", "renew A ms=3000", "=A", "+2999", "=A", "+1", "~A"};
        QTest::newRow("renewing another message shows it in place")
            << QStringList{"show A", "renew B", "=B", "+1799", "=B", "+1", "~B"};
        // The later +6000 goes past the toast's original time, and neither a second call nor a new
        // toast may come from it.
        QTest::newRow("tapping the action removes the toast, then calls back") << QStringList{
            "show A label=Go cb", "+3000", "tap", "-", "calls=1", "+6000", "-", "calls=1"};
    }
    void toastRulesAndTimings()
    {
        QFETCH(QStringList, script);
        // A new story for each row, so the clock and the count of calls start from zero.
        ToastStory story;
        QVERIFY(story.ready());
        story.run(script);
    }

    // The last two rows both need more than one line. The 300 letters have no space to break at,
    // so that row passes only if the text can also wrap inside a word.
    void messagesAreShownAsWritten_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("wraps");

        QTest::newRow("markup") << QStringLiteral(
                                       "<b>bold</b> <img src=\"https://example.invalid/x.png\">")
                                << false;
        QTest::newRow("entity") << QStringLiteral("a &amp; b &lt;i&gt;") << false;
        QTest::newRow("long words") << QString(QStringLiteral("请稍后再试 ").repeated(30)) << true;
        QTest::newRow("one unbroken word") << QString(300, u'x') << true;
    }
    void messagesAreShownAsWritten()
    {
        QFETCH(QString, message);
        QFETCH(bool, wraps);

        FakeClock clock;
        FakeScheduler scheduler(clock);
        UiTestWindow ui(kWindow, 900, 700);
        QVERIFY(ui.window);
        // Declared after the scheduler and the window, so it is destroyed before them.
        VelicToastLayer layer(scheduler);
        findItem(ui.window.get(), QStringLiteral("overlay"))
            ->setProperty("toastLayer", QVariant::fromValue(&layer));
        layer.show(message);
        QVERIFY(layer.view());
        ui.render();

        QQuickItem* text = findItem(layer.view(), QStringLiteral("toastMessage"));
        QQuickItem* card = findItem(layer.view(), QStringLiteral("toastCard"));
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(text->property("text").toString(), message);
        // The card may take at most 60 percent of the window: 540 of 900 px.
        QVERIFY(card->width() <= 0.6 * 900);
        QCOMPARE(text->property("lineCount").toInt() > 1, wraps);
        // The text stays inside its card.
        const QRectF inCard =
            text->mapRectToItem(card, QRectF(0, 0, text->width(), text->height()));
        QVERIFY(QRectF(0, 0, card->width(), card->height()).contains(inCard));
        // The item's own box can fit while the text runs out of it, because contentWidth includes
        // any part that did not wrap. The half pixel allows for rounding.
        QVERIFY(text->property("contentWidth").toReal() <= text->width() + 0.5);
    }

    // Destroys a layer while its toast is on screen and the window lives on, so the toast must go
    // with the layer and not with the window.
    void theLayerGoesQuietlyWithItsToast()
    {
        FakeClock clock;
        FakeScheduler scheduler(clock);
        UiTestWindow ui(kWindow, 900, 700);
        QVERIFY(ui.window);
        // Turns null when the item is destroyed, which makes the check after the block possible
        // without touching a dead item.
        QPointer<QQuickItem> view;
        {
            VelicToastLayer layer(scheduler);
            findItem(ui.window.get(), QStringLiteral("overlay"))
                ->setProperty("toastLayer", QVariant::fromValue(&layer));
            layer.show(QStringLiteral("A"));
            view = layer.view();
            QVERIFY(view);
        }
        QVERIFY(!view);
        // A timer still waiting here would later call into the destroyed layer.
        QCOMPARE(scheduler.pending(), std::size_t(0));
    }
};

QTEST_MAIN(TestVelicToastLayer)
#include "tst_velic_toast_layer.moc"
