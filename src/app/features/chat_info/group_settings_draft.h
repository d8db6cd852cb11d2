#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQmlIntegration>

namespace tessaro {

// The management sheet's working copy of a group's settings. Every change is
// written into the copy as the server's texts ("1"/"0", the speaking mode as
// "0", "1" or "2"); keys the sheet does not know stay as they came, so they
// go back to the server unchanged.
class GroupSettingsDraft : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the chat information page")
    Q_PROPERTY(int noSpeak READ noSpeak WRITE setNoSpeak NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit GroupSettingsDraft(QJsonObject setting, QObject* parent = nullptr);

    // The switch keys in sheet order, with their title and subtitle keys.
    Q_INVOKABLE static QStringList switchKeys();
    Q_INVOKABLE static QString titleKey(const QString& key);
    Q_INVOKABLE static QString subtitleKey(const QString& key);
    // The labels of the speaking modes 0, 1, 2.
    Q_INVOKABLE static QString noSpeakKey(int mode);

    Q_INVOKABLE [[nodiscard]] bool flag(const QString& key) const;
    Q_INVOKABLE void setFlag(const QString& key, bool on);
    [[nodiscard]] int noSpeak() const;
    void setNoSpeak(int mode);

    [[nodiscard]] const QJsonObject& setting() const { return setting_; }
    [[nodiscard]] int revision() const { return revision_; }

signals:
    void changed();

private:
    QJsonObject setting_;
    int revision_ = 0;
};

} // namespace tessaro
