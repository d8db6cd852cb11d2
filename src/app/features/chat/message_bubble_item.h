#pragma once

#include "features/chat/chat_row.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQmlIntegration>

namespace tessaro {

class ChatItemsModel;

// The values one message bubble draws, held as C++ properties. A string
// copied into a property declared in QML becomes a new string on the QML
// engine's heap at every write (each reused row of a scrolled list, each
// change), and that heap is marked and swept whole on the main thread; here
// a write shares the row's own string. Set property by property (the chat
// record's pages), or bound to one row of a ChatItemsModel (`rows` and
// `row`): then the item reads that row itself and tells only the values that
// differ from the row it showed before.
class MessageBubbleItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tessaro::ChatItemsModel* rows READ rows WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(int row READ row WRITE setRow NOTIFY rowChanged)
    // Of the bound row: its key and, for a divider, its label.
    Q_PROPERTY(QString rowKey READ rowKey NOTIFY rowKeyChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)

    Q_PROPERTY(bool mine MEMBER mine_ NOTIFY mineChanged)
    // 0 text, 1 system line, 2 media or card, 3 unsupported
    Q_PROPERTY(int kind MEMBER kind_ NOTIFY kindChanged)
    Q_PROPERTY(QString messageType MEMBER messageType_ NOTIFY messageTypeChanged)
    Q_PROPERTY(QString systemText MEMBER systemText_ NOTIFY systemTextChanged)
    Q_PROPERTY(bool canReedit MEMBER canReedit_ NOTIFY canReeditChanged)
    Q_PROPERTY(int roleTag MEMBER roleTag_ NOTIFY roleTagChanged)
    Q_PROPERTY(QString senderName READ senderName WRITE setSenderName NOTIFY senderNameChanged)
    // The name as the header shows it, two spaces before the time.
    Q_PROPERTY(QString senderLine READ senderLine NOTIFY senderNameChanged)
    Q_PROPERTY(QString avatar MEMBER avatar_ NOTIFY avatarChanged)
    Q_PROPERTY(QString timeText MEMBER timeText_ NOTIFY timeTextChanged)
    Q_PROPERTY(QString messageText MEMBER messageText_ NOTIFY messageTextChanged)
    // [{start, length, url}] in UTF-16 units of messageText.
    Q_PROPERTY(QVariantList links READ links WRITE setLinks NOTIFY linksChanged)
    Q_PROPERTY(bool hasLinks READ hasLinks NOTIFY linksChanged)
    Q_PROPERTY(QString quote MEMBER quote_ NOTIFY quoteChanged)
    Q_PROPERTY(QString placeholder MEMBER placeholder_ NOTIFY placeholderChanged)
    // The content view's values of a non-text message.
    Q_PROPERTY(QVariant media MEMBER media_ NOTIFY mediaChanged)
    // 0 none, 1 going, 2 failed
    Q_PROPERTY(int status MEMBER status_ NOTIFY statusChanged)
    Q_PROPERTY(bool tail MEMBER tail_ NOTIFY tailChanged)
    Q_PROPERTY(bool hasMenu MEMBER hasMenu_ NOTIFY hasMenuChanged)
public:
    explicit MessageBubbleItem(QQuickItem* parent = nullptr);

    [[nodiscard]] ChatItemsModel* rows() const { return rows_; }
    void setRows(ChatItemsModel* rows);
    [[nodiscard]] int row() const { return row_; }
    void setRow(int row);
    [[nodiscard]] QString rowKey() const { return rowKey_; }
    [[nodiscard]] QString label() const { return label_; }
    [[nodiscard]] QString senderName() const { return senderName_; }
    void setSenderName(const QString& name);
    [[nodiscard]] QString senderLine() const { return senderLine_; }
    [[nodiscard]] QVariantList links() const { return links_; }
    void setLinks(const QVariantList& links);
    [[nodiscard]] bool hasLinks() const { return !links_.isEmpty(); }

signals:
    void rowsChanged();
    void rowChanged();
    void rowKeyChanged();
    void labelChanged();
    void mineChanged();
    void kindChanged();
    void messageTypeChanged();
    void systemTextChanged();
    void canReeditChanged();
    void roleTagChanged();
    void senderNameChanged();
    void avatarChanged();
    void timeTextChanged();
    void messageTextChanged();
    void linksChanged();
    void quoteChanged();
    void placeholderChanged();
    void mediaChanged();
    void statusChanged();
    void tailChanged();
    void hasMenuChanged();

private:
    // Takes the bound row's values; a no-op when unbound or out of range.
    void pull();
    void pullIfShown(int first, int last);

    QPointer<ChatItemsModel> rows_;
    QList<QMetaObject::Connection> watched_;
    int row_ = -1;
    QString rowKey_;
    QString label_;
    bool mine_ = false;
    int kind_ = 0;
    QString messageType_ = QStringLiteral("text");
    QString systemText_;
    bool canReedit_ = false;
    int roleTag_ = 0;
    QString senderName_;
    QString senderLine_ = QStringLiteral("  ");
    QString avatar_;
    QString timeText_;
    QString messageText_;
    QVariantList links_;
    // What links_ was made from, when bound: rebuilt only when these differ.
    QList<MessageTextLink> linkSource_;
    QString quote_;
    QString placeholder_;
    QVariant media_ = QVariantMap();
    int status_ = 0;
    bool tail_ = false;
    bool hasMenu_ = false;
};

} // namespace tessaro
