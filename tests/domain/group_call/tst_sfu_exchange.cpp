/*
 * Runs completeSfuExchange over pairs of answer and offer and checks both the step it returns and
 * the exact calls it made on the way. The connection fake and the SfuApi fake write into one
 * shared list, so the order across the two objects is checked along with the arguments. No fake
 * coroutine suspends, which is why the test can ask for the result right after starting the task.
 */
#include "data/api/sfu_api.h"
#include "domain/group_call/sfu_exchange.h"
#include "domain/group_call/sfu_peer_connection.h"
#include "task_probe.h"

#include <QTest>

using namespace tessaro;
using namespace Qt::StringLiterals;
using tessaro::test::TaskProbe;

// QTest carries column values as QVariant, so the enum needs a metatype. The macro has to stand
// outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(tessaro::SfuExchangeStep)

namespace {

// Notes what the exchange did to the connection and the SFU, in order.
class NotingConnection final : public SfuPeerConnection {
public:
    QStringList& steps;
    explicit NotingConnection(QStringList& s) : steps(s) {}

    // The overrides that append nothing return fixed values to satisfy the interface; the recorded
    // list therefore shows just the SDP steps.
    QCoro::Task<SfuPreparedSdp> preparePublish(QList<SfuLocalTrack>) override { co_return {}; }
    QCoro::Task<> applyAnswer(QString sdp) override
    {
        steps.append(u"apply "_s + sdp);
        co_return;
    }
    QCoro::Task<QString> answerSfuOffer(QString sdp) override
    {
        steps.append(u"answer "_s + sdp);
        // The fixed text turns up again in the renegotiate note, which proves that the local
        // answer is what gets posted.
        co_return u"local-answer"_s;
    }
    QCoro::Task<std::optional<SfuPreparedSdp>> prepareClose(QStringList) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<bool> replaceTrackByName(QString) override { co_return false; }
    QCoro::Task<bool> waitConnected(qint64) override { co_return true; }
    QCoro::Task<QHash<QString, double>> audioLevels() override { co_return {}; }
    QCoro::Task<QHash<QString, qint64>> inboundVideoCounters() override { co_return {}; }
    void close() override {}
    [[nodiscard]] bool isClosed() const override { return false; }
};

class NotingSfu final : public SfuApi {
public:
    QStringList& steps;
    explicit NotingSfu(QStringList& s) : steps(s) {}

    QCoro::Task<> renegotiate(QString sessionId, QString sdpAnswer) override
    {
        steps.append(u"renegotiate %1 %2"_s.arg(sessionId, sdpAnswer));
        co_return;
    }
};

// Keeps absent apart from empty: "-" becomes nullopt, while "" stays a set optional holding an
// empty string.
std::optional<QString> given(const QString& text)
{
    if (text == u"-")
        return std::nullopt;
    return text;
}

} // namespace

class TestSfuExchange : public QObject {
    Q_OBJECT

private slots:
    void anAnswerIsAppliedAndAnOfferAnswered_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("offer");
        QTest::addColumn<SfuExchangeStep>("step");
        QTest::addColumn<QStringList>("steps");

        QTest::newRow("an answer")
            << u"A"_s << u"-"_s << SfuExchangeStep::answerApplied << QStringList{u"apply A"_s};
        QTest::newRow("both: the answer wins, nothing is posted")
            << u"A"_s << u"O"_s << SfuExchangeStep::answerApplied << QStringList{u"apply A"_s};
        QTest::newRow("an offer") << u"-"_s << u"O"_s << SfuExchangeStep::offerAnswered
                                  << QStringList{u"answer O"_s, u"renegotiate s1 local-answer"_s};
        // An empty answer does not win over the offer as a real one does in the row with both; it
        // is treated as if there were none.
        QTest::newRow("an empty answer and an offer")
            << u""_s << u"O"_s << SfuExchangeStep::offerAnswered
            << QStringList{u"answer O"_s, u"renegotiate s1 local-answer"_s};
        QTest::newRow("neither") << u"-"_s << u"-"_s << SfuExchangeStep::nothing << QStringList{};
        QTest::newRow("both empty") << u""_s << u""_s << SfuExchangeStep::nothing << QStringList{};
    }
    void anAnswerIsAppliedAndAnOfferAnswered()
    {
        QFETCH(QString, answer);
        QFETCH(QString, offer);
        QFETCH(SfuExchangeStep, step);
        QFETCH(QStringList, steps);

        // Declared before both fakes because they keep references to it.
        QStringList noted;
        NotingConnection connection(noted);
        NotingSfu sfu(noted);
        SfuExchangeResult result;
        result.answer = given(answer);
        result.offer = given(offer);
        TaskProbe<SfuExchangeStep> exchange(completeSfuExchange(connection, sfu, u"s1"_s, result));
        QVERIFY(exchange.succeeded());
        QCOMPARE(exchange.value(), step);
        QCOMPARE(noted, steps);
    }
};

QTEST_GUILESS_MAIN(TestSfuExchange)
#include "tst_sfu_exchange.moc"
