/*
 * Drives the overlay presenter through a real QML window and checks what its dialogs, prompts,
 * sheets, menus and success check show and answer. A test usually builds a Fixture, starts an
 * overlay through collect, which gives a result to watch, finds the overlay's objects by name,
 * then sends a mouse or key event and reads the result again. The result has to be pending before
 * the gesture and done after it. Closed pop-ups linger until deferred deletion, so tests that look
 * for their absence flush first. Functions ending in _data supply the rows for the test whose name
 * they extend.
 */
#include "core/i18n/app_i18n.h"
#include "core/theme/app_theme.h"
#include "core/theme/rpx.h"
#include "core/ui/overlay_presenter.h"
#include "fake_scheduler.h"
#include "overlay_answer.h"
#include "qml_harness.h"
#include "qml_test_window.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>

using namespace tessaro;
using tessaro::test::collect;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::UiTestWindow;

namespace {

// The window has two places to open overlays from: "page" lies in an RpxScope 420 wide, while
// "wide" fills the window outside that scope, so scaling can be compared between them. The three
// FromQml functions reach the presenter through script callbacks and leave the outcome in answer
// or error. The sheet body reports 100 * Rpx.unit as "hundred", which shows the scale that applies
// inside a sheet.
const QByteArray kWindow = R"(
Window {
    id: window
    property OverlayPresenter presenter
    property var answer: "none"
    property string error
    function confirmFromQml() {
        try {
            presenter.showVelicConfirm(page, "Delete it?", {danger: true, confirmLabel: "Delete"},
                                       function(ok) { window.answer = ok })
        } catch (e) {
            window.error = e.message
        }
    }
    function promptFromQml() {
        presenter.showTextPrompt(page, " name ", "Rename", function(text) { window.answer = text })
    }
    function menuFromQml() {
        presenter.showAppContextMenu(page, Qt.point(40, 50),
                                     [{value: {id: 7}, label: "Pin"}, {value: "copy", label: "Copy"}],
                                     function(value) { window.answer = value })
    }

    RpxScope {
        width: 420; height: parent.height
        Item { objectName: "page"; id: page; anchors.fill: parent }
    }
    Item { objectName: "wide"; anchors.fill: parent }
    property Component sheetContent: Component {
        Item {
            objectName: "sheetBody"
            property OverlaySession sheet
            property real hundred: 100 * Rpx.unit
            implicitHeight: window.bodyHeight
            Button {
                objectName: "pick"
                width: 120; height: 40
                onClicked: parent.sheet.close("picked")
            }
        }
    }
    property real bodyHeight: 300
    property Component dialogContent: Component {
        Rectangle { objectName: "customContent"; width: parent ? parent.width : 0; height: 80 }
    }
}
)";

// The dialog text on its own, without a presenter. The scope is 300 wide, so one design pixel is
// 300 / 750 = 0.4 px here, whatever the width of the window around it.
const QByteArray kDialogText = R"(
Window {
    RpxScope {
        width: 300
        VelicDialogText { }
    }
}
)";

