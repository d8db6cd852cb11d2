#include "core/i18n/app_i18n.h"
#include "data/model/contact_card.h"
#include "domain/chat/message_payloads.h"

#include <QJsonDocument>
#include <QTest>

using namespace tessaro;

namespace {

QString marking(const QString& key, const TranslateParams&)
{
    return u'<' + key + u'>';
}
const Translate mark = marking;

Contact contactFrom(const QByteArray& json)
{
    return Contact::fromServerJson(QJsonDocument::fromJson(json).object());
}

} // namespace

class TestContactCard : public QObject {
    Q_OBJECT

private slots:
    void card_data()
    {
        QTest::addColumn<QByteArray>("contact");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("printed");

        QTest::newRow("friend with a nickname")
            << QByteArray(
                   R"({"id":"u9","displayName":"Annie","realname":"Ann Lee","avatar":"a.png"})")
            << "u9"
            << "Annie"
            << "a.png"
            << "[<chat.userIDcard>] Annie"
            << "ContactCard(u9, Annie)";
        QTest::newRow("numeric id, name from realname")
            << QByteArray(R"({"user_id":42,"realname":"李雷","avatar":null})") << "42"
            << "李雷"
            << ""
            << "[<chat.userIDcard>] 李雷"
            << "ContactCard(42, 李雷)";
        QTest::newRow("nothing known") << QByteArray("{}") << ""
                                       << ""
                                       << ""
                                       << "[<chat.userIDcard>] "
                                       << "ContactCard(, )";
    }

    void card()
    {
        QFETCH(QByteArray, contact);
        QFETCH(QString, id);
        QFETCH(QString, displayName);
        QFETCH(QString, avatar);
        QFETCH(QString, content);
        QFETCH(QString, printed);

        const ContactCard card = ContactCard::fromContact(contactFrom(contact));
        QCOMPARE(card, (ContactCard{id, displayName, avatar}));
        QCOMPARE(card.content(mark), content);
        QCOMPARE(card.toString(), printed);

        // The ext map is written in this key order, every value a text.
        const QJsonObject ext = card.toExt();
        QCOMPARE(ext.keys(), (QStringList{"avatar", "displayName", "id"}));
        QCOMPARE(
            QJsonDocument(ext).toJson(QJsonDocument::Compact),
            QJsonDocument(QJsonObject{{"avatar", avatar}, {"displayName", displayName}, {"id", id}})
                .toJson(QJsonDocument::Compact));

        // Sent as a "contact" message and read back from the server's echo,
        // the card is the same and points at the same user.
        const QJsonObject echo{{"type", "contact"},
                               {"content", card.content(mark)},
                               {"sendTime", 1700000000},
                               {"fromUser", QJsonObject{{"id", "u1"}}},
                               {"extends", ext}};
        const Message message = Message::fromServerJson(
            QJsonDocument::fromJson(QJsonDocument(echo).toJson()).object(), QStringLiteral("u2"));
        QCOMPARE(contactPayloadOf(message), (ContactPayload{id, displayName, avatar}));
        QCOMPARE(contactCardTargetId(message), id);
        QCOMPARE(message.content, content);
    }

    void englishContent()
    {
        AppI18n i18n;
        i18n.load(QStringLiteral("en"));
        const ContactCard card{QStringLiteral("u9"), QStringLiteral("Ann"), QString()};
        QCOMPARE(card.content(i18n.translator()), QStringLiteral("[Contact card] Ann"));
    }
};

QTEST_GUILESS_MAIN(TestContactCard)
#include "tst_contact_card.moc"
