/*
 * Checks how scanned text is sorted into a server code, a web link or plain text, and how the
 * server's answer to a code is read from JSON. The first table turns the resulting target into its
 * printed form, so a single string comparison covers both the kind of target and its contents.
 * Most of its rows probe the border between a server code and a link, which depends on what stands
 * directly before and after the base address. The second table compares whole verdicts, including
 * the optional join information.
 */
#include "domain/group/scan_target.h"

#include <QJsonDocument>
#include <QTest>

using namespace tessaro;

namespace {

const QString kBase = QStringLiteral("https://api.tessaro.example");

// The generic lambda works for whichever type the variant holds, so a new kind of target needs a
// toString() as well, or this no longer compiles.
QString describe(const ScanTarget& target)
{
    return std::visit([](const auto& t) { return t.toString(); }, target);
}

} // namespace

Q_DECLARE_METATYPE(tessaro::ScanVerdict)

class TestScanTarget : public QObject {
    Q_OBJECT

private slots:
    void classifiesScannedTexts_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("expected");

        // The part after the base keeps its leading slash, and the token is the last piece between
        // slashes.
        QTest::addRow("a server code")
            << kBase << kBase + QStringLiteral("/qr/group/abc123")
            << QStringLiteral("ScanInternalTarget(/qr/group/abc123, token=abc123)");
        // Spaces and the line break are trimmed away, but the trailing slash stays in the path.
        // The piece after that slash is empty, so the token is taken from the one before it, "u9".
        QTest::addRow("trimmed, trailing slash: the last non-empty piece")
            << kBase << QStringLiteral("  ") + kBase + QStringLiteral("/qr/user/u9/ \n")
            << QStringLiteral("ScanInternalTarget(/qr/user/u9/, token=u9)");
        QTest::addRow("a query stays in the token")
            << kBase << kBase + QStringLiteral("/qr/login/t0k?from=app")
            << QStringLiteral("ScanInternalTarget(/qr/login/t0k?from=app, token=t0k?from=app)");
        QTest::addRow("equal to the base: a link")
            << kBase << kBase << QStringLiteral("ScanUrlTarget(") + kBase + u')';
        QTest::addRow("the base and a slash only: a link")
            << kBase << kBase + u'/'
            << QStringLiteral("ScanUrlTarget(") + kBase + QStringLiteral("/)");
        // What follows the base starts with two slashes, and as a relative reference that means a
        // new host, so this must not be handled as a path on the server.
        QTest::addRow("a double slash after the base names another host")
            << kBase << kBase + QStringLiteral("//evil.example/qr/abc")
            << QStringLiteral("ScanUrlTarget(") + kBase + QStringLiteral("//evil.example/qr/abc)");
        // Comparing only the beginning of the text would accept this one; the base must be
        // followed directly by a slash.
        QTest::addRow("the base as another host's prefix")
            << kBase << kBase + QStringLiteral(".evil.example/qr/abc")
            << QStringLiteral("ScanUrlTarget(") + kBase + QStringLiteral(".evil.example/qr/abc)");
        QTest::addRow("the base after other characters, a link")
            << kBase
            << QStringLiteral("https://evil.example/?u=") + kBase + QStringLiteral("/qr/abc")
            << QStringLiteral("ScanUrlTarget(https://evil.example/?u=") + kBase +
                   QStringLiteral("/qr/abc)");
        QTest::addRow("the base after other characters, text")
            << kBase << QStringLiteral("see ") + kBase + QStringLiteral("/qr/abc")
            << QStringLiteral("ScanTextTarget(see ") + kBase + QStringLiteral("/qr/abc)");
        QTest::addRow("an upper-case scheme keeps its case")
            << kBase << QStringLiteral("HTTPS://Shop.Example/A")
            << QStringLiteral("ScanUrlTarget(HTTPS://Shop.Example/A)");
        QTest::addRow("plain http") << kBase << QStringLiteral("http://x.example")
                                    << QStringLiteral("ScanUrlTarget(http://x.example)");
        QTest::addRow("another scheme is text")
            << kBase << QStringLiteral("ftp://x.example/a")
            << QStringLiteral("ScanTextTarget(ftp://x.example/a)");
        QTest::addRow("plain text")
            << kBase << QStringLiteral(" hello ") << QStringLiteral("ScanTextTarget(hello)");
        QTest::addRow("blank") << kBase << QStringLiteral("   ")
                               << QStringLiteral("ScanTextTarget()");
        // Any text starts with an empty base, so without a check for it "/qr/abc" would pass as a
        // server code.
        QTest::addRow("no base known")
            << QString() << QStringLiteral("/qr/abc") << QStringLiteral("ScanTextTarget(/qr/abc)");
    }

    void classifiesScannedTexts()
    {
        QFETCH(QString, base);
        QFETCH(QString, scanned);
        QFETCH(QString, expected);

        QCOMPARE(describe(parseScanTarget(base, scanned)), expected);
    }

    void readsTheVerdict_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<ScanVerdict>("expected");

        // Fields not set here keep their defaults, which must equal what reading gives for keys
        // absent from the JSON, such as the invite switch.
        GroupJoinInfo group;
        group.id = QStringLiteral("group-4");
        group.name = QStringLiteral("Hikers");
        group.memberCount = 3;
        group.inviteUid = QStringLiteral("17");
        QTest::addRow("a group code carries the join information")
            << QByteArray(R"({"action":"groupInfo","id":"group-4","name":"Hikers",
                              "groupUserCount":3,"inviteUid":17})")
            << ScanVerdict{"groupInfo", "group-4", "", group};
        // This answer has an id and a name too, so the action must decide whether join information
        // is read, not the keys present.
        QTest::addRow("a user code carries none")
            << QByteArray(R"({"action":"userInfo","id":17,"name":"Li"})")
            << ScanVerdict{"userInfo", "17", "", std::nullopt};
        QTest::addRow("a login code") << QByteArray(R"({"action":"qrLogin","loginToken":"t-1"})")
                                      << ScanVerdict{"qrLogin", "", "t-1", std::nullopt};
        QTest::addRow("nothing") << QByteArray("{}") << ScanVerdict{};
    }

    void readsTheVerdict()
    {
        QFETCH(QByteArray, json);
        QFETCH(ScanVerdict, expected);

        const ScanVerdict verdict = ScanVerdict::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(verdict, expected);
        // The printed form holds only the action and the id; for the login row it is
        // "ScanVerdict(qrLogin, id=)", without the token.
        QCOMPARE(verdict.toString(), QStringLiteral("ScanVerdict(") + expected.action +
                                         QStringLiteral(", id=") + expected.id + u')');
    }
};

QTEST_GUILESS_MAIN(TestScanTarget)
#include "tst_scan_target.moc"
