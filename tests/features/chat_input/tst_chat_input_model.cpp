/*
 * Checks the model behind the chat's input bar without any window. Bar wires the model's actions
 * to plain lists and counters, so a test acts on the model and then reads what was handed over.
 * Tasks are started through TaskProbe, which tells whether they have finished, and a Gate holds a
 * media send open so the bar can be looked at midway. Fitting an edit, choosing the tiles and
 * laying out the panel are free functions, tested by tables of input and expected output.
 */
#include "core/media/media_picker.h"
#include "features/chat_input/chat_input_model.h"
#include "features/chat_input/more_panel_layout.h"
#include "features/chat_input/input_text_limit.h"
#include "gate.h"
#include "task_probe.h"

#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The length is in UTF-16 code units, the unit of QString::size and of the 300 limit.
QString units(qsizetype n, QChar c = u'a')
{
    return QString(n, c);
}

// A two-unit emoji (U+1F600).
const QString grin = QString::fromUcs4(U"\U0001F600");
// Characters of several code points: a flag (two regional indicators, four
// units), a family (four people joined by three zero-width joiners, eleven
// units), a letter and its combining accent (two units).
const QString flag = QString::fromUcs4(U"\U0001F1EB\U0001F1F7");
// Differs from the first flag, so a result that kept the wrong one would show.
const QString otherFlag = QString::fromUcs4(U"\U0001F1E9\U0001F1EA");
const QString family =
    QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
// Two code points that show as one letter: cutting between them leaves valid text but loses the
// accent.
const QString accented = QStringLiteral(u"e\u0301");

GroupMember member(const QString& id, const QString& name)
{
    GroupMember m;
    m.id = id;
    m.displayName = name;
    return m;
}

// No such file exists; the pictures are only passed along and compared, and n tells them apart.
PickedMedia picture(int n)
{
    PickedMedia m;
    m.path = QStringLiteral("/pictures/%1.png").arg(n);
    m.fileName = QStringLiteral("%1.png").arg(n);
    m.kind = MediaKind::image;
    return m;
}

// Picks what the test says; fails when told to.
struct FakePicker final : MediaPicker {
    QList<PickedMedia> result;
    // Obeyed by pickImages alone, so a failing pick has to be tried with a tile that picks
    // pictures.
    bool fail = false;
    // Counts calls of all four pickers, so zero proves that none was opened.
    int calls = 0;
    QCoro::Task<QList<PickedMedia>> pickImages(int) override
    {
        ++calls;
        // Thrown inside a coroutine, the error reaches the model when it awaits the task and not
        // at the call itself.
        if (fail)
            throw std::runtime_error("no access to the pictures");
        co_return result;
    }
    QCoro::Task<std::optional<PickedMedia>> pickVideo() override
    {
        ++calls;
        // The first of the results stands for the video; an empty list means the user cancelled.
        co_return result.isEmpty() ? std::nullopt : std::optional(result.first());
    }
    QCoro::Task<std::optional<PickedMedia>> pickCamera() override
    {
        ++calls;
        co_return std::nullopt;
    }
    QCoro::Task<QList<PickedMedia>> pickFiles() override
    {
        ++calls;
        co_return result;
    }
};

// The bar with its page replaced by records of what it was handed.
struct Bar {
    // Each entry pairs the text with the ids of the members it mentions.
    QList<std::pair<QString, QStringList>> sent;
    QStringList drafts;
    QStringList toasts;
    QStringList settingsToasts;
    QList<PickedMedia> media;
    QList<int> calls;
    int groupCalls = 0;
    int reedits = 0;
    FakePicker picker;
    // Held by the test: each media send waits until it is released.
    Gate* holdMedia = nullptr;
    // Last: it reports its draft to the lists above when it goes.
    ChatInputModel model;

