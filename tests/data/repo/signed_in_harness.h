#pragma once

#include "data/api/auth_api.h"
#include "data/api/emoji_api.h"
#include "data/api/upload_api.h"
#include "fake_profile_state.h"
#include "fake_session_state.h"
#include "repo_harness.h"

#include <QFile>
#include <memory>

namespace tessaro::test {

// A signed-in user's window talking to the fake server's session and "mine"
// state: the endpoints the sticker and profile repositories are made of.
class SignedInHarness {
public:
    RepoHarness h;
    FakeSessionState sessions{h.server};
    FakeProfileState profiles{h.server, sessions};
    std::unique_ptr<AuthApi> auth;
    std::unique_ptr<EmojiApi> emoji;
    std::unique_ptr<UploadApi> upload;
    QString userId;

    [[nodiscard]] bool start()
    {
        if (!h.start())
            return false;
        userId = sessions.addUser(QStringLiteral("13800000000"), QStringLiteral("Old-Secret-1"),
                                  QStringLiteral("Alice"),
                                  QJsonObject{{QStringLiteral("vip_level"), 3}});
        h.settle(h.store->saveAuthToken(sessions.issueToken(userId)));
        auth = std::make_unique<AuthApi>(*h.client);
        emoji = std::make_unique<EmojiApi>(*h.client);
        upload = std::make_unique<UploadApi>(*h.client);
        return !userId.isEmpty();
    }

    // A small file in the harness's temporary folder.
    [[nodiscard]] QString writeFile(const QString& name, const QByteArray& bytes = "PNGDATA") const
    {
        const QString path = h.dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
};

} // namespace tessaro::test
