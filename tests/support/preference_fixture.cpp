/*
 * Keeps at most one preference backend alive over a temporary folder. Windows' stores are built on
 * it, and restart() drops it so that the next use builds a fresh one over the same files. The file
 * helpers bypass the backend and touch the JSON file directly.
 */
#include "preference_fixture.h"

#include "task_probe.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace tessaro::test {

PreferenceFixture::PreferenceFixture() : paths(AppPaths::under(root.path()))
{
    QDir().mkpath(paths.config());
}

// backend_ is the last member declared, so it is destroyed first, while the scheduler, the secrets
// and the temporary folder it was built with still exist.
PreferenceFixture::~PreferenceFixture() = default;

PreferenceBackend& PreferenceFixture::backend()
{
    if (!backend_)
        backend_ = std::make_unique<PreferenceBackend>(
            paths, scheduler, withCredentialStore ? secrets : std::shared_ptr<SecretStore>());
    return *backend_;
}

PreferenceBackend& PreferenceFixture::openBackend()
{
    TaskProbe<> opening(backend().open());
    if (!opening.succeeded())
        QTest::qFail("the preference backend did not open at once", __FILE__, __LINE__);
    return *backend_;
}

std::unique_ptr<CredentialStore> PreferenceFixture::openWindow()
{
    auto store = std::make_unique<CredentialStore>(openBackend());
    TaskProbe<> init(store->init());
    if (!init.succeeded())
        QTest::qFail("the window's credential store did not open", __FILE__, __LINE__);
    return store;
}

void PreferenceFixture::restart()
{
    backend_.reset();
}

QString PreferenceFixture::filePath() const
{
    return paths.config() + QStringLiteral("/preferences.json");
}

void PreferenceFixture::writeFile(const QByteArray& bytes) const
{
    QFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        QTest::qFail("could not write the preference file", __FILE__, __LINE__);
}

QByteArray PreferenceFixture::fileBytes() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QJsonObject PreferenceFixture::fileObject() const
{
    // A missing file, or one that holds no JSON object, comes out as an empty object, so this
    // cannot tell either from "{}".
    return QJsonDocument::fromJson(fileBytes()).object();
}

} // namespace tessaro::test
