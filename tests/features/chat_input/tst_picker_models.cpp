#include "core/ui/notice_bus.h"
#include "data/model/contact.h"
#include "data/repo/contact_list_model.h"
#include "features/chat_input/contact_card_picker_model.h"
#include "features/chat_input/member_picker_model.h"
#include "features/chat_input/member_values.h"

#include <QTest>
#include <stdexcept>

using namespace tessaro;

Q_DECLARE_METATYPE(tessaro::GroupMember)

namespace {

GroupMember member(const QString& id, const QString& name, qint64 role = 3,
                   const QString& pinyin = {})
{
    GroupMember m;
    m.id = id;
    m.displayName = name;
    m.role = role;
    m.namePy = pinyin;
    return m;
}

QStringList idsOf(const QVariantList& rows)
{
    QStringList ids;
    for (const QVariant& row : rows)
        ids.append(row.toMap().value(QStringLiteral("id")).toString());
    return ids;
}

QStringList checkedOf(const QVariantList& rows)
{
    QStringList ids;
    for (const QVariant& row : rows)
        if (row.toMap().value(QStringLiteral("checked")).toBool())
            ids.append(row.toMap().value(QStringLiteral("id")).toString());
    return ids;
}

// A member picker whose list answers at once, or fails.
struct Picker {
    MemberPickerModel model;
    explicit Picker(std::optional<QList<GroupMember>> members, const QList<GroupMember>& picked = {})
    {
        MemberPickerServices services;
        services.members = [members](QString) -> QCoro::Task<QList<GroupMember>> {
            if (!members)
                throw std::runtime_error("network down");
            co_return *members;
        };
        model.setPicked(membersToList(picked));
        model.setGroupId(QStringLiteral("group-1"));
        model.setServices(std::move(services));
    }
};

Contact friendOf(const QString& id, const QString& name, const QString& account)
{
    Contact c;
    c.id = id;
    c.displayName = name;
    c.account = account;
    return c;
}

} // namespace

class TstPickerModels : public QObject {
    Q_OBJECT

private slots:
    // Which rows the member picker lists: the all-members entry only with
    // an empty keyword and a listed owner or manager; then the members the
    // keyword keeps (name or pinyin, any case).
    void memberRows_data()
    {
        QTest::addColumn<QList<GroupMember>>("members");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("rows");
        const QList<GroupMember> plain{member("b", "Bob"), member("c", "Carol")};
        const QList<GroupMember> owned{member("b", "Bob", 1), member("c", "Carol", 3, "kaluo")};
        const QList<GroupMember> managed{member("b", "Bob", 2), member("c", "Carol")};
        QTest::newRow("only-plain-members") << plain << "" << QStringList{"b", "c"};
        QTest::newRow("an-owner") << owned << "" << QStringList{"0", "b", "c"};
        QTest::newRow("a-manager") << managed << "" << QStringList{"0", "b", "c"};
        QTest::newRow("keyword-hides-all") << owned << "bo" << QStringList{"b"};
        QTest::newRow("blank-keyword") << owned << "  " << QStringList{"0", "b", "c"};
        QTest::newRow("pinyin-any-case") << owned << "KAL" << QStringList{"c"};
        QTest::newRow("pattern-characters") << owned << ".*" << QStringList{};
    }
    void memberRows()
    {
        QFETCH(QList<GroupMember>, members);
        QFETCH(QString, keyword);
        QFETCH(QStringList, rows);
        Picker picker(members);
        picker.model.setKeyword(keyword);
        QCOMPARE(picker.model.state(), int(MemberPickerModel::Loaded));
        QCOMPARE(idsOf(picker.model.rows()), rows);
    }

    // Members chosen before are checked and counted at once, kept while the
    // keyword hides them, and come back first; new choices follow in tap
    // order; unticking everything gives an empty list; a member chosen
    // before that the list does not hold stays chosen.
    void memberChoice()
    {
        const QList<GroupMember> members{member("b", "Bob", 1), member("c", "Carol"),
                                         member("d", "Dan")};
        Picker picker(members, {member("d", "Dan"), member("gone", "Left")});
        QCOMPARE(checkedOf(picker.model.rows()), (QStringList{"d"}));
        QCOMPARE(picker.model.checkedCount(), 2);
        picker.model.setKeyword(QStringLiteral("car"));
        picker.model.toggle(QStringLiteral("c"));
        picker.model.setKeyword(QString());
        picker.model.toggle(QStringLiteral("0"));
        QCOMPARE(idsOf(picker.model.pickedList()), (QStringList{"d", "gone", "c", "0"}));
        const QVariantMap all = picker.model.pickedList().last().toMap();
        QCOMPARE(all.value(QStringLiteral("name")).toString(), QStringLiteral("chat.allUser"));
        QCOMPARE(picker.model.footer(), QStringLiteral("common.checked 4 group.per"));
        for (const QString& id : {"d", "gone", "c", "0"})
            picker.model.toggle(id);
        QVERIFY(picker.model.pickedList().isEmpty());
    }

    // A failing member list: no rows, and completing returns the earlier
    // choice unchanged.
    void memberListFails()
    {
        Picker picker(std::nullopt, {member("b", "Bob")});
        QCOMPARE(picker.model.state(), int(MemberPickerModel::Failed));
        QVERIFY(picker.model.rows().isEmpty());
        QCOMPARE(idsOf(picker.model.pickedList()), QStringList{"b"});
    }

    // The contact card picker: nobody chosen asks for one; a keyword finds
    // an account; a second choice replaces the first; the choice holds
    // through the keyword and a list change that drops the friend.
    void contactCardChoice()
    {
        ContactListModel friends;
        NoticeBus notices;
        QStringList toasts;
        notices.listen(nullptr, [&](const AppNotice& n) {
            if (const auto* toast = std::get_if<ToastNotice>(&n))
                toasts.append(toast->message);
        });
        ContactCardPickerModel picker;
        ContactCardPickerServices services;
        services.friends = &friends;
        services.notices = &notices;
        picker.setServices(services);

        QVERIFY(picker.rows().isEmpty());
        QVERIFY(!picker.complete().isValid());
        // Notices arrive on a later turn.
        QCoreApplication::processEvents();
        QCOMPARE(toasts, QStringList{QStringLiteral("chat.chooseOne")});

        friends.setContacts({friendOf("b", "Bob", "bobby77"), friendOf("c", "Carol", "carol")});
        picker.setKeyword(QStringLiteral(" BOBBY7 "));
        QCOMPARE(idsOf(picker.rows()), QStringList{"b"});
        picker.choose(QStringLiteral("b"));
        picker.setKeyword(QString());
        picker.choose(QStringLiteral("c"));
        QCOMPARE(checkedOf(picker.rows()), QStringList{"c"});
        picker.setKeyword(QStringLiteral("bob"));
        friends.setContacts({friendOf("b", "Bob", "bobby77")});
        const QVariant answer = picker.complete();
        QCOMPARE(ContactCardPickerModel::contactOf(answer.toMap()).id, QStringLiteral("c"));
        QCOMPARE(ContactCardPickerModel::contactOf(answer.toMap()).displayName,
                 QStringLiteral("Carol"));
        QCoreApplication::processEvents();
        QCOMPARE(toasts.size(), 1);
    }
};

QTEST_MAIN(TstPickerModels)
#include "tst_picker_models.moc"
