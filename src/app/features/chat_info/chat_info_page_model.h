#pragma once

#include "data/db/sql_watch.h"
#include "data/model/conversation.h"
#include "data/model/group_member.h"
#include "domain/group/group_permissions.h"
#include "features/chat_info/chat_info_offer.h"
#include "features/chat_info/chat_info_services.h"
#include "features/chat_info/chat_info_tiles_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQmlIntegration>
#include <optional>

class QQmlComponent;

namespace tessaro {

class GroupSettingsDraft;

// The view model of the chat information page (a page of its own or the
// content of the desktop side panel): it follows the stored conversation,
// loads a group's members (only the answer for the group shown counts) and
// runs the page's rows: mute, pin, background, clear, report, and for a
// group rename, notice, management, leave or disband.
class ChatInfoPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY
                   subjectChanged)
    Q_PROPERTY(int isGroup READ isGroup WRITE setIsGroup NOTIFY subjectChanged)
    // The visual item the dialogs and sheets open over.
    Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(int kind READ kind NOTIFY changed)
    Q_PROPERTY(bool groupChat READ groupChat NOTIFY changed)
    Q_PROPERTY(bool peerChat READ peerChat NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool pinned READ pinned NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(qint64 total READ total NOTIFY membersChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY membersChanged)
    Q_PROPERTY(bool qrRow READ qrRow NOTIFY membersChanged)
    Q_PROPERTY(bool managementRow READ managementRow NOTIFY membersChanged)
    Q_PROPERTY(QString dangerKey READ dangerKey NOTIFY membersChanged)
    Q_PROPERTY(QString backgroundImage READ backgroundImage NOTIFY backgroundChanged)
    Q_PROPERTY(QObject* tiles READ tilesObject CONSTANT)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    // The working copy while the management sheet is open, else null.
    Q_PROPERTY(QObject* settingsDraft READ settingsDraft NOTIFY settingsDraftChanged)

public:
    explicit ChatInfoPageModel(QObject* parent = nullptr);
    ~ChatInfoPageModel() override;

    void setServices(ChatInfoServices services);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] const QString& conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);
    [[nodiscard]] int isGroup() const { return isGroup_; }
    void setIsGroup(int kind);
    [[nodiscard]] QQuickItem* context() const { return context_; }
    void setContext(QQuickItem* item);

    [[nodiscard]] bool found() const { return conversation_.has_value(); }
    // The stored row's kind, else the opener's.
    [[nodiscard]] int kind() const;
    [[nodiscard]] bool groupChat() const { return kind() == 1; }
    [[nodiscard]] bool peerChat() const { return kind() == 0; }
    [[nodiscard]] QString displayName() const;
    [[nodiscard]] QString avatar() const;
    [[nodiscard]] bool muted() const { return conversation_ && conversation_->isNotice == 0; }
    [[nodiscard]] bool pinned() const { return conversation_ && conversation_->isTop == 1; }
    [[nodiscard]] QString notice() const;
    [[nodiscard]] qint64 total() const { return total_; }
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] const GroupPermissions& permissions() const { return permissions_; }
    [[nodiscard]] ChatInfoOffer offer() const;
    [[nodiscard]] bool qrRow() const { return groupChat() && offer().qrRow; }
    [[nodiscard]] bool managementRow() const { return groupChat() && offer().management; }
    [[nodiscard]] QString dangerKey() const { return offer().dangerKey(); }
    [[nodiscard]] QString backgroundImage() const;
    [[nodiscard]] ChatInfoTilesModel* tiles() { return &tiles_; }
    [[nodiscard]] QObject* tilesObject() { return &tiles_; }
    [[nodiscard]] const QList<GroupMember>& members() const { return members_; }
    [[nodiscard]] int revision() const { return revision_; }

    Q_INVOKABLE QString tr(const QString& key) const;
    Q_INVOKABLE QString viewAllText() const;

    // Tiles and rows that lead elsewhere.
    Q_INVOKABLE void openTile(const QString& kind, const QString& userId);
    Q_INVOKABLE void openHistory();
    Q_INVOKABLE void openMembers();
    Q_INVOKABLE void openQrCode();
    Q_INVOKABLE void openNotice();
    // The picker of friends to add, pushed as a page; it calls membersAdded.
    Q_INVOKABLE void addMembers();
    Q_INVOKABLE void membersAdded();

    Q_INVOKABLE void setMuted(bool on);
    Q_INVOKABLE void setPinned(bool on);
    Q_INVOKABLE void report();
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void rename();
    Q_INVOKABLE void removeGroup();
    // The sheets' content components come from QML.
    Q_INVOKABLE void openManagement(QQmlComponent* content);
    Q_INVOKABLE void openBackground(QQmlComponent* content);
    Q_INVOKABLE void chooseBackground();
    Q_INVOKABLE void removeBackground();

    // The flows, awaitable by tests.
    QCoro::Task<> loadMembers();
    QCoro::Task<> runClearHistory();
    QCoro::Task<> runRename();
    QCoro::Task<> runRemoveGroup();
    QCoro::Task<> runManagement(QQmlComponent* content);
    QCoro::Task<> saveSettings(QJsonObject setting);
    [[nodiscard]] QObject* settingsDraft() const;
    [[nodiscard]] GroupSettingsDraft* draft() const { return draft_; }

signals:
    void subjectChanged();
    void contextChanged();
    void changed();
    void membersChanged();
    void backgroundChanged();
    void revisionChanged();
    void settingsDraftChanged();

private:
    void restart();
    void rebuildTiles();
    void scheduleMemberLoad();
    void push(const QString& location) const;
    void logFailure(QStringView line, const std::exception& e) const;

    ChatInfoServices services_;
    bool completed_ = false;
    QString conversationId_;
    int isGroup_ = 0;
    QPointer<QQuickItem> context_;
    std::optional<Conversation> conversation_;
    SqlWatch<std::optional<Conversation>> watch_;
    QList<GroupMember> members_;
    qint64 total_ = 0;
    GroupPermissions permissions_;
    bool loading_ = false;
    // Only the answer to the newest member request counts.
    quint64 memberRequest_ = 0;
    ChatInfoTilesModel tiles_;
    int revision_ = 0;
    QPointer<GroupSettingsDraft> draft_;
};

} // namespace tessaro