    // The actions keep the address of this Bar, so it must not be moved or copied once built; a
    // test that needs to end it early holds it by pointer.
    Bar()
    {
        ChatInputActions actions;
        actions.sendText = [this](QString text, QStringList ids) -> QCoro::Task<> {
            sent.append({text, ids});
            co_return;
        };
        actions.draftChanged = [this](QString text) { drafts.append(text); };
        actions.toast = [this](QString key) { toasts.append(key); };
        actions.reeditApplied = [this] { ++reedits; };
        actions.toastToSettings = [this](QString key) { settingsToasts.append(key); };
        actions.sendMedia = [this](PickedMedia m) -> QCoro::Task<> {
            // Recorded before the wait, so media counts the sends that have started, including the
            // one still held.
            media.append(m);
            if (holdMedia)
                co_await holdMedia->wait();
        };
        actions.call = [this](int type) { calls.append(type); };
        actions.groupCall = [this] { ++groupCalls; };
        model.setActions(std::move(actions));
        // The model gets only the address. Members go in reverse order, so the picker outlives the
        // model that uses it.
        model.setPicker(&picker);
    }

    // As the field would: typing at the caret.
    void type(const QString& text)
    {
        model.edited(model.text() + text);
    }
    // True only if the send had finished by the time the probe is asked; no event loop runs here,
    // so a send that hangs gives false.
    bool send()
    {
        TaskProbe probe(model.sendNow());
        return probe.done();
    }
};

} // namespace

