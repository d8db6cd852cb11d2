/*
 * Checks how GlobalConfig turns a loosely typed server map into typed fields, writes them back and
 * compares them. A table of reader functions, keyed by server path, lets the tests loop over the
 * named fields and see that a change to one leaves the others alone. Most input goes through
 * fromJson, is read back through that table, and is often sent through toJson and fromJson once
 * more. The upload limit is handled apart, because it comes from the raw map and is lost when the
 * config is stored.
 */
#include "core/model/global_config.h"
#include "json_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <functional>

using namespace tessaro;
using tessaro::test::parse;

using ConfigChange = std::function<void(GlobalConfig&)>;
// The equality test keeps these functions in a QTest column, which needs the type to be known to
// Qt's meta-type system.
Q_DECLARE_METATYPE(ConfigChange)

namespace {

using Reader = std::function<QVariant(const GlobalConfig&)>;

// Every named field by its server path ("block.key" or a top-level key), read
// from the members so that these checks do not go through toJson.
const QHash<QString, Reader>& readers()
{
    // Built on the first call and kept for the whole run, so the returned reference and its
    // iterators stay valid. Keys follow the server's spelling, which differs from some members:
    // regauth reads regAuth and demon_mode reads demoMode. For compass.list only the length is
    // read, so changes inside an item are invisible here and are tested separately. A new named
    // field needs an entry here and a row in defaults_data().
    static const QHash<QString, Reader> table{
        {"sysInfo.logo", [](const GlobalConfig& g) { return QVariant(g.sysInfo.logo); }},
        {"sysInfo.name", [](const GlobalConfig& g) { return QVariant(g.sysInfo.name); }},
        {"sysInfo.diyName", [](const GlobalConfig& g) { return QVariant(g.sysInfo.diyName); }},
        {"sysInfo.regauth", [](const GlobalConfig& g) { return QVariant(g.sysInfo.regAuth); }},
        {"sysInfo.regtype", [](const GlobalConfig& g) { return QVariant(g.sysInfo.regType); }},
        {"sysInfo.runMode", [](const GlobalConfig& g) { return QVariant(g.sysInfo.runMode); }},
        {"sysInfo.ipregion", [](const GlobalConfig& g) { return QVariant(g.sysInfo.ipRegion); }},
        {"sysInfo.multipleLogin",
         [](const GlobalConfig& g) { return QVariant(g.sysInfo.multipleLogin); }},
        {"chatInfo.online", [](const GlobalConfig& g) { return QVariant(g.chatInfo.online); }},
        {"chatInfo.webrtc", [](const GlobalConfig& g) { return QVariant(g.chatInfo.webrtc); }},
        {"chatInfo.dbDelMsg", [](const GlobalConfig& g) { return QVariant(g.chatInfo.dbDelMsg); }},
        {"chatInfo.redoTime", [](const GlobalConfig& g) { return QVariant(g.chatInfo.redoTime); }},
        {"chatInfo.groupChat",
         [](const GlobalConfig& g) { return QVariant(g.chatInfo.groupChat); }},
        {"chatInfo.simpleChat",
         [](const GlobalConfig& g) { return QVariant(g.chatInfo.simpleChat); }},
        {"chatInfo.stun", [](const GlobalConfig& g) { return QVariant(g.chatInfo.stun); }},
        {"chatInfo.stunUser", [](const GlobalConfig& g) { return QVariant(g.chatInfo.stunUser); }},
        {"chatInfo.stunPass", [](const GlobalConfig& g) { return QVariant(g.chatInfo.stunPass); }},
        {"compass.mode", [](const GlobalConfig& g) { return QVariant(g.compass.mode); }},
        {"compass.status", [](const GlobalConfig& g) { return QVariant(g.compass.status); }},
        {"compass.list",
         [](const GlobalConfig& g) { return QVariant(qint64(g.compass.list.size())); }},
        {"demon_mode", [](const GlobalConfig& g) { return QVariant(g.demoMode); }},
    };
    return table;
}

// Looks the reader up by path and applies it to the config. The result is a QVariant so that
// texts, integers and flags can share one test column.
QVariant field(const GlobalConfig& config, const QString& path)
{
    const auto it = readers().constFind(path);
    // A mistyped path ends the run at once; returning an empty QVariant instead could let a
    // comparison of two wrong lookups pass.
    if (it == readers().constEnd())
        qFatal("unknown field %s", qPrintable(path));
    return (*it)(config);
}

// A server map with value at path; an undefined value leaves the key out.
QJsonObject withValue(const QString& path, const QJsonValue& value)
{
    // A path has at most one dot. "sysInfo.regtype" with the text 1 gives
    // {"sysInfo":{"regtype":"1"}}, and "demon_mode" becomes a top-level key.
    const QStringList parts = path.split(u'.');
    if (parts.size() == 1)
        return QJsonObject{{parts[0], value}};
    QJsonObject block;
    // With an undefined value the block is still written, only empty, so a "missing" row tests an
    // absent key inside a present block.
    if (!value.isUndefined())
        block.insert(parts[1], value);
    return QJsonObject{{parts[0], block}};
}

// Gives an integer literal the exact type qint64. A QTest column declared as qint64 does not
// accept a plain int, and the fields themselves are 64 bits wide in these tests. The width matters
// for 4294967298, which is 2^32 + 2: cut to 32 bits it would become 2, the default of runMode, and
// look like an ordinary value.
qint64 n(qint64 v)
{
    return v;
}

// A server map in the form toJson writes, every field away from its default.
QJsonObject fullServerMap()
{
    // This map is compared whole with the output of toJson, so numbers must be numbers, demon_mode
    // a flag, and both list items must carry all five keys. The equality rows also rely on the
    // list holding two different items, since they edit item 0 and swap items 0 and 1.
    return QJsonObject{
        {"sysInfo", QJsonObject{{"logo", "https://cdn.test/logo.png"},
                                {"name", "Acme Chat"},
                                {"diyName", 1},
                                {"regauth", 3},
                                {"regtype", 1},
                                {"runMode", 1},
                                {"ipregion", 0},
                                {"multipleLogin", 1}}},
        {"chatInfo", QJsonObject{{"online", 0},
                                 {"webrtc", 0},
                                 {"dbDelMsg", 0},
                                 {"redoTime", 120},
                                 {"groupChat", 0},
                                 {"simpleChat", 0},
                                 {"stun", "stun:stun.acme.test:3478"},
                                 {"stunUser", "u1"},
                                 {"stunPass", "p1"}}},
        {"compass", QJsonObject{{"mode", 1},
                                {"status", 1},
                                {"list", QJsonArray{QJsonObject{{"icon", "i1"},
                                                                {"name", "News"},
                                                                {"url", "https://a.test/n"},
                                                                {"type", 1},
                                                                {"badge", 3}},
                                                    QJsonObject{{"icon", ""},
                                                                {"name", "Games"},
                                                                {"url", "https://a.test/g"},
                                                                {"type", 2},
                                                                {"badge", 0}}}}}},
        {"demon_mode", true},
    };
}

} // namespace

