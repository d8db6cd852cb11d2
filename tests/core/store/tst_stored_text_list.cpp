#include "core/store/hidden_conversations_notifier.h"
#include "core/store/manual_unread_notifier.h"
#include "core/store/state_error.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace tessaro;
using tessaro::test::PreferenceFixture;
using tessaro::test::TaskProbe;

namespace {

// The two conversation sets behave alike; each row runs against both through
// their own operations.
struct SetKind {
    QString key;
    std::function<std::unique_ptr<StoredTextList>(CredentialStore&)> make;
    // add (hide / mark), remove (show / clear), clear all (clear / clearAll)
    std::function<QCoro::Task<>(StoredTextList&, const QString&)> add;
    std::function<QCoro::Task<>(StoredTextList&, const QString&)> remove;
    std::function<QCoro::Task<>(StoredTextList&)> clearAll;
};

const SetKind& hiddenKind()
{
    static const SetKind kind{
        HiddenConversationsNotifier::key(),
        [](CredentialStore& s) { return std::make_unique<HiddenConversationsNotifier>(s); },
        [](StoredTextList& l, const QString& id) {
            return static_cast<HiddenConversationsNotifier&>(l).hide(id);
        },
        [](StoredTextList& l, const QString& id) {
            return static_cast<HiddenConversationsNotifier&>(l).show(id);
        },
        [](StoredTextList& l) { return static_cast<HiddenConversationsNotifier&>(l).clear(); },
    };
    return kind;
}

const SetKind& manualUnreadKind()
{
    static const SetKind kind{
        ManualUnreadNotifier::key(),
        [](CredentialStore& s) { return std::make_unique<ManualUnreadNotifier>(s); },
        [](StoredTextList& l, const QString& id) {
            return static_cast<ManualUnreadNotifier&>(l).mark(id);
        },
        [](StoredTextList& l, const QString& id) {
            return static_cast<ManualUnreadNotifier&>(l).clear(id);
        },
        [](StoredTextList& l) { return static_cast<ManualUnreadNotifier&>(l).clearAll(); },
    };
    return kind;
}

const SetKind& kindNamed(const QString& name)
{
    return name == u"hidden" ? hiddenKind() : manualUnreadKind();
}

// One row per kind.
void addRow(const char* name, const std::function<void(QTestData&)>& values)
{
    for (const char* kind : {"hidden", "manual unread"}) {
        QTestData& row = QTest::addRow("%s / %s", kind, name) << QString::fromLatin1(kind);
        values(row);
    }
}

// How often the stored value of a key changed while it lives.
struct WriteCount {
    WriteCount(CredentialStore& store, QString key)
        : key(std::move(key)), spy(&store, &CredentialStore::changed)
    {}
    [[nodiscard]] int count() const
    {
        int n = 0;
        for (const QList<QVariant>& call : spy)
            if (call.at(0).toString() == key)
                ++n;
        return n;
    }
    QString key;
    QSignalSpy spy;
};

void storeText(PreferenceFixture& f, const QString& key, const QString& text)
{
    f.writeFile(QJsonDocument(QJsonObject{{key, text}}).toJson());
}

} // namespace

class TestStoredTextList : public QObject {
    Q_OBJECT

private slots:
    void initialStateReadsTheKey_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stored"); // "-" = nothing stored
        QTest::addColumn<QStringList>("expected");

