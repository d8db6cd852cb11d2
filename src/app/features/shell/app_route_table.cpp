/*
 * Fills the route registry with the app's paths. For a path, registerAppRouteTable() gives
 * Table::add() a screen name, a placement and optionally a function that reads the page's
 * arguments; add() wraps them in a build function that runs when the route is opened. That
 * function parses the arguments first, then resolves placement ids that refer to them, and finally
 * returns the real screen or a stub describing it. Pending routes bypass Table and get a fixed
 * placeholder view. Later contributions can wrap these entries, as the settings routes do, so
 * paths and placements set here still matter for them.
 */
#include "features/shell/app_route_table.h"

#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_container.h"
#include "core/router/route_redirect.h"
#include "data/model/group_join_info.h"
#include "core/model/news_card.h"
#include "domain/search/local_search_type.h"

#include <vector>

namespace tessaro {

namespace {

using Args = std::function<QVariantMap(const RouteLocation&, const QVariant&)>;

// Decides whether a query value reaches the page through at.text() or at.integer().
enum class Key { Text, Integer };
// Maps one query key to one page argument. The two names often differ, and placement ids refer to
// the argument name, not the query key. Only pointers are stored, so the strings must outlive the
// routes; the literals used here do.
struct Arg {
    const char* query; // the query key
    const char* name;  // the page's argument
    Key kind = Key::Text;
};

// The result has an entry for every listed argument, whatever the query contains, so a page can
// count on the key being present.
QVariantMap readArgs(const RouteLocation& at, std::initializer_list<Arg> args)
{
    QVariantMap out;
    for (const Arg& a : args) {
        const QString key = QString::fromLatin1(a.query);
        out.insert(QString::fromLatin1(a.name),
                   a.kind == Key::Integer ? QVariant(at.integer(key)) : QVariant(at.text(key)));
    }
    return out;
}

// The stub of a screen that has not landed: its path and arguments.
RouteView stubView(const RouteLocation& at, const QString& screen, const QVariantMap& args,
                   RoutePlacement placement)
{
    // The real screen's name and arguments travel as data in the stub's properties, so the
    // arguments sit nested under routeArguments instead of being top-level properties as they are
    // for a real screen.
    QVariantMap properties;
    properties.insert(QStringLiteral("routePath"), at.path());
    properties.insert(QStringLiteral("routeScreen"), screen);
    properties.insert(QStringLiteral("routeArguments"), args);
    return {QString::fromLatin1(kRouteStubComponent), properties, placement};
}

// Short-lived helper that exists only while the table is being registered. The build functions it
// creates capture copies and never the Table itself, because they are called long after it is
// gone.
struct Table {
    RouteRegistry& registry;
    // The screens of this area are real from the start; the rest are stubs.
    QStringList real = {QStringLiteral("SplashPage"), QStringLiteral("HomeShell"),
                        QStringLiteral("ChatScreen")};