// Each test builds its own configs and there is no init or cleanup slot, so the tests share only
// the constant reader table and can be run singly or in any order.
class TestGlobalConfig : public QObject {
    Q_OBJECT
private slots:
    void defaults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QVariant>("expected");
        // The expected values are written out by hand instead of being taken from GlobalConfig{},
        // so a changed default fails here. For compass.list the 0 is the number of items.
        const QList<std::pair<const char*, QVariant>> rows{
            {"sysInfo.logo", QString()},
            {"sysInfo.name", QStringLiteral("Im")},
            {"sysInfo.diyName", n(0)},
            {"sysInfo.regauth", n(0)},
            {"sysInfo.regtype", n(2)},
            {"sysInfo.runMode", n(2)},
            {"sysInfo.ipregion", n(1)},
            {"sysInfo.multipleLogin", n(0)},
            {"chatInfo.online", n(1)},
            {"chatInfo.webrtc", n(1)},
            {"chatInfo.dbDelMsg", n(1)},
            {"chatInfo.redoTime", n(86400)},
            {"chatInfo.groupChat", n(1)},
            {"chatInfo.simpleChat", n(1)},
            {"chatInfo.stun", QString()},
            {"chatInfo.stunUser", QString()},
            {"chatInfo.stunPass", QString()},
            {"compass.mode", n(2)},
            {"compass.status", n(0)},
            {"compass.list", n(0)},
            {"demon_mode", false},
        };
        // Only the counts are compared. A row whose path is not in the table is stopped later by
        // qFatal in field().
        QCOMPARE(rows.size(), readers().size()); // every field has a default row
        for (const auto& [path, expected] : rows)
            QTest::newRow(path) << QString::fromLatin1(path) << expected;
    }
    void defaults()
    {
        QFETCH(QString, path);
        QFETCH(QVariant, expected);
        // The built-in value, the reading of an empty map and the reading of a
        // map whose blocks are present but empty all agree.
        QCOMPARE(field(GlobalConfig{}, path), expected);
        QCOMPARE(field(GlobalConfig::fromJson({}), path), expected);
        const QJsonObject emptyBlocks{
            {"sysInfo", QJsonObject{}}, {"chatInfo", QJsonObject{}}, {"compass", QJsonObject{}}};
        QCOMPARE(field(GlobalConfig::fromJson(emptyBlocks), path), expected);
        // The upload limit has no entry in the reader table, so its default of 10 is checked on
        // its own, once for each row.
        QCOMPARE(GlobalConfig{}.maxUploadMb(), qint64(10));
    }

    // Each row holds input from which no named field can be taken, so the whole result must equal
    // GlobalConfig{}. The rows cover wrong types at block level, at list level and for the
    // top-level flag.
    void unusableInputGivesBuiltInDefault_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("sysInfo as text") << QByteArray(R"({"sysInfo":"x"})");
        // A list around a block is not unwrapped: the name "A" inside it must not reach
        // sysInfo.name.
        QTest::newRow("blocks as lists")
            << QByteArray(R"({"sysInfo":[{"name":"A"}],"chatInfo":[],"compass":[1]})");
        QTest::newRow("blocks as numbers and flags")
            << QByteArray(R"({"sysInfo":1,"chatInfo":true,"compass":0.5})");
        QTest::newRow("blocks null")
            << QByteArray(R"({"sysInfo":null,"chatInfo":null,"compass":null})");
        // runMode counts only inside sysInfo. Here it appears at the top level and in a foreign
        // block, and both are ignored.
        QTest::newRow("only unknown keys") << QByteArray(R"({"foo":{"runMode":1},"runMode":1})");
        // A single map in place of the list is not taken as a list of one item; the list stays
        // empty.
        QTest::newRow("compass list as object")
            << QByteArray(R"({"compass":{"list":{"name":"x"}}})");
        QTest::newRow("demo flag of an unknown word") << QByteArray(R"({"demon_mode":"yes"})");
    }
    void unusableInputGivesBuiltInDefault()
    {
        QFETCH(QByteArray, json);
        const GlobalConfig read = GlobalConfig::fromJson(parse(json));
        QCOMPARE(read, GlobalConfig{});
        // The loop repeats the comparison field by field without operator==, so a field that
        // operator== failed to compare would still be caught.
        for (auto it = readers().cbegin(); it != readers().cend(); ++it)
            QCOMPARE(field(read, it.key()), field(GlobalConfig{}, it.key()));
    }

    // Each row puts one value at one path and names what the field must then hold. Where a row
    // tests a fallback, the expected value is that field's default from defaults_data(), such as 2
    // for regtype and 86400 for redoTime.
    void lenientFields_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("given");
        QTest::addColumn<QVariant>("expected");
        // Undefined and null are separate cases: withValue() leaves an undefined key out, while a
        // default-built QJsonValue is written as an explicit null.
        const QJsonValue missing(QJsonValue::Undefined);
        auto row = [](const char* name, const char* path, const QJsonValue& given,
                      const QVariant& expected) {
            QTest::newRow(name) << QString::fromLatin1(path) << given << expected;
        };
        // Numbers as text, doubles, flags.
        row("regtype text 1", "sysInfo.regtype", "1", n(1));
        row("regtype text with blanks", "sysInfo.regtype", " 1 ", n(1));
        row("redoTime 120.9 truncated", "chatInfo.redoTime", 120.9, n(120));
        // Truncation goes toward zero. Rounding down would give -4 here, and rounding to the
        // nearest would turn the 120.9 above into 121.
        row("redoTime -3.7 truncated", "chatInfo.redoTime", -3.7, n(-3));
        row("multipleLogin true", "sysInfo.multipleLogin", true, n(1));
        row("online false", "chatInfo.online", false, n(0));
        row("online text 0", "chatInfo.online", "0", n(0));
        row("compass mode text", "compass.mode", "3", n(3));
        row("compass status true", "compass.status", true, n(1));
        row("diyName 1", "sysInfo.diyName", 1, n(1));
        // Unusable integers fall back to the field's own default, not to 0.
        row("regtype word", "sysInfo.regtype", "abc", n(2));
        // Text must be a whole number. The JSON number 120.9 is cut to 120, but the text "1.5" is
        // refused and gives the default 2, not 1.
        row("regtype fraction text", "sysInfo.regtype", "1.5", n(2));
        row("runMode empty text", "sysInfo.runMode", "", n(2));
        // A list holding a usable number is still unusable; its element is not picked out.
        row("runMode list", "sysInfo.runMode", QJsonArray{1}, n(2));
        row("runMode map", "sysInfo.runMode", QJsonObject{{"v", 1}}, n(2));
        row("ipregion null", "sysInfo.ipregion", QJsonValue(), n(1));
        row("ipregion missing", "sysInfo.ipregion", missing, n(1));
        row("redoTime text fraction", "chatInfo.redoTime", "12.5", n(86400));
        row("webrtc list", "chatInfo.webrtc", QJsonArray{}, n(1));
        // A value beyond 32 bits is kept whole, never wrapped into another mode.
        row("runMode beyond 32 bits", "sysInfo.runMode", QJsonValue(qint64(4294967298)),
            n(4294967298));
        // Texts: the text form of numbers and flags; empty only for the name falls back.
        row("name given", "sysInfo.name", "Acme", QStringLiteral("Acme"));
        // An empty name is replaced by "Im", whereas an empty logo stays empty. The special case
        // belongs to the name alone among the texts tested here.
        row("name empty", "sysInfo.name", "", QStringLiteral("Im"));
        row("name null", "sysInfo.name", QJsonValue(), QStringLiteral("Im"));
        row("name missing", "sysInfo.name", missing, QStringLiteral("Im"));
        row("name number", "sysInfo.name", 7, QStringLiteral("7"));
        // The field's own default is empty too. QString() is null and "" is merely empty, but the
        // two compare equal, so either result passes.
        row("logo empty stays empty", "sysInfo.logo", "", QString());
        row("logo null", "sysInfo.logo", QJsonValue(), QString());
        row("stun number", "chatInfo.stun", 3478, QStringLiteral("3478"));
        row("stunUser flag", "chatInfo.stunUser", true, QStringLiteral("true"));
        // Blanks are part of a text value and must survive, unlike the blanks around numbers and
        // flags given as text, which are ignored.
        row("stunPass blanks kept", "chatInfo.stunPass", "  ", QStringLiteral("  "));
        // The demo flag.
        row("demo text true", "demon_mode", "true", true);
        row("demo text TRUE", "demon_mode", "TRUE", true);
        row("demo text 1 with blanks", "demon_mode", " 1 ", true);
        row("demo 1", "demon_mode", 1, true);
        // Any number other than zero counts as true, and the fraction plays no part.
        row("demo 2.5", "demon_mode", 2.5, true);
        row("demo true", "demon_mode", true, true);
        // Only the texts for true and 1 switch the flag on, whatever their letter case or outer
        // blanks. Words such as yes and on are unknown and give the default false.
        row("demo text yes", "demon_mode", "yes", false);
        row("demo text on", "demon_mode", "on", false);
        row("demo text 0", "demon_mode", "0", false);
        row("demo text false", "demon_mode", "false", false);
        row("demo empty text", "demon_mode", "", false);
        row("demo 0", "demon_mode", 0, false);
        row("demo null", "demon_mode", QJsonValue(), false);
        row("demo list", "demon_mode", QJsonArray{1}, false);
        row("demo map", "demon_mode", QJsonObject{{"on", true}}, false);
    }
    void lenientFields()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, given);
        QFETCH(QVariant, expected);
        const QJsonObject server = withValue(path, given);
        // A row is followed through two readings: redoTime 120.9 is read as 120, stored as 120 and
        // read as 120 again at the end of this test. Storing the original input instead of the
        // value read would break the rule that stored data is already in its proper types.
        const GlobalConfig read = GlobalConfig::fromJson(server);
        QCOMPARE(field(read, path), expected);
        // Nothing else moves.
        for (auto it = readers().cbegin(); it != readers().cend(); ++it) {
            // The path under test is skipped because it may have moved on purpose; the remaining
            // fields must still hold their defaults, including those in the same block.
            if (it.key() != path)
                QCOMPARE(field(read, it.key()), field(GlobalConfig{}, it.key()));
        }
        // What was read is what is stored: reading the stored form gives it back.
        QCOMPARE(field(GlobalConfig::fromJson(read.toJson()), path), expected);
    }

    void compassListKeepsObjectsInOrder_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<qint64>>("badges");
        QTest::newRow("objects in order")
            << QByteArray(R"([{"name":"b","badge":2},{"name":"a","badge":1}])")
            << QStringList{"b", "a"} << QList<qint64>{2, 1};
        // Only the direct elements that are objects become items. The object inside the nested
        // list is not searched for, and the one kept moves up to index 0 with its text badge "4"
        // read as 4.
        QTest::newRow("non-objects dropped")
            << QByteArray(R"(["x",1,null,[{"name":"nested"}],{"name":"kept","badge":"4"},true])")
            << QStringList{"kept"} << QList<qint64>{4};
        // An empty object is still an object, so it yields an item with default values instead of
        // being dropped.
        QTest::newRow("empty object gets item defaults")
            << QByteArray(R"([{}])") << QStringList{""} << QList<qint64>{0};
        // Item fields follow the same rules as the block fields: the number 12 becomes the text
        // "12" and 2.9 is cut to 2. The unusable type must not cost the item its place.
        QTest::newRow("item fields leniently")
            << QByteArray(R"([{"name":12,"badge":2.9,"type":"x"}])") << QStringList{"12"}
            << QList<qint64>{2};
    }
    void compassListKeepsObjectsInOrder()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, names);
        QFETCH(QList<qint64>, badges);
        const QJsonObject server = parse("{\"compass\":{\"list\":" + list + "}}");
        const CompassConfig compass = GlobalConfig::fromJson(server).compass;
        // This has to come before the loop: a failed QCOMPARE leaves the function, so list[i] is
        // never read past the end when items are missing.
        QCOMPARE(compass.list.size(), names.size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            QCOMPARE(compass.list[i].name, names[i]);
            QCOMPARE(compass.list[i].badge, badges[i]);
        }
        // The input gives only the list, so mode must keep its default of 2.
        QCOMPARE(compass.mode, qint64(2));
        // Equality covers more than the name and badge checked above, so this also catches an item
        // field that is lost on storing.
        QCOMPARE(CompassConfig::fromJson(compass.toJson()), compass);
    }

    // The limit is read more strictly than the ordinary integer fields. There 120.9 becomes 120
    // and true becomes 1; here a fraction and a flag both give the default 10. Only a whole number
    // above zero, as a number or as text, is taken.
    void maxUploadMb_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("size as text 20") << QByteArray(R"({"fileUpload":{"size":"20"}})") << n(20);
        QTest::newRow("size as number 20") << QByteArray(R"({"fileUpload":{"size":20}})") << n(20);
        QTest::newRow("size text with blanks")
            << QByteArray(R"({"fileUpload":{"size":" 20 "}})") << n(20);
        // Zero and negative sizes are well-formed numbers but no usable limit, so they give 10 as
        // well.
        QTest::newRow("size 0") << QByteArray(R"({"fileUpload":{"size":0}})") << n(10);
        QTest::newRow("size -5") << QByteArray(R"({"fileUpload":{"size":-5}})") << n(10);
        QTest::newRow("size text -5") << QByteArray(R"({"fileUpload":{"size":"-5"}})") << n(10);
        // A fraction is refused, not truncated.
        QTest::newRow("size 20.5") << QByteArray(R"({"fileUpload":{"size":20.5}})") << n(10);
        QTest::newRow("size text 20.5") << QByteArray(R"({"fileUpload":{"size":"20.5"}})") << n(10);
        QTest::newRow("size empty text") << QByteArray(R"({"fileUpload":{"size":""}})") << n(10);
        QTest::newRow("size word") << QByteArray(R"({"fileUpload":{"size":"big"}})") << n(10);
        QTest::newRow("size true") << QByteArray(R"({"fileUpload":{"size":true}})") << n(10);
        QTest::newRow("size null") << QByteArray(R"({"fileUpload":{"size":null}})") << n(10);
        QTest::newRow("size list") << QByteArray(R"({"fileUpload":{"size":[20]}})") << n(10);
        // The text exceeds the largest qint64, 9223372036854775807. It must give 10, neither the
        // clamped maximum nor a wrapped number.
        QTest::newRow("size beyond 64 bits")
            << QByteArray(R"({"fileUpload":{"size":"99999999999999999999"}})") << n(10);
        QTest::newRow("no size") << QByteArray(R"({"fileUpload":{}})") << n(10);
        QTest::newRow("block as text") << QByteArray(R"({"fileUpload":"20"})") << n(10);
        // As with the other blocks, a list around the map is not unwrapped, so the 20 inside is
        // not used.
        QTest::newRow("block as list") << QByteArray(R"({"fileUpload":[{"size":20}]})") << n(10);
        QTest::newRow("no block") << QByteArray(R"({"sysInfo":{}})") << n(10);
        QTest::newRow("empty map") << QByteArray("{}") << n(10);
    }
    void maxUploadMb()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, expected);
        QCOMPARE(GlobalConfig::fromJson(parse(json)).maxUploadMb(), expected);
    }

    void uploadLimitIsNotStored()
    {
        QJsonObject server = fullServerMap();
        // fullServerMap() has no fileUpload block, so it is added here, with the size as text.
        server.insert("fileUpload", QJsonObject{{"size", "20"}});
        const GlobalConfig fetched = GlobalConfig::fromJson(server);
        QCOMPARE(fetched.maxUploadMb(), qint64(20));
        const QJsonObject stored = fetched.toJson();
        QVERIFY(!stored.contains("fileUpload"));
        const GlobalConfig restored = GlobalConfig::fromJson(stored);
        // The limit falls from 20 back to 10 after storing and reading. Code that needs the
        // server's limit has to ask a config read from a map that still holds fileUpload.
        QCOMPARE(restored.maxUploadMb(), qint64(10));
        // The limit lives only in the raw map, which does not take part in equality.
        QCOMPARE(restored, fetched);
    }

    void roundTripKeepsEveryNamedField()
    {
        const QJsonObject server = fullServerMap();
        // The extras go into a copy, so that server stays as it was and can be compared with the
        // output of toJson.
        QJsonObject withExtras = server;
        withExtras.insert("fileUpload", QJsonObject{{"size", 50}});
        withExtras.insert("futureBlock", QJsonObject{{"x", 1}});
        const GlobalConfig read = GlobalConfig::fromJson(withExtras);
        // Every named field written back in the server's own form; the
        // unnamed top-level keys stay only in the raw map.
        QCOMPARE(read.toJson(), server);
        // The raw map holds the complete input, the named blocks included, and not only the keys
        // without a field.
        QCOMPARE(read.raw, withExtras);
        // The two raw maps differ, since the stored form lacks the extras, yet the configs must be
        // equal.
        QCOMPARE(GlobalConfig::fromJson(read.toJson()), read);
        QCOMPARE(read.compass.list.size(), 2);
        QCOMPARE(read.compass.list[1].url, QStringLiteral("https://a.test/g"));
        QVERIFY(read.demoMode);
        QVERIFY(read != GlobalConfig{});
        // The built-in value stores as every default and reads back equal.
        QCOMPARE(GlobalConfig::fromJson(GlobalConfig{}.toJson()), GlobalConfig{});
    }

    void toJsonWritesNumbersAndFlags()
    {
        // Lenient input is stored in its proper types and with exactly the named keys.
        const GlobalConfig read = GlobalConfig::fromJson(
            parse(R"({"sysInfo":{"regtype":"1","extra":1},"chatInfo":{"stun":3478},)"
                  R"("compass":{"mode":"1","list":[{"type":"2"}]},"demon_mode":"1"})"));
        const QJsonObject stored = read.toJson();
        // QJsonObject returns its keys sorted, so these lists are in alphabetical order whatever
        // order toJson writes them in. Comparing the full list catches a missing key as well as a
        // surplus one, such as "extra" in sysInfo.
        QCOMPARE(stored.keys(), (QStringList{"chatInfo", "compass", "demon_mode", "sysInfo"}));
        QCOMPARE(stored["demon_mode"], QJsonValue(true));
        const QJsonObject sys = stored["sysInfo"].toObject();
        QCOMPARE(sys.keys(), (QStringList{"diyName", "ipregion", "logo", "multipleLogin", "name",
                                          "regauth", "regtype", "runMode"}));
        // QJsonValue comparison respects the type: the text "1" from the input would not equal the
        // number 1, so this proves the conversion.
        QCOMPARE(sys["regtype"], QJsonValue(1));
        // The input gives no name, so the default is written out; stored maps carry every named
        // key and not just those received.
        QCOMPARE(sys["name"], QJsonValue("Im"));
        const QJsonObject chat = stored["chatInfo"].toObject();
        QCOMPARE(chat.keys(),
                 (QStringList{"dbDelMsg", "groupChat", "online", "redoTime", "simpleChat", "stun",
                              "stunPass", "stunUser", "webrtc"}));
        QCOMPARE(chat["stun"], QJsonValue("3478"));
        QCOMPARE(chat["redoTime"], QJsonValue(86400));
        const QJsonObject compass = stored["compass"].toObject();
        QCOMPARE(compass.keys(), (QStringList{"list", "mode", "status"}));
        QCOMPARE(compass["mode"], QJsonValue(1));
        // If the list were empty, at(0) would give an undefined value and toObject() an empty
        // object, so the key check below would fail without a crash.
        const QJsonObject item = compass["list"].toArray().at(0).toObject();
        QCOMPARE(item.keys(), (QStringList{"badge", "icon", "name", "type", "url"}));
        QCOMPARE(item["type"], QJsonValue(2));
    }

    // Each row pairs an edit with the expected verdict. Every named field needs a row of its own,
    // because a field left out of operator== would go unnoticed in the tests that compare whole
    // configs.
    void equality_data()
    {
        QTest::addColumn<ConfigChange>("change");
        QTest::addColumn<bool>("equal");
        // Taking the change as ConfigChange turns each lambda into the column's exact type. A
        // lambda streamed directly would have its own type and would not match the column.
        auto row = [](const char* name, ConfigChange change, bool equal) {
            QTest::newRow(name) << change << equal;
        };
        // Each change moves a field away from whatever the base holds.
        row(
            "nothing", [](GlobalConfig&) {}, true);
        // The raw map may differ while the configs count as equal, which uploadLimitIsNotStored()
        // depends on.
        row(
            "raw map only", [](GlobalConfig& c) { c.raw.insert("fileUpload", QJsonObject{}); },
            true);
        row(
            "sysInfo logo", [](GlobalConfig& c) { c.sysInfo.logo += "x"; }, false);
        row(
            "sysInfo name", [](GlobalConfig& c) { c.sysInfo.name += "Other"; }, false);
        // Adding 7 changes any starting value, so the integer rows stay valid if the numbers in
        // fullServerMap() are edited; appending does the same for the texts.
        row(
            "sysInfo diyName", [](GlobalConfig& c) { c.sysInfo.diyName += 7; }, false);
        row(
            "sysInfo regauth", [](GlobalConfig& c) { c.sysInfo.regAuth += 7; }, false);
        row(
            "sysInfo regtype", [](GlobalConfig& c) { c.sysInfo.regType += 7; }, false);
        row(
            "sysInfo runMode", [](GlobalConfig& c) { c.sysInfo.runMode += 7; }, false);
        row(
            "sysInfo ipregion", [](GlobalConfig& c) { c.sysInfo.ipRegion += 7; }, false);
        row(
            "sysInfo multipleLogin", [](GlobalConfig& c) { c.sysInfo.multipleLogin += 7; }, false);
        row(
            "chatInfo online", [](GlobalConfig& c) { c.chatInfo.online += 7; }, false);
        row(
            "chatInfo webrtc", [](GlobalConfig& c) { c.chatInfo.webrtc += 7; }, false);
        row(
            "chatInfo dbDelMsg", [](GlobalConfig& c) { c.chatInfo.dbDelMsg += 7; }, false);
        row(
            "chatInfo redoTime", [](GlobalConfig& c) { c.chatInfo.redoTime += 7; }, false);
        row(
            "chatInfo groupChat", [](GlobalConfig& c) { c.chatInfo.groupChat += 7; }, false);
        row(
            "chatInfo simpleChat", [](GlobalConfig& c) { c.chatInfo.simpleChat += 7; }, false);
        row(
            "chatInfo stun", [](GlobalConfig& c) { c.chatInfo.stun += "s"; }, false);
        row(
            "chatInfo stunUser", [](GlobalConfig& c) { c.chatInfo.stunUser += "u"; }, false);
        row(
            "chatInfo stunPass", [](GlobalConfig& c) { c.chatInfo.stunPass += "p"; }, false);
        row(
            "compass mode", [](GlobalConfig& c) { c.compass.mode += 7; }, false);
        row(
            "compass status", [](GlobalConfig& c) { c.compass.status += 7; }, false);
        row(
            "compass item added", [](GlobalConfig& c) { c.compass.list.append(CompassItem{}); },
            false);
        row(
            "compass item badge", [](GlobalConfig& c) { c.compass.list[0].badge += 7; }, false);
        row(
            "compass item icon", [](GlobalConfig& c) { c.compass.list[0].icon += "i"; }, false);
        // The items stay the same and only their order changes, so the list must be compared in
        // order.
        row(
            "compass items swapped", [](GlobalConfig& c) { c.compass.list.swapItemsAt(0, 1); },
            false);
        row(
            "demo mode", [](GlobalConfig& c) { c.demoMode = !c.demoMode; }, false);
    }
    void equality()
    {
        QFETCH(ConfigChange, change);
        QFETCH(bool, equal);
        // The base is the full map and not GlobalConfig{}, because some rows edit list[0] or swap
        // two items, which an empty list does not have.
        const GlobalConfig base = GlobalConfig::fromJson(fullServerMap());
        GlobalConfig changed = base;
        change(changed);
        QCOMPARE(changed == base, equal);
        // Both operators are checked, so that they cannot give answers that contradict each other.
        QCOMPARE(changed != base, !equal);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include has to follow
// the class, since a Q_OBJECT class defined in a .cpp file gets its generated code that way.
QTEST_GUILESS_MAIN(TestGlobalConfig)
#include "tst_global_config.moc"
