// The system's own file dialog behind the chat's photo and video tiles, in
// the real main window (this test runs as a widget application, so the
// dialog is the real QFileDialog): it opens on a filter that shows every
// kind of picture or video the chat sends as one, not on the first type's.

#include "core/media/file_dialogs.h"
#include "main_window_rig.h"
#include "png_fixture.h"
#include "qml_harness.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

QFileDialog* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The names the dialog lists in its folder now.
QStringList listed(QFileDialog* dialog)
{
    QStringList names;
    const auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!view || !view->model())
        return names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names.append(view->model()->index(row, 0, root).data().toString());
    names.sort();
    return names;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestPhotoPickerWindow : public QObject {
    Q_OBJECT

private slots:
    void theDialogOpensOnEveryTypeOfTheKind_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("shown");
        const QStringList pictures{"a.png", "b.JPG", "c.jpeg", "d.gif", "e.bmp"};
        const QStringList videos{"f.mp4", "g.mov", "h.mkv"};
        QTest::newRow("photos") << "album" << "Photos" << pictures;
        QTest::newRow("videos") << "video" << "Video" << videos;
    }
    void theDialogOpensOnEveryTypeOfTheKind()
    {
        QFETCH(QString, tile);
        QFETCH(QString, label);
        QFETCH(QStringList, shown);
        MainWindowRig rig;
        rig.addPeople();
        rig.desktop = true;
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        const QString folder = rig.home.dir.filePath(QStringLiteral("album"));
        QVERIFY(QDir().mkpath(folder));
        for (const QString& name : QStringList{"a.png", "b.JPG", "c.jpeg", "d.gif", "e.bmp", "f.mp4",
                                               "g.mov", "h.mkv", "notes.txt"})
            QVERIFY(writeFile(folder + u'/' + name, pngOf(Qt::red, {4, 4})));
        QVERIFY(rig.startBound(1200));
        QVERIFY(rig.openChat(rig.bob));
        QVERIFY(rig.runUntil([&] { return tapItem(findShownItem(rig.window(), QStringLiteral("chatMoreButton"))); }));
        QVERIFY(rig.runUntil([&] {
            return tapItem(findShownItem(rig.window(), QStringLiteral("moreTile_") + tile));
        }));
        QFileDialog* dialog = nullptr;
        QVERIFY(rig.runUntil([&] { return (dialog = openDialog()) != nullptr; }));
        QCOMPARE(dialog->nameFilters(), nameFiltersFor(tile == u"album" ? FileFilter::images
                                                                        : FileFilter::videos,
                                                       label));
        QCOMPARE(dialog->selectedNameFilter(), dialog->nameFilters().constFirst());
        dialog->setDirectory(folder);
        QVERIFY(rig.runUntil([&] { return listed(dialog) == shown; }));
        const QString shots = qEnvironmentVariable("TESSARO_SHOT_DIR");
        if (!shots.isEmpty())
            dialog->grab().save(QDir(shots).filePath(QStringLiteral("file-dialog-%1.png").arg(tile)));
        dialog->reject();
        QVERIFY(rig.runUntil([] { return openDialog() == nullptr; }));
    }
};

// A widget application: the test's shared header set up QTEST_MAIN for a
// plain GUI one.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestPhotoPickerWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_photo_picker_window.moc"