class TstChatInputModel : public QObject {
    Q_OBJECT

private slots:
    // Typing, pastes and input methods: the field never holds more than 300
    // code units and never part of a character.
    void fitEdit_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        QTest::newRow("under the limit") << units(10) << units(11) << units(11) << 11;
        QTest::newRow("exactly 300") << units(299) << units(300) << units(300) << 300;
        QTest::newRow("typing at 300 refused") << units(300) << units(301) << units(300) << 300;
        // 299 + 2 = 301. One unit is free, but half a surrogate pair is no character, so nothing
        // is added.
        QTest::newRow("two-unit emoji at 299 refused")
            << units(299) << units(299) + grin << units(299) << 299;
        // 290 + 20 = 310 is ten over, so ten of the pasted units stay and the caret stands after
        // them.
        QTest::newRow("paste cut to fit")
            << units(290) << units(290) + units(20, u'b') << units(290) + units(10, u'b') << 300;
        QTest::newRow("10000-unit paste into empty")
            << QString() << units(10000, u'x') << units(300, u'x') << 300;
        // The old text has 2 + 296 = 298 units, which leaves room for two. The cut is taken from
        // the inserted part and not from the end, and the caret stands at 1 + 2 = 3.
        QTest::newRow("paste in the middle keeps the tail")
            << QStringLiteral("ab") + units(296) << QStringLiteral("a") + units(10, u'z') +
                   QStringLiteral("b") + units(296)
            << QStringLiteral("a") + units(2, u'z') + QStringLiteral("b") + units(296) << 3;
        // 297 + 4 = 301. A cut at 300 would halve the second emoji, so the text ends at 299.
        QTest::newRow("cut never splits a pair")
            << units(297) << units(297) + grin + grin << units(297) + grin << 299;
        // 298 + 4 = 302. A cut at 300 would fall between two whole surrogate pairs and still leave
        // half a flag, so checking for pairs is not enough.
        QTest::newRow("a flag across the limit refused")
            << units(298) << units(298) + flag << units(298) << 298;
        // 290 + 12 = 302. Two flags end at 298, and the third would need four units where two are
        // left.
        QTest::newRow("flags cut after the last whole flag")
            << units(290) << units(290) + flag + otherFlag + flag << units(290) + flag + otherFlag
            << 298;
        QTest::newRow("a family across the limit refused")
            << units(295) << units(295) + family << units(295) << 295;
        // 280 + 22 = 302, so the second family goes as a whole and 280 + 11 = 291 remain.
        QTest::newRow("a family cut whole from a paste")
            << units(280) << units(280) + family + family << units(280) + family << 291;
        // The bare letter would fit as unit 300, but without its accent it is a different
        // character, so both are refused.
        QTest::newRow("an accented letter across the limit refused")
            << units(299) << units(299) + accented << units(299) << 299;
        // 2 + 4 + 296 = 302, two over, so one accented letter goes and 2 + 2 + 296 = 300 remain.
        // The caret stands after the letter that was kept.
        QTest::newRow("an accented letter in the middle, the tail kept")
            << units(298, u'z') << QStringLiteral("zz") + accented + accented + units(296, u'z')
            << QStringLiteral("zz") + accented + units(296, u'z') << 4;
        // The first eight units are three people and two joiners (2 + 1 + 2 + 1 + 2), so the text
        // starts at 298. The last joiner and person add three and reach 301; the shorter family
        // stays instead of being cut or removed.
        QTest::newRow("a family grown across the limit stays as it was")
            << units(290) + family.left(8) << units(290) + family << units(290) + family.left(8)
            << 298;
        // 399 is still over the limit, but the edit makes the text shorter. Refusing it would
        // leave the user unable to delete.
        QTest::newRow("deleting from an over-long text stands")
            << units(400) << units(399) << units(399) << 399;
        // The three selected units are gone already, so the room is 300 - 295 = 5 and five of the
        // ten new units stay.
        QTest::newRow("replacing a selection with more")
            << units(295) + QStringLiteral("xyz") << units(295) + units(10, u'q')
            << units(295) + units(5, u'q') << 300;
    }
    void fitEdit()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        // The test slot has the same name and hides the free function inside this class, so the
        // namespace must be written out.
        const TextEdit fitted = tessaro::fitEdit(before, after);
        // Compared first, so a wrong length shows as two numbers before the long strings are
        // compared.
        QCOMPARE(fitted.text.size(), expected.size());
        QCOMPARE(fitted.text, expected);
        QCOMPARE(fitted.caret, qsizetype(caret));
    }

    // Inserts (emoji, newlines, mentions, transcriptions) are all or nothing.
    void insertText_data()
    {
        // A start and end of -1 mean that no caret is known. An expected caret of -1 marks an
        // insert that must be refused, and the expected text is then not read.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        QTest::newRow("no caret: at the end")
            << QStringLiteral("hello") << -1 << -1 << QStringLiteral("!")
            << QStringLiteral("hello!") << 6;
        QTest::newRow("at the caret")
            << QStringLiteral("hello") << 2 << 2 << QStringLiteral("--")
            << QStringLiteral("he--llo") << 4;
        // The end is exclusive: units 1 to 3, "ell", give way to "i", and the caret stands after
        // it at 2.
        QTest::newRow("over the selection")
            << QStringLiteral("hello") << 1 << 4 << QStringLiteral("i")
            << QStringLiteral("hio") << 2;
        QTest::newRow("two-unit emoji at 299 refused") << units(299) << -1 << -1 << grin
                                                       << QString() << -1;
        QTest::newRow("one unit at 299") << units(299) << -1 << -1 << QStringLiteral("\n")
                                         << units(299) + u'\n' << 300;
        QTest::newRow("newline at 300 refused") << units(300) << 300 << 300
                                                << QStringLiteral("\n") << QString() << -1;
        // A paste of this length through edited would be cut to 300; an insert is refused whole
        // and the text stays empty.
        QTest::newRow("over-long transcription refused")
            << QString() << -1 << -1 << units(301) << QString() << -1;
    }
    void insertText()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, insert);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        Bar bar;
        // The text goes in before the selection, because the positions refer to it.
        bar.model.edited(text);
        bar.model.setSelection(start, end);
        // Created after the setup, so it counts only what insertText asks for.
        QSignalSpy focus(&bar.model, &ChatInputModel::focusRequested);
        const bool inserted = bar.model.insertText(insert);
        QCOMPARE(inserted, caret >= 0);
        if (inserted) {
            QCOMPARE(bar.model.text(), expected);
            // The caret ends up behind the inserted text, ready for the next insert.
            QCOMPARE(bar.model.selectionStart(), qsizetype(caret));
            QCOMPARE(focus.count(), 1);
        } else {
            QCOMPARE(bar.model.text(), text);
            QCOMPARE(focus.count(), 0);
        }
    }

    // The limit cuts what does not fit, and says so; an edit that fits or
    // shrinks the text says nothing.
    void aCutIsTold_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("paste past the limit")
            << QString() << units(10000) << 300 << QStringList{"chat.inputCut"};
        QTest::newRow("a key at the limit")
            << units(300) << units(301) << 300 << QStringList{"chat.inputCut"};
        QTest::newRow("fits exactly") << units(299) << units(300) << 300 << QStringList{};
        QTest::newRow("shrinks") << units(300) << units(10) << 10 << QStringList{};
    }
    void aCutIsTold()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, kept);
        QFETCH(QStringList, toasts);
        Bar bar;
        bar.model.edited(before);
        // Drops whatever setting up the first text may have told, so only the second edit is
        // judged.
        bar.toasts.clear();
        bar.model.edited(after);
        QCOMPARE(bar.model.text().size(), qsizetype(kept));
        QCOMPARE(bar.toasts, toasts);
    }

    void insertWithPanelOpenKeepsFocusAway()
    {
        Bar bar;
        // With a panel open an insert succeeds but does not ask for focus: a field that gains
        // focus closes the panel, and a user picking several emoji would lose it after the first.
        bar.model.togglePanel(ChatInputModel::EmojiPanel);
        QSignalSpy focus(&bar.model, &ChatInputModel::focusRequested);
        QVERIFY(bar.model.insertText(grin));
        QCOMPARE(focus.count(), 0);
    }

    // What a send hands over, and what it leaves behind.
    void send_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<GroupMember>>("picked");
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("toast");
        const QList<GroupMember> none;
        // One name is the beginning of the other, which is the hard case for finding mentions in
        // the text.
        const QList<GroupMember> annAnna{member(QStringLiteral("u1"), QStringLiteral("Ann")),
                                         member(QStringLiteral("u2"), QStringLiteral("Anna"))};
        QTest::newRow("trimmed") << QStringLiteral("  hi \n") << none << true
                                 << QStringLiteral("hi") << QStringList() << QString();
        // An empty expected text means that nothing may be sent and that the typed text stays,
        // blanks included.
        QTest::newRow("only blanks: nothing")
            << QStringLiteral("   ") << none << true << QString() << QStringList() << QString();
        QTest::newRow("muted: toast, text kept")
            << QStringLiteral("hi") << none << false << QString() << QStringList()
            << QStringLiteral("group.noSpeakNoSend");
        // The text "@Anna" also contains "@Ann", so both ids go out, in the order the members were
        // picked and not by the longer match.
        QTest::newRow("Anna also mentions Ann")
            << QStringLiteral("@Anna hello") << annAnna << true << QStringLiteral("@Anna hello")
            << QStringList{QStringLiteral("u1"), QStringLiteral("u2")} << QString();
        // Trimming removes the blank after the name, so a mention must also count when nothing
        // follows it.
        QTest::newRow("mention at the very end")
            << QStringLiteral("hello @Ann ") << annAnna.mid(0, 1) << true
            << QStringLiteral("hello @Ann") << QStringList{QStringLiteral("u1")} << QString();
        // Both members are still picked, but the ids are taken from what the text says at the time
        // of sending.
        QTest::newRow("deleted mention text drops its id")
            << QStringLiteral("hello") << annAnna << true << QStringLiteral("hello")
            << QStringList() << QString();
        // The name has to be looked for as plain text; read as a pattern, its open bracket would
        // not even be valid. "@a" is found in the same place, so the second id goes out too.
        QTest::newRow("pattern characters in a name")
            << QStringLiteral("@a.*(b hi")
            << QList<GroupMember>{member(QStringLiteral("u3"), QStringLiteral("a.*(b")),
                                  member(QStringLiteral("u4"), QStringLiteral("a"))}
            << true << QStringLiteral("@a.*(b hi")
            << QStringList{QStringLiteral("u3"), QStringLiteral("u4")} << QString();
        QTest::newRow("all members") << QStringLiteral("@Everyone look")
                                     << QList<GroupMember>{member(QStringLiteral("0"),
                                                                  QStringLiteral("Everyone"))}
                                     << true << QStringLiteral("@Everyone look")
                                     << QStringList{QStringLiteral("0")} << QString();
    }
    void send()
    {
        QFETCH(QString, typed);
        QFETCH(QList<GroupMember>, picked);
        QFETCH(bool, canSend);
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        QFETCH(QString, toast);
        Bar bar;
        bar.model.setCanSend(canSend);
        // Must come before edited: picking writes the mentions into the field, and edited then
        // replaces the whole text while the picked members stay known.
        bar.model.applyPicked(picked);
        bar.model.edited(typed);
        // Opened so that the end of the test can tell a send that closes the panel from one that
        // never touched it.
        bar.model.togglePanel(ChatInputModel::MorePanel);
        QVERIFY(bar.send());
        if (text.isEmpty()) {
            QVERIFY(bar.sent.isEmpty());
            QCOMPARE(bar.model.text(), typed);
            // Blanks are dropped without a word, while a muted user is told why nothing went out.
            QCOMPARE(bar.toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
            return;
        }
        QCOMPARE(bar.sent.size(), 1);
        QCOMPARE(bar.sent.first().first, text);
        QCOMPARE(bar.sent.first().second, ids);
        QCOMPARE(bar.model.text(), QString());
        QCOMPARE(bar.model.panel(), int(ChatInputModel::NoPanel));
        QVERIFY(bar.model.mentions().isEmpty());
        // One empty draft is reported for the whole run, so neither picking nor typing reports
        // one, and the stored draft is cleared by the send.
        QCOMPARE(bar.drafts, QStringList{QString()});
    }

    // The picker's choice: new members are inserted once, in order; known
    // ones keep their place.
    void pickedMembers()
    {
        Bar bar;
        const GroupMember ann = member(QStringLiteral("u1"), QStringLiteral("Ann"));
        const GroupMember bob = member(QStringLiteral("u2"), QStringLiteral("Bob"));
        bar.model.applyPicked({ann, bob});
        QCOMPARE(bar.model.text(), QStringLiteral("@Ann @Bob "));
        // The same members in another order change neither the text nor the order of the mentions.
        bar.model.applyPicked({bob, ann});
        QCOMPARE(bar.model.text(), QStringLiteral("@Ann @Bob "));
        QCOMPARE(bar.model.mentions(), (QList<GroupMember>{ann, bob}));
        // Unticked members stay; only the text decides.
        bar.model.applyPicked({});
        QCOMPARE(bar.model.mentions().size(), 2);
        // A mention that no longer fits is not inserted, the member kept.
        bar.model.edited(units(295) + QStringLiteral("@Ann"));
        bar.model.applyPicked({member(QStringLiteral("u3"), QStringLiteral("Carol"))});
        QCOMPARE(bar.model.text().size(), 299);
        QCOMPARE(bar.model.mentions().size(), 3);
    }

    // Quoting in a group mentions the author once per quote.
    void quoteAuthor()
    {
        Bar bar;
        bar.model.setSelfId(QStringLiteral("me"));
        const GroupMember bob = member(QStringLiteral("u2"), QStringLiteral("Bob"));
        // Not in a one-to-one chat.
        bar.model.setQuoteAuthor(bob);
        QCOMPARE(bar.model.text(), QString());
        // Ends the quote, so that setting Bob later counts as a new one and not as the same quote
        // repeated.
        bar.model.setQuoteAuthor(std::nullopt);
        bar.model.setIsGroup(true);
        // Quoting one's own message in a group mentions nobody; the author is compared with the id
        // set above.
        bar.model.setQuoteAuthor(member(QStringLiteral("me"), QStringLiteral("Me")));
        QCOMPARE(bar.model.text(), QString());
        bar.model.setQuoteAuthor(bob);
        // The same author again without a break is still the same quote, so one mention is
        // expected and not two.
        bar.model.setQuoteAuthor(bob);
        QCOMPARE(bar.model.text(), QStringLiteral("@Bob "));
        bar.model.setQuoteAuthor(std::nullopt);
        bar.model.setQuoteAuthor(bob);
        // After the quote was taken away, quoting Bob again is a new quote and adds a second
        // mention to the text.
        QCOMPARE(bar.model.text(), QStringLiteral("@Bob @Bob "));
        // Two mentions of one person still give a single id.
        QCOMPARE(bar.model.atIds(), QStringList{QStringLiteral("u2")});
    }

    // The page's draft: the first one fills the field; a later one only an
    // untouched field; an empty one never clears it.
    void drafts_data()
    {
        // The first draft is set, then typedBefore is applied, then the remaining drafts follow in
        // order.
        QTest::addColumn<QStringList>("drafts");
        QTest::addColumn<QString>("typedBefore");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first draft") << QStringList{QStringLiteral("d")} << QString()
                                     << QStringLiteral("d");
        QTest::newRow("late draft into an empty field")
            << QStringList{QString(), QStringLiteral("late")} << QString()
            << QStringLiteral("late");
        QTest::newRow("late draft never overwrites typing")
            << QStringList{QString(), QStringLiteral("late")} << QStringLiteral("typed")
            << QStringLiteral("typed");
        QTest::newRow("empty draft never clears")
            << QStringList{QStringLiteral("d"), QString()} << QString() << QStringLiteral("d");
        // The "\x01" is a marker for a user who cleared the field, which an empty string could not
        // tell from having typed nothing. The repeated draft must not bring back the deleted text.
        QTest::newRow("the same draft again is not taken")
            << QStringList{QStringLiteral("d"), QStringLiteral("d")} << QStringLiteral("\x01")
            << QString();
    }
    void drafts()
    {
        QFETCH(QStringList, drafts);
        QFETCH(QString, typedBefore);
        QFETCH(QString, expected);
        Bar bar;
        bar.model.setDraft(drafts.first());
        if (typedBefore == u"\x01")
            bar.model.edited(QString()); // the user cleared the field
        else if (!typedBefore.isEmpty())
            bar.model.edited(typedBefore);
        for (const QString& d : drafts.mid(1))
            bar.model.setDraft(d);
        QCOMPARE(bar.model.text(), expected);
    }

    void draftReportedWhenTheBarGoes()
    {
        // Declared outside the block, so it is still there when the model reports its draft from
        // its destructor.
        QStringList reported;
        {
            ChatInputModel model;
            ChatInputActions actions;
            actions.draftChanged = [&](QString text) { reported.append(text); };
            model.setActions(std::move(actions));
            model.edited(QStringLiteral("  unsent  "));
        }
        // One report in all: typing alone sends none, and the blanks at both ends are trimmed.
        QCOMPARE(reported, QStringList{QStringLiteral("unsent")});
    }

    void reedit()
    {
        Bar bar;
        bar.model.edited(QStringLiteral("typed"));
        bar.model.setReeditText(QStringLiteral("recalled words"));
        // Unlike a draft, the text to edit again replaces what was typed.
        QCOMPARE(bar.model.text(), QStringLiteral("recalled words"));
        QCOMPARE(bar.reedits, 1);
        // The page may set the same value again. Applying it twice would overwrite what the user
        // has changed since, so neither the repeat nor the reset counts.
        bar.model.setReeditText(QStringLiteral("recalled words"));
        bar.model.setReeditText(std::nullopt);
        QCOMPARE(bar.reedits, 1);
    }

    // Panels, voice mode and focus.
    void panels()
    {
        Bar bar;
        QSignalSpy focus(&bar.model, &ChatInputModel::focusRequested);
        bar.model.togglePanel(ChatInputModel::EmojiPanel);
        QCOMPARE(bar.model.panel(), int(ChatInputModel::EmojiPanel));
        // takeLast also removes the signal, so each later check needs a new one. The argument is
        // false when the field should give up focus and true when it should get it.
        QCOMPARE(focus.takeLast().at(0).toBool(), false);
        bar.model.togglePanel(ChatInputModel::EmojiPanel);
        QCOMPARE(bar.model.panel(), int(ChatInputModel::NoPanel));
        QCOMPARE(focus.takeLast().at(0).toBool(), true);
        bar.model.togglePanel(ChatInputModel::MorePanel);
        // The field gaining focus closes the panel, so that typing and the panel do not share the
        // space.
        bar.model.focusChanged(true);
        QCOMPARE(bar.model.panel(), int(ChatInputModel::NoPanel));
        bar.model.togglePanel(ChatInputModel::MorePanel);
        bar.model.toggleVoiceMode();
        QVERIFY(bar.model.voiceMode());
        QCOMPARE(bar.model.panel(), int(ChatInputModel::NoPanel));
        QCOMPARE(focus.takeLast().at(0).toBool(), false);
        bar.model.edited(QStringLiteral("x"));
        // There is text to send, but in voice mode the send stays off; it returns below without
        // the text being touched.
        QVERIFY(!bar.model.canSendNow());
        // From voice mode a panel button does two things at once: it leaves the mode and opens its
        // panel.
        bar.model.panelButton(ChatInputModel::EmojiPanel);
        QVERIFY(!bar.model.voiceMode());
        QCOMPARE(bar.model.panel(), int(ChatInputModel::EmojiPanel));
        QVERIFY(bar.model.canSendNow());
    }

    // The "more" tiles: no camera on the desktop, calls only where offered.
    void tiles_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("isGroup");
        QTest::addColumn<bool>("oneToOne");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QStringList>("tiles");
        // The order of the names matters as well: they are compared as a list, in the order in
        // which the tiles are shown.
        QTest::newRow("phone one-to-one with calls")
            << false << false << true << false
            << QStringList{"album", "capture", "videoCall", "voiceCall", "video", "file",
                           "contactCard"};
        QTest::newRow("desktop group")
            << true << true << false << true
            << QStringList{"album", "groupCall", "video", "file", "contactCard"};
        QTest::newRow("desktop chat with oneself: no calls")
            << true << false << false << false
            << QStringList{"album", "video", "file", "contactCard"};
        // The flag for one-to-one calls is set but ignored in a group, and without the group flag
        // no call tile is left at all.
        QTest::newRow("group flags never give one-to-one calls")
            << true << true << true << false
            << QStringList{"album", "video", "file", "contactCard"};
    }
    void tiles()
    {
        QFETCH(bool, desktop);
        QFETCH(bool, isGroup);
        QFETCH(bool, oneToOne);
        QFETCH(bool, group);
        QFETCH(QStringList, tiles);
        QStringList names;
        // The four values are matched by position: desktop, group chat, one-to-one calls, group
        // calls.
        for (const MoreTile tile : moreTilesOf({desktop, isGroup, oneToOne, group}))
            names.append(moreTileName(tile));
        QCOMPARE(names, tiles);
    }

    // The panel's height, tile width and row scale.
    void panelLayout_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<double>("panelHeight");
        QTest::addColumn<double>("tileWidth");
        QTest::addColumn<double>("scale");
        // 2 rows need 2*157 + 100 + 56 = 470.
        QTest::newRow("tall phone, 2 rows: full size") << 750.0 << 1624.0 << 7 << 560.0
                                                       << 127.5 << 1.0;
        // Seven tiles take two rows. The height is 0.4 * 1000 = 400, less than the 470 they need,
        // so the rows shrink to 400 / 470, about 0.85.
        QTest::newRow("short window, 2 rows")
            << 750.0 << 1000.0 << 7 << 400.0 << 127.5 << 400.0 / 470.0;
        // 1 row needs 257.
        QTest::newRow("one row fits") << 750.0 << 1000.0 << 4 << 400.0 << 127.5 << 1.0;
        // Five tiles already need a second row. The height is 0.4 * 600 = 240, so the scale is 240
        // / 470, about 0.51, while the tile width stops at 160 however wide the window is.
        QTest::newRow("wide: tiles at most 160") << 1800.0 << 600.0 << 5 << 240.0 << 160.0
                                                 << 240.0 / 470.0;
    }
    void panelLayout()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, tiles);
        QFETCH(double, panelHeight);
        QFETCH(double, tileWidth);
        QFETCH(double, scale);
        const MorePanelLayout layout = morePanelLayout(width, height, tiles);
        QCOMPARE(layout.height, panelHeight);
        QCOMPARE(layout.tileWidth, tileWidth);
        // QCOMPARE allows doubles a tiny relative difference, so fractions such as 400 / 470 can
        // be compared directly.
        QCOMPARE(layout.scale, scale);
    }

    // Picking: the panel closes before the sends, which go one by one; a
    // cancel keeps it open; a failing picker shows the way to the settings.
    void picking()
    {
        Bar bar;
        bar.picker.result = {picture(1), picture(2), picture(3)};
        bar.model.togglePanel(ChatInputModel::MorePanel);
        Gate gate;
        bar.holdMedia = &gate;
        // The task runs up to the first send and stops at the gate, so the state checked next is
        // that of a send in progress.
        TaskProbe run(bar.model.runTile(MoreTile::Album));
        QCOMPARE(bar.model.panel(), int(ChatInputModel::NoPanel));
        // Only the first picture has been handed over; the second has to wait until the first send
        // is done.
        QCOMPARE(bar.media.size(), 1);
        // One release is enough: the gate stays open for the sends that follow.
        gate.release();
        QVERIFY(run.done());
        QCOMPARE(bar.media, (QList<PickedMedia>{picture(1), picture(2), picture(3)}));

        bar.media.clear();
        // An empty list is how a cancelled pick looks to the model.
        bar.picker.result.clear();
        bar.model.togglePanel(ChatInputModel::MorePanel);
        QVERIFY(TaskProbe(bar.model.runTile(MoreTile::File)).done());
        QCOMPARE(bar.model.panel(), int(ChatInputModel::MorePanel));
        QVERIFY(bar.media.isEmpty());

        bar.picker.fail = true;
        QVERIFY(TaskProbe(bar.model.runTile(MoreTile::Album)).done());
        // The picker's exception ends inside the model and becomes this toast; the task itself
        // still finishes normally.
        QCOMPARE(bar.settingsToasts, QStringList{"common.allowFileAuthfangemn"});
        QCOMPARE(bar.model.panel(), int(ChatInputModel::MorePanel));
    }

    // A bar that goes between two sends stops the rest.
    void closingStopsTheRest()
    {
        // Held by pointer, so that the bar can be destroyed in the middle of its own sends.
        auto bar = std::make_unique<Bar>();
        bar->picker.result = {picture(1), picture(2), picture(3)};
        Gate gate;
        bar->holdMedia = &gate;
        QList<PickedMedia> sent;
        TaskProbe run(bar->model.runTile(MoreTile::Album));
        QCOMPARE(bar->media.size(), 1);
        // Copied out now, since the list goes together with the bar.
        sent = bar->media;
        bar.reset();
        // Resumes the send that was waiting when the bar went. The gate is a local of the test and
        // so outlives the bar, and the rest of the task must run to its end without the model.
        gate.release();
        QVERIFY(run.done());
        QCOMPARE(sent.size(), 1);
    }

    // Without the right to post only the calls work.
    void mutedBar()
    {
        Bar bar;
        bar.model.setCanSend(false);
        bar.model.setIsGroup(true);
        bar.model.setCallFlags(false, true);
        bar.picker.result = {picture(1)};
        // The right to post is checked before the tile acts, so the picker is never opened even
        // though a picture is waiting in it.
        QVERIFY(TaskProbe(bar.model.runTile(MoreTile::Album)).done());
        QVERIFY(TaskProbe(bar.model.runTile(MoreTile::ContactCard)).done());
        QCOMPARE(bar.picker.calls, 0);
        QCOMPARE(bar.toasts, (QStringList{"group.noSpeakNoSend", "group.noSpeakNoSend"}));
        QVERIFY(TaskProbe(bar.model.runTile(MoreTile::GroupCall)).done());
        QCOMPARE(bar.groupCalls, 1);
        // A group's panel offers no such tile, yet runTile does not check that: the call goes out
        // with type 1, even for a muted member.
        QVERIFY(TaskProbe(bar.model.runTile(MoreTile::VideoCall)).done());
        QCOMPARE(bar.calls, QList<int>{1});
    }
};

// Starts a QCoreApplication only, which is enough because nothing here needs a window or a
// display.
QTEST_GUILESS_MAIN(TstChatInputModel)
#include "tst_chat_input_model.moc"
