#pragma once

#include "main_window_rig.h"
#include "data/repo/message_sender.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"
#include "features/chat/chat_items_model.h"
#include "features/chat/chat_view_model.h"
#include "qml_harness.h"
#include "task_probe.h"

#include <QQuickItem>
#include <QQuickWindow>
#include "core/audio/audio_player_factory.h"
#include "core/i18n/app_i18n.h"
#include "core/platform/time_providers.h"
#include "core/store/melodeck_store.h"
#include "core/ui/notice_bus.h"
#include "data/melodeck/melodeck_client.h"
#include "fake_audio_player.h"
#include "fake_melodeck_service.h"

#include <QStringList>

namespace tessaro::test {

// Ann's chat window (Bob and Carol are her friends) with the music service on
// the same fake server, a fake audio engine and the toasts she sees; the
// forward picker is answered as she would answer it.
struct ChatCardRig : MainWindowRig {
    FakeMelodeckService music{server};
    FakeAudioPlayerFactory audio;

    ChatCardRig() { addPeople(); }

    bool startAt(int width = 500)
    {
        chat.addFriends(ann, bob);
        chat.addFriends(ann, carol);
        chat.openConversation(ann, bob);
        windowSetup = [this](WindowContext& w) {
            WindowContainer& c = w.container();
            c.overrideInstance<AudioPlayerFactory>(audioPlayerFactoryProvider, audio);
            c.override(melodeckClientProvider, [this](WindowContainer& wc) {
                return std::make_unique<MelodeckClient>(wc.read(melodeckStoreProvider),
                                                        wc.read(schedulerProvider), music.origin());
            });
        };
        return startBound(width);
    }

    [[nodiscard]] QString t(const QString& key) const
    {
        return main->container().read(appI18nProvider).t(key);
    }

    // The first visible item of that name anywhere in the window (pages,
    // sheets and dialogs alike), once it is laid out.
    QQuickItem* waitShown(const QString& name)
    {
        QQuickItem* found = nullptr;
        runUntil([&] {
            found = findItem(window(), name);
            return found && found->isVisible() && found->width() > 0;
        });
        return found;
    }

    // In the open forward picker: checks the rows with these labels, in this
    // order, then completes.
    bool pick(const QStringList& labels)
    {
        for (const QString& label : labels) {
            QQuickItem* row = nullptr;
            if (!runUntil([&] { return (row = pickerRow(window()->contentItem(), label)); }) ||
                !tapItem(row))
                return false;
        }
        return tapItem(waitShown(QStringLiteral("forwardPickerComplete")));
    }

    // Ann's messages of that type, in the server's order, as "<to>:<content>".
    [[nodiscard]] QStringList sentByAnn(const QString& type) const
    {
        QStringList out;
        for (const FakeChatState::Message& m : chat.messages()) {
            if (m.fromUserId == ann && m.type == type)
                out.append(m.toContactId + u':' + m.content);
        }
        return out;
    }

private:
    static QQuickItem* pickerRow(QQuickItem* root, const QString& label)
    {
        for (QQuickItem* child : root->childItems()) {
            if (!child->isVisible())
                continue;
            if (child->objectName() == u"forwardPickerRow" &&
                child->property("label").toString() == label)
                return child;
            if (QQuickItem* found = pickerRow(child, label))
                return found;
        }
        return nullptr;
    }
};

} // namespace tessaro::test