    // placement: how the page sits in the frame; its pane and conversation
    // ids may name an argument (":name"), taken from the parsed arguments.
    void add(const char* path, const char* screen, RoutePlacement placement,
             Args args = {}, std::function<std::optional<QString>()> redirect = {})
    {
        const QString name = QString::fromLatin1(screen);
        // Settled once at registration. A screen whose name isn't in the list gets a stub, even if
        // its component exists.
        const bool isReal = real.contains(name);
        registry.add(RouteEntry{
            QString::fromLatin1(path),
            [name, placement, args, isReal](const RouteLocation& at, const QVariant& extra) {
                // A route without an argument function gets an empty map; any ":name" in its
                // placement would then resolve to an empty id.
                const QVariantMap values = args ? args(at, extra) : QVariantMap();
                // Work on a copy: the captured placement must keep its ":name" form, since the
                // same function builds the view again for the next location.
                RoutePlacement p = placement;
                // With "id" 42 in the query, "/message/detail" parses conversationId as "42", so
                // the pane ":conversationId" becomes "42". A literal such as "groups" has no colon
                // and stays as it is.
                if (p.paneId.startsWith(u':'))
                    p.paneId = values.value(p.paneId.mid(1)).toString();
                if (p.conversationId.startsWith(u':'))
                    p.conversationId = values.value(p.conversationId.mid(1)).toString();
                return isReal ? RouteView{name, values, p} : stubView(at, name, values, p);
            },
            std::move(redirect)});
    }
};

RoutePlacement none()
{
    return {};
}
// Takes no pane id, unlike page(); the second argument is the conversation, not the pane.
RoutePlacement own(const char* section = "", const char* conversation = "")
{
    return {RoutePlacementKind::Own, QString::fromLatin1(section), {},
            QString::fromLatin1(conversation)};
}
RoutePlacement page(const char* section, const char* pane = "", const char* conversation = "")
{
    return {RoutePlacementKind::Page, QString::fromLatin1(section), QString::fromLatin1(pane),
            QString::fromLatin1(conversation)};
}

Args plain(std::initializer_list<Arg> list)
{
    // The array behind an initializer_list ends with the call expression, while the returned
    // function runs much later, so the entries are copied into a vector it owns.
    const std::vector<Arg> copy(list);
    return [copy](const RouteLocation& at, const QVariant&) {
        QVariantMap out;
        // readArgs() takes an initializer_list, which can't be made from a vector, so the entries
        // are passed one by one and the small maps merged.
        for (const Arg& a : copy)
            out.insert(readArgs(at, {a}));
        return out;
    };
}

// The extra when it has the route's type, else nothing.
template <typename T> QVariant typedExtra(const QVariant& extra)
{
    // The types must match exactly and nothing is converted. On a mismatch, or with no extra, the
    // page still gets the argument, but as an invalid QVariant.
    return extra.metaType() == QMetaType::fromType<T>() ? extra : QVariant();
}

} // namespace

// Title, old path and note are handed to the placeholder page as they are; adding an entry here is
// enough to register its route.
QList<PendingRoute> pendingRoutes()
{
    return {{QStringLiteral("/compass/moments"), QStringLiteral("朋友圈"),
             QStringLiteral("pages/compass/moments"),
             QStringLiteral("暂不做（老端那份也只是静态模板）")}};
}

void registerAppRouteTable(RouteRegistry& registry, bool desktopFeatures)
{
    Table t{registry};
    // These shared entries show that a query key has no fixed meaning: "id" becomes conversationId
    // on message routes and userId on contact routes.
    const auto id = Arg{"id", "conversationId"};
    const auto isGroup = Arg{"is_group", "isGroup", Key::Integer};
    const auto groupId = Arg{"group_id", "groupId"};
    const auto userId = Arg{"id", "userId"};

    // Start and sign-in, then the core screens.
    t.add("/splash", "SplashPage", none());
    t.add("/", "HomeShell", own());
    // The account is fixed to empty and the query ignored; only "/mine/accounts/add" passes an
    // account on to the same LoginPage.
    t.add("/login", "LoginPage", none(), [](const RouteLocation&, const QVariant&) {
        return QVariantMap{{QStringLiteral("addAccount"), false},
                           {QStringLiteral("account"), QString()}};
    });
    t.add("/login/register", "RegisterPage", none(), [](const RouteLocation&, const QVariant&) {
        return QVariantMap{{QStringLiteral("addAccount"), false}};
    });
    t.add("/message/chat", "ChatScreen", own("message", ":conversationId"), plain({id}));
    t.add("/message/detail", "ChatInfoPage", page("message", ":conversationId", ":conversationId"),
          plain({id, isGroup}));
    t.add("/message/group/notice", "GroupNoticePage",
          page("message", ":conversationId", ":conversationId"),
          [](const RouteLocation& at, const QVariant&) {
              // Only the exact text "1" in "auth" makes the notice editable; "true" or "01" gives
              // false.
              return QVariantMap{
                  {QStringLiteral("conversationId"), at.text(QStringLiteral("id"))},
                  {QStringLiteral("editable"), at.text(QStringLiteral("auth")) == u"1"}};
          });
    t.add("/message/record", "ChatRecordPage",
          page("message", ":conversationId", ":conversationId"), plain({id, isGroup}));
    t.add("/message/call", "CallPage", none());
    t.add("/message/group/info", "GroupJoinPage", page("message"),
          [](const RouteLocation& at, const QVariant& extra) {
              // The id comes from the query and joinInfo from the extra, so a caller that
              // navigates by path alone gives the page an invalid joinInfo.
              return QVariantMap{{QStringLiteral("groupId"), at.text(QStringLiteral("group_id"))},
                                 {QStringLiteral("joinInfo"), typedExtra<GroupJoinInfo>(extra)}};
          });
    // The group is read from "id" here, whereas the shared groupId entry reads "group_id", so the
    // two aren't interchangeable.
    t.add("/message/group/call", "GroupCallPage", none(),
          plain({{"id", "groupId"}, {"name", "groupName"}}));
    t.add("/message/group/groupUser", "GroupMembersPage", page("message", ":groupId", ":groupId"),
          plain({groupId}));
    t.add("/index/userSelection", "UserSelectionPage", page("message"),
          [](const RouteLocation& at, const QVariant&) {
              return QVariantMap{{QStringLiteral("presetIds"),
                                  parsePresetIds(at.text(QStringLiteral("contact_id")))}};
          });
    t.add("/message/emoji", "EmojiManagePage", page("message"));
    t.add("/contacts/group", "GroupListPage", page("contacts", "groups"));
    t.add("/contacts/detail/friend", "FriendDataPage", page("contacts", ":userId"),
          plain({userId}));
    t.add("/contacts/friend", "NewFriendsPage", page("contacts", "newFriends"));
    // The pane id resolves against the map built below, so renaming its userId key would leave the
    // pane id empty.
    t.add("/contacts/detail", "UserDetailPage", page("contacts", ":userId"),
          [](const RouteLocation& at, const QVariant&) {
              return QVariantMap{{QStringLiteral("userId"), at.text(QStringLiteral("id"))},
                                 {QStringLiteral("groupId"), at.text(QStringLiteral("group_id"))},
                                 {QStringLiteral("embedded"), false}};
          });
    t.add("/mine/profile", "ProfilePage", page("mine"));
    t.add("/mine/setting", "SettingPage", page("mine"));
    t.add("/mine/accounts", "AccountsPage", page("mine"));
    // Shows the same LoginPage as "/login", told apart by addAccount being true.
    t.add("/mine/accounts/add", "LoginPage", none(), [](const RouteLocation& at, const QVariant&) {
        return QVariantMap{{QStringLiteral("addAccount"), true},
                           {QStringLiteral("account"), at.text(QStringLiteral("account"))}};
    });
    t.add("/mine/accounts/add/register", "RegisterPage", none(),
          [](const RouteLocation&, const QVariant&) {
              return QVariantMap{{QStringLiteral("addAccount"), true}};
          });
    t.add("/mine/setting/notification", "NotificationSettingPage", page("mine"));
    t.add("/mine/setting/display", "DisplaySettingPage", page("mine"));
    t.add("/mine/setting/call", "CallSettingPage", page("mine"));
    t.add("/mine/secure", "SecurePage", page("mine"));
    t.add("/mine/secure/password", "PasswordChangePage", page("mine"));
    t.add("/mine/secure/account", "AccountChangePage", page("mine"));
    t.add("/mine/secure/cancel", "AccountCancelPage", page("mine"));
    t.add("/mine/about", "AboutPage", page("mine"));
    t.add("/mine/about/feature", "FeaturePage", page("mine"));
    t.add("/mine/doc", "DocPage", page("mine"));
    t.add("/contacts/search", "UserSearchPage", page("contacts"));
    t.add("/index/qrcode", "QrCodePage", page("mine"), plain({groupId}));
    t.add("/login/qrlogin", "QrLoginPage", none(), plain({{"token", "token"}}));
    // The empty braces stand for "no arguments" so that the redirect can follow. The flag is
    // captured by value at registration: with desktop features on, the route leads to the home
    // path, otherwise nullopt lets the page open.
    t.add("/index/scan", "ScanPage", none(), {}, [desktopFeatures]() -> std::optional<QString> {
        if (desktopFeatures)
            return QString::fromLatin1(kHomePath);
        return std::nullopt;
    });

    // The news routes.
    t.add("/news/index", "NewsListPage", page("compass"));
    t.add("/news/detail", "NewsDetailPage", page("compass"),
          [](const RouteLocation& at, const QVariant& extra) {
              // The article id is there even when the card isn't: a missing or differently typed
              // extra leaves only card invalid.
              return QVariantMap{{QStringLiteral("articleId"), at.text(QStringLiteral("id"))},
                                 {QStringLiteral("card"), typedExtra<NewsCard>(extra)}};
          });
    // The music routes.
    t.add("/melodeck/index", "MelodeckHomePage", page("compass"));
    t.add("/melodeck/search", "MelodeckSearchPage", page("compass"));
    t.add("/melodeck/sheet", "MelodeckSheetPage", page("compass"),
          plain({{"id", "sheetId", Key::Integer}}));
    t.add("/melodeck/singer", "MelodeckSingerPage", page("compass"),
          plain({{"id", "singerId", Key::Integer}}));
    t.add("/melodeck/album", "MelodeckAlbumPage", page("compass"),
          plain({{"id", "albumId", Key::Integer}}));
    t.add("/melodeck/player", "MelodeckPlayerPage", page("compass"));
    t.add("/melodeck/downloads", "MelodeckDownloadsPage", page("compass"));
    // The external-link routes.
    t.add("/mine/webview", "WebViewPage", page(""), plain({{"title", "title"}, {"src", "src"}}));
    t.add("/mine/linkBlocked", "LinkBlockedPage", page(""), plain({{"url", "url"}}));
    t.add("/mine/linkConfirm", "LinkConfirmPage", page(""), plain({{"url", "url"}}));
    t.add("/index/search", "SearchPage", page(""), [](const RouteLocation& at, const QVariant&) {
        const QString type = at.text(QStringLiteral("type"));
        // An empty type is passed as an invalid QVariant and not as an empty string, leaving
        // fromValue() to choose the type for "nothing given"; the page receives the resulting
        // code, not the raw query text.
        return QVariantMap{
            {QStringLiteral("searchType"),
             LocalSearchType::fromValue(type.isEmpty() ? QVariant() : QVariant(type)).code()}};
    });

    // The pending routes show the placeholder page itself.
    for (const PendingRoute& pending : pendingRoutes()) {
        // Registered directly because Table::add() would produce a stub view instead of
        // PlaceholderPage. The entry is captured by value since the list from pendingRoutes() is a
        // temporary that ends with the loop.
        registry.add(RouteEntry{
            pending.path,
            [pending](const RouteLocation&, const QVariant&) {
                return RouteView{QStringLiteral("PlaceholderPage"),
                                 {{QStringLiteral("title"), pending.title},
                                  {QStringLiteral("legacyPath"), pending.legacyPath},
                                  {QStringLiteral("note"), pending.note}},
                                 {RoutePlacementKind::Page, QStringLiteral("compass"), {}, {}}};
            },
            {}});
    }
}

namespace {
// The settings routes register with 100 and look up the entries added here, so this contribution
// has to be applied before them. The desktop flag is read once, when the table is built.
const RouteContribution kAppRouteTable{0, [](RouteRegistry& registry, WindowContainer& c) {
                                           registerAppRouteTable(registry,
                                                                 c.read(desktopFeaturesProvider));
                                       }};
} // namespace

} // namespace tessaro
