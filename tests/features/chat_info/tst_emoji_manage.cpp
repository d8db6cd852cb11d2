/*
 * Drives the sticker management page with clicks and checks uploads with their size limit,
 * selecting with move and delete, and recovery when a reply is lost. The rig starts a signed-in
 * window whose picture picker is replaced by one the test fills, then opens the page and hands
 * back its model. Tests click items by object name, wait until the model settles, and compare it
 * with the requests and stickers the fake server recorded. The upload and move checks look only at
 * requests from an index noted before the click, which leaves out earlier traffic.
 */
#include "chat_info_rig.h"
#include "dropped_replies.h"
#include "core/media/media_picker.h"
#include "fake_profile_state.h"
#include "features/chat_info/emoji_manage_page_model.h"
#include "features/chat_info/group_settings_draft.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Hands out the files the test chose, as a picture picker would.
class ListPicker final : public MediaPicker {
public:
    // Read when pickImages runs, so a test can fill it at any time before it clicks upload.
    QList<PickedMedia> answer;
    // Counts pickImages alone; the other three pickers return nothing and leave it as it is.
    int asked = 0;
    QCoro::Task<QList<PickedMedia>> pickImages(int) override
    {
        ++asked;
        co_return answer;
    }
    QCoro::Task<std::optional<PickedMedia>> pickVideo() override { co_return std::nullopt; }
    QCoro::Task<std::optional<PickedMedia>> pickCamera() override { co_return std::nullopt; }
    QCoro::Task<QList<PickedMedia>> pickFiles() override { co_return {}; }
};

// The chat information rig with the sticker side of the fake server, a
// picker the test fills, and sticker pictures the server serves.
struct EmojiRig : ChatInfoRig {
    // Built from the server and session of the base rig, which exist before this member does.
    FakeProfileState profiles{server, session};
    // Not owned: the window's container holds the picker. It stays null until the provider below
    // has run, so tests check it before use.
    ListPicker* picker = nullptr;

    bool startOn(int width = 500)
    {
        seed(true, 0);
        // Set before startSignedIn so that the override is in place when the window is built. The
        // lambdas keep the rig's address, so the rig must stay where it is.
        windowSetup = [this](WindowContext& w) {
            w.container().override(mediaPickerProvider, [this](WindowContainer&) {
                auto made = std::make_unique<ListPicker>();
                // The address is noted before ownership leaves with the return value.
                picker = made.get();
                return made;
            });
        };
        if (!startSignedIn(width))
            return false;
        // Round pictures in a few colours.
        for (int n = 0; n < 4; ++n) {
            QImage image(96, 96, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // Hues 0, 80, 160 and 240 for n from 0 to 3, so the pictures are easy to tell apart in
            // a grab.
            painter.setBrush(QColor::fromHsv(n * 80, 160, 230));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(6, 6, 84, 84);
            painter.end();
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            // The route holds its own copy of the bytes, because png ends with each turn of the
            // loop. The paths run from /s/0.png to /s/3.png.
            server.addRoute(QStringLiteral("/s/%1.png").arg(n),
                            [png](const RecordedRequest&) { return FakeReply::raw(200, png, "image/png"); });
        }
        return true;
    }

    EmojiManagePageModel* openPage()
    {
        router().push(QStringLiteral("/message/emoji"));
        EmojiManagePageModel* model = nullptr;
        // The page and its model are looked up afresh on each poll, since the page may not exist
        // right after the push. Null comes back if no page with such a model turned up, which is
        // why callers check the result.
        runUntil([&] {
            QQuickItem* page = inTop(QStringLiteral("emojiManagePage"));
            model = page ? qobject_cast<EmojiManagePageModel*>(
                               page->property("pageModel").value<QObject*>())
                         : nullptr;
            return model && model->ready();
        });
        return model;
    }

    [[nodiscard]] QString title()
    {
        QQuickItem* bar = findItem(inTop(QStringLiteral("emojiManagePage")), QStringLiteral("titleBar"));
        return bar ? bar->property("title").toString() : QString();
    }
    [[nodiscard]] int uploads(int before) const
    {
        int n = 0;
        for (const RecordedRequest& r : server.requests())
            n += r.index >= before && r.path == FakeProfileState::emojiUploadPath;
        return n;
    }
};

// A file of exactly that many bytes.
PickedMedia fileOf(const QTemporaryDir& dir, const QString& name, qint64 bytes, bool fileUrl = false)
{
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray(bytes, 'x'));
        file.close();
    }
    const QString path = (fileUrl ? QStringLiteral("file://") : QString()) + file.fileName();
    return PickedMedia{path, name, bytes, MediaKind::image};
}

} // namespace

class TestEmojiManage : public QObject {
    Q_OBJECT

