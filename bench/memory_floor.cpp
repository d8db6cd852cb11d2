// The floor of bench_memory, run by it as a child process so that its
// resident memory is its own: a bare QQuickView (offscreen, software
// renderer, as the client is measured) showing a ListView of the same rows
// as the client's conversation list, two plain lines each. The rows come
// from the file named by the first argument, one "title<TAB>preview" a line.
// Prints one line per step: "<step> <VmRSS> <RssAnon> <RssFile> <Pss> <Pss_Anon>", KiB.

#include "proc_status.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char* const kList = R"QML(
import QtQuick
ListView {
    objectName: "list"
    width: 500; height: 800
    model: rows
    delegate: Rectangle {
        required property string title
        required property string preview
        width: ListView.view.width
        height: 66
        Text { x: 15; y: 10; text: title; font.pixelSize: 15 }
        Text { x: 15; y: 36; text: preview; font.pixelSize: 13; color: "#999999" }
    }
}
)QML";

class Rows final : public QAbstractListModel {
public:
    QList<QPair<QString, QString>> rows;
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto& row = rows.at(index.row());
        return role == Qt::UserRole ? row.first : row.second;
    }
    QHash<int, QByteArray> roleNames() const override
    {
        return {{Qt::UserRole, "title"}, {Qt::UserRole + 1, "preview"}};
    }
};

QByteArray readAll(const char* path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? QByteArray("\n") + file.readAll() : QByteArray();
}

void report(const char* step)
{
    const QByteArray status = readAll("/proc/self/status");
    const QByteArray rollup = readAll("/proc/self/smaps_rollup");
    std::printf("%s %ld %ld %ld %ld %ld\n", step, procStatusField(status, "VmRSS:"),
                procStatusField(status, "RssAnon:"), procStatusField(status, "RssFile:"),
                procStatusField(rollup, "Pss:"), procStatusField(rollup, "Pss_Anon:"));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Rows rows;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int tab = line.indexOf('\t');
        if (tab > 0)
            rows.rows.append(
                {QString::fromUtf8(line.left(tab)), QString::fromUtf8(line.mid(tab + 1))});
    }
    report("started");

    QTemporaryDir dir;
    QFile qml(dir.filePath(QStringLiteral("List.qml")));
    if (!qml.open(QIODevice::WriteOnly))
        return 2;
    qml.write(kList);
    qml.close();
    QQuickView view;
    view.rootContext()->setContextProperty(QStringLiteral("rows"), &rows);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(qml.fileName()));
    auto* list = view.rootObject();
    if (!list)
        return 3;
    view.resize(500, 800);
    int frames = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { ++frames; });
    view.show();
    QElapsedTimer clock;
    clock.start();
    while ((frames < 2 || list->property("count").toInt() != int(rows.rows.size())) &&
           clock.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (list->property("count").toInt() != int(rows.rows.size()))
        return 4;
    report("shown");
    return 0;
}
