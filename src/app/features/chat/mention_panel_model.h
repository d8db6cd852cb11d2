#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQmlIntegration>

namespace tessaro {

class AppI18n;
class Clock;
class MessageRepository;

// The rows of the mention panel: the stored messages of one conversation
// that mention the user, newest first, at most 50, read once when the panel
// opens. Until they are read (or when the read fails) there are none and
// `loaded` stays false.
class MentionPanelModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString conversationId MEMBER conversationId_ NOTIFY changed)
    Q_PROPERTY(QString userId MEMBER userId_ NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // Read by bindings that translate.
    Q_PROPERTY(int revision MEMBER revision_ NOTIFY changed)
    // [{name, time, text}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit MentionPanelModel(QObject* parent = nullptr);

    // For tests: what to read instead of the window's.
    void setServices(MessageRepository& messages, AppI18n* i18n, const Clock& clock);

    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] bool loaded() const { return loaded_; }
    [[nodiscard]] QVariantList rows() const { return rows_; }
    Q_INVOKABLE QString t(const QString& key) const;

    QCoro::Task<> load();

signals:
    void changed();

private:
    MessageRepository* messages_ = nullptr;
    AppI18n* i18n_ = nullptr;
    const Clock* clock_ = nullptr;
    QString conversationId_;
    QString userId_;
    bool loaded_ = false;
    bool started_ = false;
    int revision_ = 0;
    QVariantList rows_;
};

} // namespace tessaro