        addRow("nothing stored", [](QTestData& r) { r << "-" << QStringList{}; });
        addRow("empty text", [](QTestData& r) { r << "" << QStringList{}; });
        addRow("not JSON", [](QTestData& r) { r << R"(["1",)" << QStringList{}; });
        addRow("an object", [](QTestData& r) { r << R"({"1":true})" << QStringList{}; });
        addRow("a number", [](QTestData& r) { r << "12" << QStringList{}; });
        addRow("texts in order", [](QTestData& r) {
            r << R"(["c9","c1","g_3"])" << QStringList{"c9", "c1", "g_3"};
        });
        addRow("numbers as texts", [](QTestData& r) {
            r << R"([12,"7",9007199254740993])" << QStringList{"12", "7", "9007199254740993"};
        });
        addRow("empty and null dropped, repeats once", [](QTestData& r) {
            r << R"(["a","",null,"b","a",true])" << QStringList{"a", "b", "true"};
        });
    }
    void initialStateReadsTheKey()
    {
        QFETCH(QString, kind);
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        const SetKind& k = kindNamed(kind);
        PreferenceFixture f;
        if (stored != u"-")
            storeText(f, k.key, stored);
        auto credentials = f.openWindow();
        auto set = k.make(*credentials);
        QCOMPARE(set->items(), expected);
        for (const QString& id : expected)
            QVERIFY(set->contains(id));
        QVERIFY(!set->contains(QStringLiteral("zz")));
    }

    void changesWriteOnlyWhenTheSetChanges_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("operation"); // add, remove, clearAll
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("after");

        addRow("add to nothing", [](QTestData& r) {
            r << QStringList{} << "add"
              << "c1" << QStringList{"c1"};
        });
        addRow("add at the end", [](QTestData& r) {
            r << QStringList{"c2", "c1"} << "add"
              << "c0" << QStringList{"c2", "c1", "c0"};
        });
        addRow("add one already there", [](QTestData& r) {
            r << QStringList{"c2", "c1"} << "add"
              << "c2" << QStringList{"c2", "c1"};
        });
        addRow("add an empty id", [](QTestData& r) {
            r << QStringList{"c2"} << "add"
              << "" << QStringList{"c2"};
        });
        addRow("remove", [](QTestData& r) {
            r << QStringList{"c2", "c1", "c3"} << "remove"
              << "c1" << QStringList{"c2", "c3"};
        });
        addRow("remove one not there", [](QTestData& r) {
            r << QStringList{"c2"} << "remove"
              << "c1" << QStringList{"c2"};
        });
        addRow("remove an empty id", [](QTestData& r) {
            r << QStringList{"c2"} << "remove"
              << "" << QStringList{"c2"};
        });
        addRow("clear all", [](QTestData& r) {
            r << QStringList{"c2", "c1"} << "clearAll"
              << "" << QStringList{};
        });
        addRow("clear all of nothing", [](QTestData& r) {
            r << QStringList{} << "clearAll"
              << "" << QStringList{};
        });
    }
    void changesWriteOnlyWhenTheSetChanges()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, before);
        QFETCH(QString, operation);
        QFETCH(QString, id);
        QFETCH(QStringList, after);
        const SetKind& k = kindNamed(kind);
        const bool changes = before != after;
        PreferenceFixture f;
        if (!before.isEmpty())
            storeText(f, k.key,
                      QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(before))
                                            .toJson(QJsonDocument::Compact)));
        {
            auto credentials = f.openWindow();
            auto set = k.make(*credentials);
            QCOMPARE(set->items(), before);
            QSignalSpy published(set.get(), &StoredTextList::itemsChanged);
            WriteCount writes(*credentials, k.key);

            std::optional<TaskProbe<>> done;
            if (operation == u"add")
                done.emplace(k.add(*set, id));
            else if (operation == u"remove")
                done.emplace(k.remove(*set, id));
            else
                done.emplace(k.clearAll(*set));
            QCOMPARE(set->items(), after);
            QCOMPARE(published.size(), changes ? 1 : 0);
            if (changes)
                QCOMPARE(published.at(0).at(0).toStringList(), after);
            QCOMPARE(writes.count(), changes ? 1 : 0);
            // The task ends once the value has reached the file.
            QCOMPARE(done->done(), !changes);
            f.settle();
            QVERIFY(done->succeeded());
        }
        // Reopening gives the same set.
        f.restart();
        auto credentials = f.openWindow();
        QCOMPARE(k.make(*credentials)->items(), after);
    }

    void windowsChangingInTurnKeepEveryChange_data()
    {
        QTest::addColumn<QString>("kind");
        addRow("in turn", [](QTestData&) {});
    }
    void windowsChangingInTurnKeepEveryChange()
    {
        QFETCH(QString, kind);
        const SetKind& k = kindNamed(kind);
        PreferenceFixture f;
        {
            auto firstStore = f.openWindow();
            auto secondStore = f.openWindow();
            auto first = k.make(*firstStore);
            auto second = k.make(*secondStore);
            QSignalSpy secondPublished(second.get(), &StoredTextList::itemsChanged);

            (void)k.add(*first, QStringLiteral("c1"));
            // The other window's set follows at once and is published there.
            QCOMPARE(second->items(), QStringList{"c1"});
            QCOMPARE(secondPublished.size(), 1);
            (void)k.add(*second, QStringLiteral("c2"));
            (void)k.add(*first, QStringLiteral("c3"));
            (void)k.remove(*second, QStringLiteral("c1"));
            QCOMPARE(first->items(), (QStringList{"c2", "c3"}));
            QCOMPARE(second->items(), (QStringList{"c2", "c3"}));
            QCOMPARE(secondPublished.size(), 4);
            f.settle();
        }
        f.restart();
        auto credentials = f.openWindow();
        QCOMPARE(k.make(*credentials)->items(), (QStringList{"c2", "c3"}));
    }

    void theTwoSetsAreKeptApart()
    {
        PreferenceFixture f;
        auto credentials = f.openWindow();
        HiddenConversationsNotifier hidden(*credentials);
        ManualUnreadNotifier unread(*credentials);
        QSignalSpy unreadPublished(&unread, &StoredTextList::itemsChanged);
        (void)hidden.hide(QStringLiteral("c1"));
        (void)unread.mark(QStringLiteral("c2"));
        QCOMPARE(hidden.items(), QStringList{"c1"});
        QCOMPARE(unread.items(), QStringList{"c2"});
        QCOMPARE(unreadPublished.size(), 1);
        QCOMPARE(credentials->getString(QStringLiteral("hiddenConversations")),
                 QStringLiteral(R"(["c1"])"));
        QCOMPARE(credentials->getString(QStringLiteral("manualUnreadConversations")),
                 QStringLiteral(R"(["c2"])"));
    }

    void makingOneBeforeTheStoreIsOpenFails_data()
    {
        QTest::addColumn<QString>("kind");
        addRow("before init", [](QTestData&) {});
    }
    void makingOneBeforeTheStoreIsOpenFails()
    {
        QFETCH(QString, kind);
        PreferenceFixture f;
        f.openBackend();
        CredentialStore credentials(f.backend());
        try {
            (void)kindNamed(kind).make(credentials);
            QFAIL("no state error");
        } catch (const StateError& e) {
            QCOMPARE(
                e.message(),
                QStringLiteral(
                    "CredentialStore 尚未初始化：请在 main() 中先 await CredentialStore.init()"));
        }
    }
};

QTEST_GUILESS_MAIN(TestStoredTextList)
#include "tst_stored_text_list.moc"
