// The conversation list of 5,000 conversations on screen (offscreen, software
// renderer): the time from making the list to its first frame, and the time
// from an incoming message that moves the last conversation to the top until
// the frame that shows it, medians of several runs. Beside it, in the same
// run, the floor: a bare ListView over the same rows with a two-line text
// delegate, measured the same way.

#include "offscreen_home.h"
#include "core/platform/window_context.h"
#include "data/model/conversation.h"
#include "data/repo/conversation_list_model.h"
#include "features/conversations/conversation_rows_model.h"
#include "qml_harness.h"
#include "window_harness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr int kRows = 5000;
constexpr qint64 kNow = 1'700'000'000'000;

// The rows the list page shows: the real tile with every decision made,
// bound as the page binds it.
const char* const kTiles = R"QML(
import QtQuick
import Tessaro
Window {
    width: 500; height: 800; visible: true
    property var rows
    ListView {
        objectName: "list"
        anchors.fill: parent
        model: rows
        delegate: ConversationTile {
            required property var model
            required conversationId
            required title
            required online
            required prefix
            required preview
            required live
            required timeLabel
            required badge
            required badgeText
            avatarUrl: model.avatar
            isGroup: model.isGroup === 1
            pinned: model.isTop === 1
        }
    }
}
)QML";

// The floor: the same rows, two plain lines each.
const char* const kBare = R"QML(
import QtQuick
Window {
    width: 500; height: 800; visible: true
    property var rows
    ListView {
        objectName: "list"
        anchors.fill: parent
        model: rows
        delegate: Rectangle {
            required property string displayName
            required property string lastContent
            width: ListView.view.width
            height: 66
            Text { x: 15; y: 10; text: displayName; font.pixelSize: 15 }
            Text { x: 15; y: 36; text: lastContent; font.pixelSize: 13; color: "#999999" }
        }
    }
}
)QML";

QList<Conversation> conversations()
{
    QList<Conversation> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        Conversation c;
        c.id = QStringLiteral("c%1").arg(i);
        c.displayName = QStringLiteral("Conversation %1").arg(i);
        c.lastContent = QStringLiteral("The last words of conversation %1").arg(i);
        c.lastSendTime = kNow - qint64(i) * 60'000;
        c.unread = (i * 37) % 250; // many over 99
        c.isNotice = i % 7 == 0 ? 0 : 1;
        c.isGroup = i % 5 == 0 ? 1 : 0;
        out.append(c);
    }
    return out;
}

struct Timing {
    double firstFrame = -1;
    double incoming = -1;
};

Timing run(WindowContext& context, const char* qml, bool tiles)
{
    Timing timing;
    ConversationListModel list;
    list.setConversations(conversations());
    ConversationRowsModel rows;
    if (tiles) {
        ConversationRowsModel::Inputs inputs;
        inputs.translate = [](const QString& key, const TranslateParams&) { return key; };
        inputs.timeLabel = [](qint64 ms) { return QString::number(ms / 60'000 % 1440); };
        rows.setInputs(inputs);
        rows.setList(&list);
    }
    QObject* model = tiles ? static_cast<QObject*>(&rows) : static_cast<QObject*>(&list);

    QElapsedTimer timer;
    timer.start();
    QQmlComponent component(context.engine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/List.qml")));
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({{QStringLiteral("rows"), QVariant::fromValue(model)}}));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return timing;
    }
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    if (!runEventsUntil([&] { return frames > 0; }, 1'000'000))
        return timing;
    timing.firstFrame = double(timer.nsecsElapsed()) / 1e6;

    // An incoming message for the last conversation: it moves to the top.
    QList<Conversation> next = list.conversations();
    Conversation moved = next.takeLast();
    moved.lastSendTime = kNow + 60'000;
    moved.unread += 1;
    moved.lastContent = QStringLiteral("A new message");
    next.prepend(moved);
    const int before = frames;
    timer.restart();
    list.setConversations(next);
    window->update();
    if (!runEventsUntil([&] { return frames > before; }, 1'000'000))
        return timing;
    timing.incoming = double(timer.nsecsElapsed()) / 1e6;
    // The work must be right: the moved row is the first one shown.
    QQuickItem* view = findItem(window, QStringLiteral("list"));
    if (!view || view->property("count").toInt() != kRows
        || list.conversations().first().id != moved.id || list.lastChangeWasReset())
        timing.incoming = -1;
    return timing;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir xdg;
    useOffscreenHome(xdg);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;

    WindowHarness harness;
    WindowContext* context = harness.hub().createWindow({});
    std::vector<double> ourFirst, ourIncoming, bareFirst, bareIncoming;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so drift in the machine's load hits both alike.
        const Timing bare = run(*context, kBare, false);
        const Timing ours = run(*context, kTiles, true);
        bareFirst.push_back(bare.firstFrame);
        bareIncoming.push_back(bare.incoming);
        ourFirst.push_back(ours.firstFrame);
        ourIncoming.push_back(ours.incoming);
    }
    std::printf("conversation list of %d, median of %d runs (offscreen, software renderer)\n", kRows,
                runs);
    std::printf("  %-38s %10s %10s %7s\n", "measure", "tiles ms", "bare ms", "ratio");
    const auto row = [](const char* name, double ours, double bare) {
        std::printf("  %-38s %10.1f %10.1f %7.2f\n", name, ours, bare, bare > 0 ? ours / bare : 0.0);
    };
    row("making the list to its first frame", median(ourFirst), median(bareFirst));
    row("incoming message to its frame", median(ourIncoming), median(bareIncoming));
    const auto failed = [](const std::vector<double>& times) {
        return std::any_of(times.begin(), times.end(), [](double t) { return t < 0; });
    };
    return failed(ourFirst) || failed(ourIncoming) || failed(bareFirst) || failed(bareIncoming) ? 1 : 0;
}