// The centre is taken in the item's own coordinates and then mapped to the scene, because the
// simulated mouse click takes a position in the window. The item must exist and already have its
// final size and place.
QPoint centreOf(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// One window with a loaded translation table and its overlay presenter.
struct Fixture {
    // Declaration order matters: the scheduler is built on the clock, and the presenter on the
    // translations and the scheduler. Destruction runs the other way, so the presenter goes before
    // the window and before the objects it was given.
    FakeClock clock;
    FakeScheduler scheduler{clock};
    AppI18n i18n;
    UiTestWindow ui;
    OverlayPresenter presenter{i18n, scheduler};

    // Passing loaded as false leaves the translation table empty, which is how the not-loaded
    // errors are provoked. The height also matters to callers, as sheet heights and centred
    // positions depend on it.
    explicit Fixture(int width = 900, int height = 700, bool loaded = true)
        : ui(kWindow, width, height)
    {
        if (loaded)
            i18n.load(QStringLiteral("en"));
        // The window pointer can be null, in which case the set-up is skipped and the test stops
        // at its own QVERIFY(f.ui.window). Otherwise the presenter is handed to QML for the
        // FromQml functions, and activation is requested so that key events and focus have an
        // active window to work with.
        if (ui.window) {
            ui.window->setProperty("presenter", QVariant::fromValue(&presenter));
            ui.window->requestActivate();
            UiTestWindow::settle();
        }
    }

    [[nodiscard]] QQuickItem* page() const
    {
        // The 420 px wide item starts at the window's origin, so points given relative to the page
        // are the same numbers in window coordinates.
        return test::findItem(ui.window.get(), QStringLiteral("page"));
    }
    [[nodiscard]] QObject* find(const QString& name) const
    {
        // Returns null once the window has been destroyed, as well as when the window holds no
        // such object, so a negated find can state that an overlay is absent.
        return ui.window ? test::findByName(ui.window.get(), name) : nullptr;
    }
    [[nodiscard]] QQuickItem* item(const QString& name) const
    {
        // Gives null for a named object that is not a QQuickItem. The tests therefore read sheets
        // and menus themselves through find, and use this for the items inside them, where
        // geometry is needed.
        return qobject_cast<QQuickItem*>(find(name));
    }

    void click(QQuickItem* target)
    {
        // Rendering comes first so that layout has been brought up to date; otherwise the centre
        // could be computed from a stale or zero size and the click would land elsewhere. The
        // target must not be null.
        ui.render();
        QTest::mouseClick(ui.window.get(), Qt::LeftButton, {}, centreOf(target));
    }
    void clickAt(QPoint point)
    {
        ui.render();
        QTest::mouseClick(ui.window.get(), Qt::LeftButton, {}, point);
    }
    void key(Qt::Key key)
    {
        // The key goes to the window, not to an item, so whatever holds the active focus receives
        // it.
        ui.render();
        QTest::keyClick(ui.window.get(), key);
    }
    // Lets closed pop-ups be deleted.
    void flush()
    {
        // Settling lets pending work run first, which may itself schedule deletions. Deferred
        // deletes are then sent explicitly, since ordinary event processing does not necessarily
        // deliver them at this point.
        UiTestWindow::settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Does what a user gesture name says to the dialog on screen.
    void gesture(const QString& what)
    {
        // The names cancel and confirm stand for the button positions 0 and 1, whatever their
        // labels say; a one-button alert is closed with "cancel". The point (5, 5) is near the top
        // left corner, clear of the centred dialogs and of the bottom sheets used here. An unknown
        // name records a failure but returns only from this function, so the calling test goes on.
        if (what == QLatin1String("cancel"))
            click(item(QStringLiteral("dialogAction0")));
        else if (what == QLatin1String("confirm"))
            click(item(QStringLiteral("dialogAction1")));
        else if (what == QLatin1String("outside"))
            clickAt(QPoint(5, 5));
        else if (what == QLatin1String("escape"))
            key(Qt::Key_Escape);
        else if (what == QLatin1String("enter"))
            key(Qt::Key_Return);
        else
            QFAIL(qPrintable(QStringLiteral("unknown gesture ") + what));
    }
};

} // namespace

// Slots run separately, and a data-driven slot runs once for each row of its _data function. The
// tests build their fixture or window as a local, so no overlay or answer carries over from one
// row to the next.
class TestOverlayPresenter : public QObject {
    Q_OBJECT

private slots:
    void confirmAnswersAsTheButtonsSay_data()
    {
        // A null label in a row means that the option is left untouched, and the shown columns
        // then hold the default texts. The danger flag changes the colour expected of the confirm
        // label but not the answer.
        QTest::addColumn<bool>("danger");
        QTest::addColumn<QString>("confirmLabel");
        QTest::addColumn<QString>("cancelLabel");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("shownConfirm");
        QTest::addColumn<QString>("shownCancel");

        QTest::newRow("confirm") << false << QString() << QString() << "confirm" << true << "OK"
                                 << "Cancel";
        QTest::newRow("cancel") << false << QString() << QString() << "cancel" << false << "OK"
                                << "Cancel";
        QTest::newRow("tap outside")
            << false << QString() << QString() << "outside" << false << "OK"
            << "Cancel";
        QTest::newRow("back action") << false << QString() << QString() << "escape" << false << "OK"
                                     << "Cancel";
        QTest::newRow("danger confirm")
            << true << QString() << QString() << "confirm" << true << "OK"
            << "Cancel";
        QTest::newRow("own labels") << true << "Delete"
                                    << "Keep"
                                    << "confirm" << true << "Delete"
                                    << "Keep";
        QTest::newRow("own labels, cancelled") << false << "Delete"
                                               << "Keep"
                                               << "cancel" << false << "Delete"
                                               << "Keep";
    }
    void confirmAnswersAsTheButtonsSay()
    {
        QFETCH(bool, danger);
        QFETCH(QString, confirmLabel);
        QFETCH(QString, cancelLabel);
        QFETCH(QString, gesture);
        QFETCH(bool, answer);
        QFETCH(QString, shownConfirm);
        QFETCH(QString, shownCancel);

        // The fixture is created after the row is fetched, and the window check must come before
        // any helper that sends events to the window.
        Fixture f;
        QVERIFY(f.ui.window);
        ConfirmOptions options;
        options.danger = danger;
        // Null, not empty, is the mark for "not set". Assigning the null string instead would
        // overwrite the default in the options and the default label could no longer be checked.
        if (!confirmLabel.isNull())
            options.confirmLabel = confirmLabel;
        if (!cancelLabel.isNull())
            options.cancelLabel = cancelLabel;
        // The call returns while the dialog is still open. The collected result is filled in
        // later, when a gesture closes the dialog, which is why done is checked both before and
        // after.
        auto result =
            collect(f.presenter.showVelicConfirm(f.page(), QStringLiteral("Sure?"), options));
        QVERIFY(f.find(QStringLiteral("velicDialog")));
        QVERIFY(!result->done);

        // Button 1 is the confirming one and button 0 the cancelling one. Only the confirm label
        // changes tone with danger; the cancel label stays plain in both cases.
        QObject* confirm = f.find(QStringLiteral("dialogActionLabel1"));
        QObject* cancel = f.find(QStringLiteral("dialogActionLabel0"));
        QCOMPARE(confirm->property("text").toString(), shownConfirm);
        QCOMPARE(cancel->property("text").toString(), shownCancel);
        const AppThemeData theme = AppTheme::light();
        QCOMPARE(confirm->property("color").value<QColor>(),
                 danger ? theme.toneDanger : theme.tonePrimary);
        QCOMPARE(cancel->property("color").value<QColor>(), theme.tonePlain);

        f.gesture(gesture);
        QVERIFY(result->done);
        QCOMPARE(result->error, QString());
        QCOMPARE(result->value, answer);
        // Without the flush the closed dialog object could still be found by name, although it has
        // already given its answer.
        f.flush();
        QVERIFY(!f.find(QStringLiteral("velicDialog")));
    }

    void alertClosesWithItsButtonOrOutside_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("its button") << "cancel"; // the only button is the first
        QTest::newRow("tap outside") << "outside";
    }
    void alertClosesWithItsButtonOrOutside()
    {
        QFETCH(QString, gesture);
        Fixture f;
        QVERIFY(f.ui.window);
        auto result = collect(f.presenter.showVelicAlert(f.page(), QStringLiteral("Saved")));
        QObject* label = f.find(QStringLiteral("dialogActionLabel0"));
        QVERIFY(label);
        // The only button takes index 0, yet it carries the primary tone, unlike the button at
        // index 0 of a confirm dialog. The missing label 1 shows that there is no second button.
        QCOMPARE(label->property("text").toString(), QStringLiteral("OK"));
        QCOMPARE(label->property("color").value<QColor>(), AppTheme::light().tonePrimary);
        QVERIFY(!f.find(QStringLiteral("dialogActionLabel1")));
        QVERIFY(!result->done);
        f.gesture(gesture);
        QVERIFY(result->done);
        QCOMPARE(result->error, QString());
    }

    void dialogsNeedTheTranslationsFirst()
    {
        // The false argument skips loading the translations, so the three calls below have no
        // labels to show. They must finish with an error without waiting for a gesture.
        Fixture f(900, 700, false);
        QVERIFY(f.ui.window);
        auto confirm = collect(f.presenter.showVelicConfirm(f.page(), QStringLiteral("Sure?")));
        auto prompt =
            collect(f.presenter.showTextPrompt(f.page(), QString(), QStringLiteral("Name")));
        auto alert = collect(f.presenter.showVelicAlert(f.page(), QStringLiteral("Saved")));
        // The expected text is taken from the exception type itself, so a change of its wording
        // does not break the comparison.
        const QString notLoaded = QString::fromUtf8(I18nNotLoadedError().what());
        for (const auto& error : {confirm->error, prompt->error, alert->error})
            QCOMPARE(error, notLoaded);
        QVERIFY(confirm->done && prompt->done && alert->done);
        // Nothing was shown.
        QVERIFY(!f.find(QStringLiteral("velicDialog")));
        QVERIFY(!f.find(QStringLiteral("textPrompt")));

        // From QML the caller gets the error at once.
        QMetaObject::invokeMethod(f.ui.window.get(), "confirmFromQml");
        QCOMPARE(f.ui.window->property("error").toString(), notLoaded);
        QVERIFY(!f.find(QStringLiteral("velicDialog")));
    }

    void messagesAreShownAsWrittenAndWrapInTheCard_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("wraps");
        // Read as markup, this text would lose its tags and gain a line break. Staying on one line
        // with its characters unchanged shows that it is treated as plain text.
        QTest::newRow("markup") << QStringLiteral("<b>Hi</b> &amp;<br>") << false;
        QTest::newRow("long")
            << QStringLiteral("The server said something rather long. ").repeated(12) << true;
        // With 400 letters and no space there is no word boundary to wrap at, so the line has to
        // be broken inside the word to stay within the card.
        QTest::newRow("one long word") << QString(400, u'w') << true;
    }
    void messagesAreShownAsWrittenAndWrapInTheCard()
    {
        QFETCH(QString, message);
        QFETCH(bool, wraps);
        Fixture f;
        QVERIFY(f.ui.window);
        auto result = collect(f.presenter.showVelicConfirm(f.page(), message));
        f.ui.render();
        QQuickItem* text = f.item(QStringLiteral("velicDialogMessage"));
        QQuickItem* card = f.item(QStringLiteral("velicDialogCard"));
        QCOMPARE(text->property("text").toString(), message);
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(text->property("lineCount").toInt() > 1, wraps);
        // The text's rectangle is converted into the card's coordinates, because the two items
        // need not share a parent or an origin. Containment then covers all four sides.
        const QRectF inCard =
            text->mapRectToItem(card, QRectF(0, 0, text->width(), text->height()));
        QVERIFY(QRectF(0, 0, card->width(), card->height()).contains(inCard));
        // Half a pixel of tolerance allows for rounding in text measurement. This check is needed
        // as well as the one above, since glyphs can run past the width of the item that holds
        // them.
        QVERIFY(text->property("contentWidth").toReal() <= text->width() + 0.5);
        f.gesture(QStringLiteral("outside"));
        QVERIFY(result->done);
    }

    void dialogCardKeepsPhoneProportions_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("desktopFeatures");
        QTest::addColumn<qreal>("cardWidth");

        // The card takes 80% of the width it sees: 375 gives 300 and 400 gives 320. With desktop
        // features a wider window counts as 500, so 600 and 1200 both give 400; without them 1200
        // gives 960.
        QTest::newRow("phone window") << 375 << true << 300.0;
        QTest::newRow("400 px window") << 400 << true << 320.0;
        QTest::newRow("600 px window sees 500") << 600 << true << 400.0;
        QTest::newRow("wide desktop window sees 500") << 1200 << true << 400.0;
        QTest::newRow("wide child window") << 1200 << false << 960.0;
    }
    void dialogCardKeepsPhoneProportions()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, desktopFeatures);
        QFETCH(qreal, cardWidth);
        Fixture f(windowWidth, 800);
        QVERIFY(f.ui.window);
        // The setting is made before the dialog is shown, so that the dialog is laid out under it
        // from the start.
        f.presenter.setDesktopFeatures(desktopFeatures);
        auto result = collect(f.presenter.showVelicAlert(f.page(), QStringLiteral("Hi")));
        QQuickItem* card = f.item(QStringLiteral("velicDialogCard"));
        QCOMPARE(card->width(), cardWidth);
        // Centred in the window.
        f.ui.render();
        // Width and centring are separate matters: a card sized for a 500 px window must still sit
        // in the middle of the real one, for example at x = 600 in a 1200 px window. The y value
        // 400 is half of the 800 px height.
        const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
        QVERIFY(qAbs(centre.x() - windowWidth / 2.0) < 1);
        QVERIFY(qAbs(centre.y() - 400) < 1);
    }

    void textPromptAnswersTheTrimmedText_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("gesture");
        // The optional separates two outcomes: an empty string means the user confirmed an empty
        // text, while no value means the prompt was cancelled or dismissed.
        QTest::addColumn<std::optional<QString>>("answer");

        QTest::newRow("confirm trims")
            << "  a b  " << QString() << "confirm" << std::optional<QString>("a b");
        QTest::newRow("typed and Enter") << ""
                                         << "  hi there "
                                         << "enter" << std::optional<QString>("hi there");
        // The typed text follows the initial one, so the field holds "xy " and the answer is "xy"
        // after trimming. Had the typing replaced the initial text, the answer would be "y".
        QTest::newRow("typed after the initial text") << "x"
                                                      << "y "
                                                      << "confirm" << std::optional<QString>("xy");
        // Three spaces trim down to nothing, and the prompt still answers with an empty string
        // rather than with no value.
        QTest::newRow("empty is an answer")
            << "   " << QString() << "confirm" << std::optional<QString>("");
        QTest::newRow("cancel") << "a"
                                << "b"
                                << "cancel" << std::optional<QString>();
        QTest::newRow("tap outside") << "a" << QString() << "outside" << std::optional<QString>();
        QTest::newRow("back action") << "a" << QString() << "escape" << std::optional<QString>();
    }
    void textPromptAnswersTheTrimmedText()
    {
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(QString, gesture);
        QFETCH(std::optional<QString>, answer);

        Fixture f;
        QVERIFY(f.ui.window);
        auto result =
            collect(f.presenter.showTextPrompt(f.page(), initial, QStringLiteral("New name")));
        f.ui.render();
        QQuickItem* field = f.item(QStringLiteral("promptField"));
        QVERIFY(field);
        // The field keeps the spaces around the initial text; trimming shows only in the answer.
        QCOMPARE(field->property("text").toString(), initial);
        // Keys are sent to the window, so the field must already have the focus without a click
        // for the typing below to reach it.
        QVERIFY(field->hasActiveFocus());
        QCOMPARE(f.find(QStringLiteral("dialogActionLabel0"))->property("text").toString(),
                 QStringLiteral("Cancel"));
        QCOMPARE(f.find(QStringLiteral("dialogActionLabel1"))->property("text").toString(),
                 QStringLiteral("OK"));
        // A null string means no typing at all. Otherwise End puts the cursor behind the initial
        // text, and the characters follow one key at a time. Because of toLatin1, rows can hold
        // only Latin-1 characters.
        if (!typed.isNull()) {
            QTest::keyClick(f.ui.window.get(), Qt::Key_End);
            for (const QChar c : typed)
                QTest::keyClick(f.ui.window.get(), c.toLatin1());
        }
        QVERIFY(!result->done);
        f.gesture(gesture);
        QVERIFY(result->done);
        QCOMPARE(result->value, answer);
        f.flush();
        QVERIFY(!f.find(QStringLiteral("textPrompt")));
    }

    void successCheckClosesItselfOnlyAfterItsTime()
    {
        Fixture f;
        QVERIFY(f.ui.window);
        auto result =
            collect(f.presenter.showSuccessCheck(f.page(), QStringLiteral("<b>Done</b>")));
        QVERIFY(f.find(QStringLiteral("successCheck")));
        QObject* message = f.find(QStringLiteral("successCheckMessage"));
        QCOMPARE(message->property("text").toString(), QStringLiteral("<b>Done</b>"));
        QCOMPARE(message->property("textFormat").toInt(), int(Qt::PlainText));

        // Neither a tap nor the back action may close the check. Both come before the time is
        // advanced, so an early answer caused by them would show in the first check of done.
        f.gesture(QStringLiteral("outside"));
        f.gesture(QStringLiteral("escape"));
        // The two steps pin the limit exactly: at 1399 the check is still visible and unanswered,
        // and one more step to 1400 completes it. Time is moved by hand through the fake
        // scheduler, so the test does not wait for real time.
        f.scheduler.advance(1399);
        QVERIFY(!result->done);
        QVERIFY(f.find(QStringLiteral("successCheck"))->property("visible").toBool());
        f.scheduler.advance(1);
        QVERIFY(result->done);
        f.flush();
        QVERIFY(!f.find(QStringLiteral("successCheck")));
    }

    void dialogTextScrollsInsideItsMaximumHeight_data()
    {
        QTest::addColumn<qreal>("maxHeight");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<bool>("scrolls");
        // A maximum of 0 stands for no limit, so even 40 repeats are shown at full height. A limit
        // of 100 caps the long text but does not stretch the short one, which keeps its own
        // height.
        QTest::newRow("no limit, long") << 0.0 << 40 << false;
        QTest::newRow("limit, long") << 100.0 << 40 << true;
        QTest::newRow("limit, short") << 100.0 << 1 << false;
    }
    void dialogTextScrollsInsideItsMaximumHeight()
    {
        QFETCH(qreal, maxHeight);
        QFETCH(int, repeat);
        QFETCH(bool, scrolls);
        UiTestWindow ui(kDialogText, 375, 700);
        QVERIFY(ui.window);
        QQuickItem* box = test::findItem(ui.window.get(), QStringLiteral("velicDialogText"));
        box->setProperty("maxHeight", maxHeight);
        box->setProperty("message", QStringLiteral("A line of the message. ").repeated(repeat));
        QQuickItem* scroll = test::findItem(box, QStringLiteral("velicDialogScroll"));
        const qreal textHeight =
            test::findItem(box, QStringLiteral("velicDialogMessage"))->implicitHeight();
        // The content height follows the full text in each case; only the visible height is
        // capped. Dragging is enabled just when something is hidden, while clipping stays on
        // regardless.
        QCOMPARE(scroll->property("contentHeight").toReal(), textHeight);
        QCOMPARE(scroll->height(), scrolls ? maxHeight : textHeight);
        QCOMPARE(scroll->property("interactive").toBool(), scrolls);
        QCOMPARE(scroll->property("clip").toBool(), true);
        // The box adds 48 design pixels above and below the scroll area. At this scale that is 48
        // * 300 / 750 = 19.2 px on each side, or 38.4 px in total.
        QCOMPARE(box->implicitHeight(), scroll->height() + 2 * 48 * 300 / 750.0);
    }

    void dialogBoxWithContentAndHandlers()
    {
        Fixture f;
        QVERIFY(f.ui.window);
        auto* content = f.ui.window->property("dialogContent").value<QQmlComponent*>();
        QVERIFY(content);

        // Without actions: only the content, no hairline; a tap outside closes it.
        auto bare = collect(f.presenter.showVelicDialog(f.page(), content, {}));
        QVERIFY(f.find(QStringLiteral("customContent")));
        QVERIFY(!f.item(QStringLiteral("velicDialogHairline"))->isVisible());
        QVERIFY(!f.item(QStringLiteral("velicDialogActions"))->isVisible());
        f.ui.render();
        // The card is exactly as high as the 80 px content, so the hidden hairline and action row
        // take up no space.
        QCOMPARE(f.item(QStringLiteral("velicDialogCard"))->height(), 80.0);
        f.gesture(QStringLiteral("outside"));
        QVERIFY(bare->done);
        // Closing without an action gives no value, not a default one.
        QCOMPARE(bare->value, std::nullopt);
        f.flush();

        // A handler runs instead of closing; a plain action closes with its value.
        int handled = 0;
        // The counter is captured by reference and must outlive the dialog, as it does here. The
        // gestures below go by position: "cancel" clicks More, whose handler runs and leaves the
        // dialog open, and "confirm" clicks Done, which has no handler and closes with 7.
        auto result = collect(f.presenter.showVelicDialog(
            f.page(), content,
            {VelicDialogAction{QStringLiteral("More"), 1, VelicDialogTone::plain,
                               [&handled] { ++handled; }},
             VelicDialogAction{QStringLiteral("Done"), 7, VelicDialogTone::primary, {}}}));
        QVERIFY(f.item(QStringLiteral("velicDialogHairline"))->isVisible());
        f.gesture(QStringLiteral("cancel"));
        QCOMPARE(handled, 1);
        QVERIFY(!result->done);
        f.gesture(QStringLiteral("confirm"));
        QVERIFY(result->done);
        QCOMPARE(result->value, std::optional<QVariant>(7));
        // The count is checked again to show that closing through the second action did not run
        // the first action's handler.
        QCOMPARE(handled, 1);
    }

    void aDialogOfAClosedWindowAnswersNothing()
    {
        Fixture f;
        QVERIFY(f.ui.window);
        auto confirm = collect(f.presenter.showVelicConfirm(f.page(), QStringLiteral("Sure?")));
        // The sheet opens over the confirm dialog, so two overlays of different kinds are pending
        // when the window goes away.
        auto sheet = collect(f.presenter.showAppSheet(
            f.page(), f.ui.window->property("sheetContent").value<QQmlComponent*>(), Qt::white));
        // Destroying the window does not answer the pending results on the spot. They complete
        // once the event loop runs in settle, hence the check in between that confirm is not done
        // yet.
        f.ui.window.reset();
        QVERIFY(!confirm->done);
        UiTestWindow::settle();
        QVERIFY(confirm->done);
        // With nobody left to ask, a confirm dialog falls back to false, while a sheet has no
        // value to give.
        QCOMPARE(confirm->value, false);
        QVERIFY(sheet->done);
        QCOMPARE(sheet->value, std::nullopt);
    }

    void sheetLayoutFollowsTheWindow_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("desktopFeatures");
        QTest::addColumn<qreal>("bodyHeight");
        QTest::addColumn<bool>("card");
        QTest::addColumn<qreal>("sheetWidth");
        QTest::addColumn<qreal>("sheetHeight");
        QTest::addColumn<qreal>("contentHundred");

        // A 800 px high window: a bottom sheet takes at most 450, the card 720
        // with 10 px kept clear at its rounded top and bottom.
        QTest::newRow("899 px: bottom sheet")
            << 899 << true << 300.0 << false << 899.0 << 300.0 << 899 / 7.5;
        // This row and the one before it mark the switch between layouts: 899 still gives a bottom
        // sheet and 900 the card. The card's 320 is the 300 px body plus 10 px at the top and 10
        // px at the bottom.
        QTest::newRow("900 px: centred card")
            << 900 << true << 300.0 << true << 500.0 << 320.0 << 500 / 7.5;
        QTest::newRow("1200 px: centred card")
            << 1200 << true << 300.0 << true << 500.0 << 320.0 << 500 / 7.5;
        // The last column is 100 design pixels at the sheet's own width, that is width / 7.5. Here
        // 1200 gives 160, while a 500 px card gives about 66.7 even in a 1200 px window.
        QTest::newRow("child window: bottom sheet")
            << 1200 << false << 300.0 << false << 1200.0 << 300.0 << 160.0;
        QTest::newRow("500 px: bottom sheet")
            << 500 << true << 300.0 << false << 500.0 << 300.0 << 500 / 7.5;
        // The 2000 px body exceeds both limits, so the height comes from the window: 450 is 9/16
        // of 800 for the bottom sheet, and 720 is 90% of 800 for the card in the next row.
        QTest::newRow("tall content, bottom sheet")
            << 500 << true << 2000.0 << false << 500.0 << 450.0 << 500 / 7.5;
        QTest::newRow("tall content, card")
            << 1200 << true << 2000.0 << true << 500.0 << 720.0 << 500 / 7.5;
    }
    void sheetLayoutFollowsTheWindow()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, desktopFeatures);
        QFETCH(qreal, bodyHeight);
        QFETCH(bool, card);
        QFETCH(qreal, sheetWidth);
        QFETCH(qreal, sheetHeight);
        QFETCH(qreal, contentHundred);

        Fixture f(windowWidth, 800);
        QVERIFY(f.ui.window);
        f.presenter.setDesktopFeatures(desktopFeatures);
        // The body height is bound to this window property, so it is set before the sheet is
        // created and measured.
        f.ui.window->setProperty("bodyHeight", bodyHeight);
        QCOMPARE(f.presenter.desktopOverlayLayout(f.page()), card);
        auto* content = f.ui.window->property("sheetContent").value<QQmlComponent*>();
        auto result = collect(f.presenter.showAppSheet(f.page(), content, Qt::white));
        QObject* sheet = f.find(QStringLiteral("appSheet"));
        QVERIFY(sheet);
        f.ui.render();
        QCOMPARE(sheet->property("desktopLayout").toBool(), card);
        QCOMPARE(sheet->property("width").toReal(), sheetWidth);
        QCOMPARE(sheet->property("height").toReal(), sheetHeight);
        const qreal x = sheet->property("x").toReal();
        const qreal y = sheet->property("y").toReal();
        // Both layouts are centred across the window. Vertically, a 320 px card starts at (800 -
        // 320) / 2 = 240, while a 300 px bottom sheet starts at 800 - 300 = 500 and so touches the
        // lower edge.
        QCOMPARE(x, (windowWidth - sheetWidth) / 2);
        QCOMPARE(y, card ? (800 - sheetHeight) / 2 : 800 - sheetHeight);
        QQuickItem* body = f.item(QStringLiteral("sheetBody"));
        // The content scales with the width of the sheet and not with the 420 px page that opened
        // it.
        QCOMPARE(body->property("hundred").toReal(), contentHundred);
        QCOMPARE(body->width(), sheetWidth);

        // The button calls close on the session object that was given to the body, so this also
        // shows that the sheet property was set. The string passed to close becomes the answer.
        f.click(f.item(QStringLiteral("pick")));
        QVERIFY(result->done);
        QCOMPARE(result->value, std::optional<QVariant>(QStringLiteral("picked")));
        f.flush();
        QVERIFY(!f.find(QStringLiteral("appSheet")));
    }

    void sheetDismissedOutsideAnswersNothing_data()
    {
        QTest::addColumn<int>("windowWidth");
        // At 600 px the sheet lies along the bottom, and at 1200 px it is a centred card. The same
        // point near the top left corner is outside both.
        QTest::newRow("bottom sheet") << 600;
        QTest::newRow("card") << 1200;
    }
    void sheetDismissedOutsideAnswersNothing()
    {
        QFETCH(int, windowWidth);
        Fixture f(windowWidth, 800);
        QVERIFY(f.ui.window);
        auto* content = f.ui.window->property("sheetContent").value<QQmlComponent*>();
        auto result = collect(f.presenter.showAppSheet(f.page(), content, Qt::white));
        f.gesture(QStringLiteral("outside"));
        QVERIFY(result->done);
        QCOMPARE(result->value, std::nullopt);
    }

    void bottomSheetTakesTheCallersLook()
    {
        Fixture f(600, 800);
        QVERIFY(f.ui.window);
        // The body is made higher than the window so that the height measured below comes from a
        // limit, not from the content.
        f.ui.window->setProperty("bodyHeight", 2000);
        auto* content = f.ui.window->property("sheetContent").value<QQmlComponent*>();
        SheetOptions options;
        // With these options the sheet may grow past the usual 450 px of an 800 px window, up to
        // the given maximum of 700, and its width is held to 400 of the 600 px available.
        options.isScrollControlled = true;
        options.cornerRadius = 12;
        options.maxSize = QSizeF(400, 700);
        auto result =
            collect(f.presenter.showAppSheet(f.page(), content, QColor(0xF7, 0xF7, 0xF7), options));
        QObject* sheet = f.find(QStringLiteral("appSheet"));
        QCOMPARE(sheet->property("width").toReal(), 400.0);
        QCOMPARE(sheet->property("height").toReal(), 700.0);
        QQuickItem* card = f.item(QStringLiteral("appSheetCard"));
        QCOMPARE(card->property("color").value<QColor>(), QColor(0xF7, 0xF7, 0xF7));
        QCOMPARE(card->property("radius").toReal(), 12.0);

        // The desktop card ignores all of it.
        f.ui.resize(1000, 800);
        auto onDesktop =
            collect(f.presenter.showAppSheet(f.page(), content, QColor(0xF7, 0xF7, 0xF7), options));
        // The first sheet is still open, and both have the same object name, so a search by name
        // could return either. The root's children are searched for the one that is not the first
        // sheet.
        QObject* second = nullptr;
        for (QObject* child : f.ui.root()->children())
            if (child->objectName() == QLatin1String("appSheet") && child != sheet)
                second = child;
        QVERIFY(second);
        // The size is that of a plain desktop card, 500 by 720, and not the 400 by 700 asked for.
        QCOMPARE(second->property("width").toReal(), 500.0);
        QCOMPARE(second->property("height").toReal(), 720.0);
    }

    void contextMenuAnswersTheChosenValue_data()
    {
        QTest::addColumn<QString>("gesture");
        // No value means that the menu was dismissed. The values 11 and 22 differ from the
        // entries' positions 0 and 1, so an index returned by mistake would not match.
        QTest::addColumn<std::optional<int>>("answer");
        QTest::newRow("first entry") << "appMenuItem0" << std::optional<int>(11);
        QTest::newRow("second entry") << "appMenuItem1" << std::optional<int>(22);
        QTest::newRow("tap outside") << "outside" << std::optional<int>();
        QTest::newRow("back action") << "escape" << std::optional<int>();
    }
    void contextMenuAnswersTheChosenValue()
    {
        QFETCH(QString, gesture);
        QFETCH(std::optional<int>, answer);
        Fixture f(900, 700);
        QVERIFY(f.ui.window);
        auto result = collect(f.presenter.showAppContextMenu<int>(
            f.page(), QPointF(300, 200),
            {{11, QStringLiteral("Copy")}, {22, QStringLiteral("<b>Delete</b>")}}));
        QObject* menu = f.find(QStringLiteral("appContextMenu"));
        QVERIFY(menu);
        f.ui.render();
        // The menu opens with its top left corner at the requested point, since there is enough
        // room to the right and below.
        QCOMPARE(menu->property("x").toReal(), 300.0);
        QCOMPARE(menu->property("y").toReal(), 200.0);
        QQuickItem* second = f.item(QStringLiteral("appMenuItem1"));
        QCOMPARE(second->height(), 48.0);
        // 31 design pixels of the caller's 420 px column.
        QCOMPARE(menu->property("fontPixelSize").toReal(), 31 * 420 / 750.0);
        QCOMPARE(second->property("contentItem").value<QObject*>()->property("text").toString(),
                 QStringLiteral("<b>Delete</b>"));
        QCOMPARE(second->property("contentItem").value<QObject*>()->property("textFormat").toInt(),
                 int(Qt::PlainText));

        // This column holds either the object name of an entry, which is clicked directly, or one
        // of the gesture names that the fixture understands.
        if (gesture.startsWith(QLatin1String("appMenuItem")))
            f.click(f.item(gesture));
        else
            f.gesture(gesture);
        QVERIFY(result->done);
        QCOMPARE(result->value, answer);
        f.flush();
        QVERIFY(!f.find(QStringLiteral("appContextMenu")));
    }

    // A menu keeps the size of a desktop menu however wide the area it is
    // opened from: on a desktop window wider than a phone its labels are
    // those of a 500-wide one; without desktop features the caller's own.
    void contextMenuLabelsAtDesktopScale_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<qreal>("labelRpx");
        QTest::addColumn<qreal>("pixels");
        // The page column gives 31 * 420 / 750 = 17.36 px, even though the window is 900 wide.
        // From the wide item the window counts as 500 with desktop features, about 20.67 px, and
        // as its full 900 without them, 37.2 px.
        QTest::newRow("phone-wide column") << "page" << true << 31.0 << 31 * 420 / 750.0;
        QTest::newRow("whole desktop window") << "wide" << true << 31.0 << 31 * 500 / 750.0;
        QTest::newRow("a caller's own label size") << "wide" << true << 28.0 << 28 * 500 / 750.0;
        QTest::newRow("no desktop features") << "wide" << false << 31.0 << 31 * 900 / 750.0;
    }
    void contextMenuLabelsAtDesktopScale()
    {
        QFETCH(QString, context);
        QFETCH(bool, desktop);
        QFETCH(qreal, labelRpx);
        QFETCH(qreal, pixels);
        Fixture f(900, 700);
        QVERIFY(f.ui.window);
        f.presenter.setDesktopFeatures(desktop);
        MenuLook look;
        look.labelDesignPixels = labelRpx;
        // This is a lower bound on the entry width in plain pixels. The label may need more room
        // than that, so the check below compares with >= rather than for equality.
        look.minEntryWidth = 168;
        auto result = collect(f.presenter.showAppContextMenu<int>(
            f.item(context), QPointF(300, 200), {{1, QStringLiteral("Sign in with password")}}, look));
        QObject* menu = f.find(QStringLiteral("appContextMenu"));
        QVERIFY(menu);
        f.ui.render();
        QCOMPARE(menu->property("fontPixelSize").toReal(), pixels);
        QVERIFY(f.item(QStringLiteral("appMenuItem0"))->width() >= 168);
        f.gesture(QStringLiteral("escape"));
        QVERIFY(result->done);
    }

    void emptyContextMenuShowsAndAnswersNothing()
    {
        Fixture f(900, 700);
        QVERIFY(f.ui.window);
        // An empty list does not answer by itself: the menu still opens, without entries, and
        // stays pending until it is dismissed.
        auto result = collect(f.presenter.showAppContextMenu<int>(f.page(), QPointF(300, 200), {}));
        QObject* menu = f.find(QStringLiteral("appContextMenu"));
        QVERIFY(menu);
        QVERIFY(menu->property("visible").toBool());
        QVERIFY(!f.find(QStringLiteral("appMenuItem0")));
        f.gesture(QStringLiteral("outside"));
        QVERIFY(result->done);
        QCOMPARE(result->value, std::nullopt);
    }

    void contextMenuStaysInsideTheWindow()
    {
        Fixture f(900, 700);
        QVERIFY(f.ui.window);
        // The point is 10 px from the right and bottom edges, less than the height of a single 48
        // px entry, so the menu fits only if it is moved up and to the left.
        auto result = collect(f.presenter.showAppContextMenu<int>(
            f.page(), QPointF(890, 690),
            {{1, QStringLiteral("Copy")}, {2, QStringLiteral("Forward")}}));
        QObject* menu = f.find(QStringLiteral("appContextMenu"));
        f.ui.render();
        const QRectF box(menu->property("x").toReal(), menu->property("y").toReal(),
                         menu->property("width").toReal(), menu->property("height").toReal());
        QVERIFY(QRectF(0, 0, 900, 700).contains(box));
        f.gesture(QStringLiteral("outside"));
        QVERIFY(result->done);
    }

    void qmlCallersGetTheirAnswersThroughCallbacks()
    {
        Fixture f;
        QVERIFY(f.ui.window);
        QMetaObject::invokeMethod(f.ui.window.get(), "confirmFromQml");
        // An empty error means that the call did not throw, so the catch branch in QML was not
        // taken.
        QCOMPARE(f.ui.window->property("error").toString(), QString());
        QObject* confirm = f.find(QStringLiteral("dialogActionLabel1"));
        QCOMPARE(confirm->property("text").toString(), QStringLiteral("Delete"));
        QCOMPARE(confirm->property("color").value<QColor>(), AppTheme::light().toneDanger);
        f.gesture(QStringLiteral("confirm"));
        QCOMPARE(f.ui.window->property("answer"), QVariant(true));
        f.flush();

        QMetaObject::invokeMethod(f.ui.window.get(), "promptFromQml");
        f.gesture(QStringLiteral("confirm"));
        // The prompt started with " name " and was confirmed unchanged, so the callback receives
        // the trimmed text.
        QCOMPARE(f.ui.window->property("answer"), QVariant(QStringLiteral("name")));
        f.flush();

        QMetaObject::invokeMethod(f.ui.window.get(), "promptFromQml");
        f.gesture(QStringLiteral("cancel"));
        // The previous prompt left "name" in this property, so an invalid value shows that the
        // callback really ran after the cancel, with undefined as its argument, and did not merely
        // fail to fire.
        QVERIFY(!f.ui.window->property("answer").isValid());
        f.flush();

        QMetaObject::invokeMethod(f.ui.window.get(), "menuFromQml");
        f.click(f.item(QStringLiteral("appMenuItem0")));
        // The first entry's value is a script object, not a string, and must come back with its
        // contents intact; reading id from it gives 7.
        QCOMPARE(f.ui.window->property("answer").toMap().value(QStringLiteral("id")).toInt(), 7);
    }
};

// Supplies the main function that creates the application and runs the slots. The moc output is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestOverlayPresenter)
#include "tst_overlay_presenter.moc"