    FreshFolders folders_;

private slots:
    // Runs before each data row as well as each plain test, so no row sees the folders of the one
    // before.
    void init() { QVERIFY(folders_.next()); }

    // A file of exactly 2 MiB uploads, one byte more is refused with a toast
    // and skipped; the list is refreshed once and the title counts.
    void uploadingChecksTheSize_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<int>("uploaded");
        // 2 * 1024 * 1024 = 2097152 is the last size that passes.
        QTest::newRow("exactly 2 MiB and one byte more")
            << QList<qint64>{2097152, 2097153} << 1;
        // 2097153 and 2097160 are over the limit, which leaves 9 - 2 = 7. The refused files sit
        // between good ones, so a refusal must not end the run.
        QTest::newRow("nine of which two too large")
            << QList<qint64>{10, 2097153, 20, 30, 40, 2097160, 50, 60, 70} << 7;
        // Nothing is uploaded here, yet the test still expects its one list request.
        QTest::newRow("every one too large") << QList<qint64>{2097153, 3000000} << 0;
    }
    void uploadingChecksTheSize()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(int, uploaded);
        QTemporaryDir files;
        EmojiRig rig;
        QVERIFY(rig.startOn());
        EmojiManagePageModel* model = rig.openPage();
        QVERIFY(model);
        QCOMPARE(model->count(), 0);
        QCOMPARE(rig.title(), QStringLiteral("My stickers（0）"));
        QVERIFY(rig.picker);
        for (qsizetype i = 0; i < sizes.size(); ++i)
            rig.picker->answer.append(fileOf(files, QStringLiteral("s%1.png").arg(i), sizes.at(i),
                                             i == 0));
        // Noted after the page has loaded, so the list it fetched on opening is not counted as the
        // refresh.
        const int before = int(rig.server.requests().size());
        const qsizetype toastsBefore = rig.toasts.size();
        QVERIFY(rig.click(QStringLiteral("emoji-upload")));
        // Waiting for busy alone could pass before the click has had any effect; the picker's
        // count shows that the upload really began.
        QVERIFY(rig.runUntil([&] { return rig.picker->asked == 1 && !model->busy(); }));
        QVERIFY(rig.runUntil([&] { return model->count() == uploaded; }));
        QCOMPARE(rig.uploads(before), uploaded);
        int lists = 0;
        for (const RecordedRequest& r : rig.server.requests())
            lists += r.index >= before && r.path == FakeProfileState::emojiListPath;
        QCOMPARE(lists, 1);
        QStringList tooLarge;
        for (qsizetype i = 0; i < sizes.size(); ++i)
            if (sizes.at(i) > 2097152)
                tooLarge.append(QStringLiteral("s%1.png is larger than 2 MB and was skipped").arg(i));
        QStringList shown = rig.toasts.mid(toastsBefore);
        // Progress toasts are taken out, which leaves the refusals to be compared in the order of
        // the files.
        shown.removeAll(QStringLiteral("Uploading…"));
        QCOMPARE(shown, tooLarge);
        QCOMPARE(rig.title(), QStringLiteral("My stickers（%1）").arg(uploaded));
    }

    // Selection mode: picks keep their order, move to front sends them in
    // that order, delete asks first; leaving and entering again starts
    // empty. Grabs of the grid and of the selection.
    void selectingMovingDeleting()
    {
        EmojiRig rig;
        QVERIFY(rig.startOn());
        QList<qint64> ids;
        // i % 4 gives 1, 2, 3, 0, 1, 2, so each address meets one of the four routes of the rig.
        for (int i = 1; i <= 6; ++i)
            ids.append(rig.profiles.addSticker(rig.ann, rig.server.origin() + QStringLiteral("/s/%1.png").arg(i % 4)));
        EmojiManagePageModel* model = rig.openPage();
        QVERIFY(model);
        QVERIFY(rig.runUntil([&] { return model->count() == 6; }));
        // The pictures come from the server, then the grid is grabbed.
        for (const qint64 id : std::as_const(ids))
            QVERIFY(rig.runUntil([&] {
                QQuickItem* picture = findItem(rig.window(), QStringLiteral("emojiPicture-%1").arg(id));
                return picture && picture->property("status").toInt() == 1;
            }));
        rig.saveShot(QStringLiteral("emoji-manage-500"));

        // Outside selection mode a tap chooses nothing.
        QVERIFY(rig.click(QStringLiteral("emoji-%1").arg(ids.at(2))));
        QCOMPARE(model->selectedCount(), 0);
        QVERIFY(rig.click(QStringLiteral("emojiManageToggle")));
        QVERIFY(model->managing());
        // The fifth is tapped before the second, so the order of the taps differs from that of the
        // grid and a sorted selection would fail.
        QVERIFY(rig.click(QStringLiteral("emoji-%1").arg(ids.at(4))));
        QVERIFY(rig.click(QStringLiteral("emoji-%1").arg(ids.at(1))));
        QCOMPARE(model->selected(), (QList<qint64>{ids.at(4), ids.at(1)}));
        QVERIFY(rig.waitFor(QStringLiteral("emojiManageBar")));
        rig.saveShot(QStringLiteral("emoji-manage-selected-500"));

        int before = int(rig.server.requests().size());
        QVERIFY(rig.click(QStringLiteral("emojiManageMove")));
        QVERIFY(rig.runUntil([&] { return model->selectedCount() == 0 && !model->busy(); }));
        QCOMPARE(rig.sent(FakeProfileState::emojiMovePath, before).value(QStringLiteral("ids")).toVariant(),
                 QVariant(QVariantList{ids.at(4), ids.at(1)}));
        // The request may be right and the effect wrong, so the order kept by the server is
        // checked too.
        QCOMPARE(rig.profiles.stickerIds(rig.ann).mid(0, 2), (QList<qint64>{ids.at(4), ids.at(1)}));
        QVERIFY(model->managing());

        // The move emptied the selection but left selection mode on, so one tap picks exactly this
        // sticker for the delete.
        QVERIFY(rig.click(QStringLiteral("emoji-%1").arg(ids.at(0))));
        before = int(rig.server.requests().size());
        QVERIFY(rig.click(QStringLiteral("emojiManageDelete")));
        // The delete goes out only after this button of the dialog is pressed.
        QVERIFY(rig.click(QStringLiteral("dialogAction1")));
        QVERIFY(rig.runUntil([&] { return model->count() == 5 && !model->busy(); }));
        QVERIFY(!rig.profiles.stickerIds(rig.ann).contains(ids.at(0)));
        QCOMPARE(model->selectedCount(), 0);

        // Leaves a pick standing when the mode is switched off, so that the empty selection after
        // switching on again means something.
        QVERIFY(rig.click(QStringLiteral("emoji-%1").arg(ids.at(3))));
        QVERIFY(rig.click(QStringLiteral("emojiManageToggle")));
        QVERIFY(rig.click(QStringLiteral("emojiManageToggle")));
        QCOMPARE(model->selectedCount(), 0);
    }

    // A move or a delete that ends without any answer of the server (its
    // reply went) frees the bottom bar: the selection stays and the next
    // press sends again.
    void anActionThatBrokeOffFreesTheBar_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("asks");
        QTest::newRow("move") << QStringLiteral("emojiManageMove")
                              << FakeProfileState::emojiMovePath.toString() << false;
        QTest::newRow("delete") << QStringLiteral("emojiManageDelete")
                                << FakeProfileState::emojiDelPath.toString() << true;
    }
    void anActionThatBrokeOffFreesTheBar()
    {
        QFETCH(QString, button);
        QFETCH(QString, path);
        QFETCH(bool, asks);
        EmojiRig rig;
        QVERIFY(rig.startOn());
        QList<qint64> ids;
        for (int i = 1; i <= 3; ++i)
            ids.append(rig.profiles.addSticker(rig.ann, rig.server.origin() + QStringLiteral("/s/%1.png").arg(i)));
        EmojiManagePageModel* model = rig.openPage();
        QVERIFY(model);
        QVERIFY(rig.runUntil([&] { return model->count() == 3; }));
        QVERIFY(rig.click(QStringLiteral("emojiManageToggle")));
        QVERIFY(rig.click(QStringLiteral("emoji-%1").arg(ids.at(2))));
        // Holding the reply keeps the request open, which gives the test time to drop it midway.
        rig.server.setReply(path, FakeReply::ok().heldUntilReleased());
        // The move is sent by the click alone; for the delete the dialog must be confirmed as
        // well.
        const auto press = [&] { return rig.click(button) && (!asks || rig.confirm()); };

        QVERIFY(press());
        // The request must have reached the server before its reply is dropped, or there would be
        // nothing to drop.
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }));
        QVERIFY(model->busy());
        QCOMPARE(dropRepliesTo(rig.main->container(), path), 1);
        rig.settle();
        QVERIFY(!model->busy());
        QCOMPARE(model->selected(), QList<qint64>{ids.at(2)});

        QVERIFY(press());
        // The count covers the whole test: the request that broke off and the one sent now.
        QVERIFY(rig.runUntil([&] { return rig.server.requestsTo(path).size() == 2; }));
        // The second press succeeds only once its held reply is let go; then the selection empties
        // as after any finished action.
        rig.server.releaseHeld();
        QVERIFY(rig.runUntil([&] { return model->selectedCount() == 0 && !model->busy(); }));
    }
};

QTEST_MAIN(TestEmojiManage)
#include "tst_emoji_manage.moc"
