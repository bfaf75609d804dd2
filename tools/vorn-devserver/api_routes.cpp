// The publisher API: POST, JSON in, JSON out, below the API prefix. Answers are 200 with the
// answer object; failures are 4xx with an error record. Log lines name the call, the account
// and the outcome, never a password, token, session id or client key.
#include <httplib.h>
#include <json/json.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "api_store.h"
#include "body.h"
#include "log.h"
#include "server_context.h"
#include "text.h"
#include "tools/common/tool_support.h"

namespace vorn::devserver {

namespace {

constexpr char kClientKeyHeader[] = "X-Vorn-Client-Key";
constexpr char kSessionCookie[] = "vorn_session";
constexpr char kJson[] = "application/json; charset=utf-8";

std::string Compact(const Json::Value& v) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, v);
}

// A non-negative id sent as a JSON integer or as decimal text (the guest id travels as text).
std::optional<int64_t> IdOf(const Json::Value& v) {
    if (v.isInt64()) return v.asInt64() >= 0 ? std::optional<int64_t>(v.asInt64()) : std::nullopt;
    if (!v.isString()) return std::nullopt;
    const std::string t = v.asString();
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(t.c_str(), &end, 10);
    if (t.empty() || *end || errno != 0 || n < 0) return std::nullopt;
    return n;
}

// The members of a request body, read with the first problem remembered; each reader answers a
// harmless default once something is wrong, so a handler checks `error` once after reading.
class Members {
public:
    explicit Members(const Json::Value& body) : m_body(body) {}

    bool Has(const char* key) const { return m_body.isMember(key) && !m_body[key].isNull(); }

    std::string Text(const char* key) {
        const Json::Value& v = m_body[key];
        if (v.isString()) return v.asString();
        Refuse(key, Has(key) ? "must be a text" : "is required");
        return std::string();
    }
    std::optional<std::string> OptionalText(const char* key) {
        if (!Has(key)) return std::nullopt;
        return Text(key);
    }
    // A non-empty text.
    std::string Token(const char* key) {
        std::string t = Text(key);
        if (!error && t.empty()) Refuse(key, "must not be empty");
        return t;
    }
    int Int(const char* key) {
        const Json::Value& v = m_body[key];
        if (v.isInt()) return v.asInt();
        Refuse(key, Has(key) ? "must be an integer" : "is required");
        return 0;
    }
    int64_t Id(const char* key, int64_t max = INT64_MAX) {
        const std::optional<int64_t> id = IdOf(m_body[key]);
        if (id && *id <= max) return *id;
        Refuse(key, Has(key) ? "must be a number" : "is required");
        return 0;
    }
    bool Flag(const char* key) {
        if (!Has(key)) return false;
        if (m_body[key].isBool()) return m_body[key].asBool();
        Refuse(key, "must be true or false");
        return false;
    }
    const Json::Value& Raw(const char* key) const { return m_body[key]; }

    void Refuse(const char* key, const char* why) {
        if (!error) error = InvalidRequest(std::string(key) + " " + why);
    }

    ApiFailure error;

private:
    const Json::Value& m_body;
};

struct ApiCall {
    const httplib::Request& req;
    Members body;
    std::string sessionId;  // from the cookie; may be empty or stale
    int uid = 0;            // the session's account, for endpoints that need one
};

struct ApiReply {
    std::optional<ApiError> error;
    Json::Value answer{Json::objectValue};
    std::optional<LoginGrant> login;  // a new session to hand out
    bool endSession = false;          // the client's cookie is to be cleared
    int uid = 0;                      // whom the log line names
};

ApiReply Answer(Json::Value answer = Json::Value(Json::objectValue)) {
    ApiReply r;
    r.answer = std::move(answer);
    return r;
}

ApiReply Failed(ApiError error) {
    ApiReply r;
    r.error = std::move(error);
    return r;
}

// An empty answer, or the failure of an operation that answers nothing.
ApiReply Outcome(const ApiFailure& failure) { return failure ? Failed(*failure) : Answer(); }

// uid, time, servertoken; "guesttoken" for guest logins.
ApiReply LoggedIn(ApiResult<LoginGrant> result) {
    if (!result.ok()) return Failed(result.error);
    const LoginGrant& g = *result.value;
    Json::Value a(Json::objectValue);
    a["uid"] = g.uid;
    a["time"] = static_cast<Json::Int64>(std::time(nullptr));
    a["servertoken"] = g.serverToken;
    a["nick"] = g.nick;
    if (!g.guestToken.empty()) a["guesttoken"] = g.guestToken;
    ApiReply r = Answer(a);
    r.login = g;
    r.uid = g.uid;
    return r;
}

Json::Value BalanceAnswer(const Balance& b) {
    Json::Value a(Json::objectValue);
    a["paid"] = b.paid;
    a["bonus"] = b.bonus;
    a["free"] = b.free;
    return a;
}

enum class Session { kNone, kRequired };
using ApiHandler = std::function<ApiReply(ApiCall&)>;

std::string SessionIdOf(const httplib::Request& req) {
    const std::string name = std::string(kSessionCookie) + "=";
    const auto range = req.headers.equal_range("Cookie");
    for (auto it = range.first; it != range.second; ++it) {
        const std::string& line = it->second;
        for (size_t begin = 0; begin < line.size();) {
            size_t end = line.find(';', begin);
            if (end == std::string::npos) end = line.size();
            size_t from = line.find_first_not_of(' ', begin);
            if (from < end && line.compare(from, name.size(), name) == 0)
                return line.substr(from + name.size(), end - from - name.size());
            begin = end + 1;
        }
    }
    return std::string();
}

class ApiRoutes : public std::enable_shared_from_this<ApiRoutes> {
public:
    ApiRoutes(ServerContext& ctx, ApiStore& store, ApiSettings settings)
        : m_ctx(ctx), m_store(store), m_settings(std::move(settings)) {}

    void Register(httplib::Server& server);

private:
    // The handlers the server keeps hold this table alive.
    FaultedHandler Endpoint(std::string name, Session session, ApiHandler handler) {
        return [self = shared_from_this(), name = std::move(name), session, handler = std::move(handler)](
                   const httplib::Request& req, httplib::Response& res, const FaultRule* rule) {
            Json::Value body;
            self->Send(name, res, rule, self->Checked(req, session, body, handler));
        };
    }

    // Client key, game id, body and session, then the handler.
    ApiReply Checked(const httplib::Request& req, Session session, Json::Value& body, const ApiHandler& handler) {
        const std::string key = req.get_header_value(kClientKeyHeader);
        if (key.empty()) return Failed(MakeApiError(api_error::kMissingClientKey));
        if (m_settings.clientKey && !SameSecret(key, *m_settings.clientKey))
            return Failed(MakeApiError(api_error::kInvalidClientKey));
        if (req.matches.size() > 1 && req.matches[1].matched) {
            const std::string id = req.matches[1].str();
            if (id.size() > 9 || std::atoi(id.c_str()) != m_store.seed().gameId)
                return Failed(MakeApiError(api_error::kUnknownGame));
        }
        std::string notJson;
        if (!tools::parseStrictJson(req.body, "", body, notJson) || !body.isObject())
            return Failed(InvalidRequest("the body must be a JSON object"));
        ApiCall call{req, Members(body), SessionIdOf(req)};
        if (session == Session::kRequired) {
            const ApiResult<int> user = m_store.SessionUser(call.sessionId);
            if (!user.ok()) return Failed(user.error);
            call.uid = *user.value;
        }
        ApiReply reply = handler(call);
        if (!reply.error && call.body.error) return Failed(*call.body.error);
        if (!reply.uid) reply.uid = call.uid;
        // A login replaces the session the client held.
        if (reply.login && !call.sessionId.empty()) m_store.EndSession(call.sessionId);
        return reply;
    }

    // The reply goes out through the body faults of the request's rule.
    void Send(const std::string& name, httplib::Response& res, const FaultRule* rule, const ApiReply& reply) {
        const std::string who = reply.uid ? " (uid " + std::to_string(reply.uid) + ")" : std::string();
        std::string text;
        if (reply.error) {
            res.status = HttpStatusOf(reply.error->code);
            text = Compact(ErrorRecord(*reply.error));
            std::string why = std::to_string(reply.error->code) + " " + reply.error->message;
            if (reply.error->otherInfos.isMember("reason")) why += ": " + reply.error->otherInfos["reason"].asString();
            LogLine("api " + name + who + ": " + why);
        } else {
            res.status = 200;
            text = Compact(reply.answer);
            LogLine("api " + name + who + ": ok");
        }
        const std::string cookie = std::string(kSessionCookie) + "=";
        const std::string attributes = "; Path=" + m_settings.prefix + "; HttpOnly";
        if (reply.login)
            res.set_header("Set-Cookie", cookie + reply.login->sessionId + attributes);
        else if (reply.endSession)
            res.set_header("Set-Cookie", cookie + attributes + "; Max-Age=0");
        SendBody(res, TextBody(std::move(text)), kJson, rule);
    }

    // "{api}" in seeded texts: this server's API address.
    std::string ApiAddress() const {
        std::string base = m_ctx.baseUrl;
        if (!base.empty() && base.back() == '/') base.pop_back();
        return base + m_settings.prefix;
    }

    // path: "/c/%d/NAME" (the game id is checked) or "/NAME".
    void Post(httplib::Server& server, const std::string& path, Session session, ApiHandler handler) {
        static const std::string kGame = "/c/%d/";
        const bool withGame = path.rfind(kGame, 0) == 0;
        const std::string name = withGame ? path.substr(kGame.size()) : path.substr(1);
        const std::string pattern = Escaped(m_settings.prefix) + (withGame ? "/c/(\\d+)/" + name : path);
        server.Post(pattern, Faulted(m_ctx, Endpoint(name, session, std::move(handler))));
    }

    static std::string Escaped(const std::string& prefix) { return ReplaceAll(prefix, ".", "\\."); }

    // Endpoints.
    ApiReply GuestLogin(ApiCall& c);
    ApiReply Login(ApiCall& c);
    ApiReply AddAuth(ApiCall& c);
    ApiReply MatchByAuth(ApiCall& c);
    ApiReply Terms(ApiCall& c);

    ServerContext& m_ctx;
    ApiStore& m_store;
    const ApiSettings m_settings;
};

ApiReply ApiRoutes::GuestLogin(ApiCall& c) {
    const bool cancel = c.body.Flag("cancelunregister");
    if (c.body.Has("uid") || c.body.Has("guesttoken")) {
        const int64_t uid = c.body.Id("uid", INT_MAX);
        const std::string token = c.body.Token("guesttoken");
        if (c.body.error) return Failed(*c.body.error);
        return LoggedIn(m_store.GuestLogin(static_cast<int>(uid), token, cancel));
    }
    if (c.body.Has("authtype") && c.body.Text("authtype") != "guest") {
        if (c.body.error) return Failed(*c.body.error);
        return Failed(MakeApiError(api_error::kUnknownAuthType));
    }
    return LoggedIn(m_store.CreateGuest());
}

ApiReply ApiRoutes::Login(ApiCall& c) {
    const std::string authType = c.body.Text("authtype");
    const bool cancel = c.body.Flag("cancelunregister");
    if (c.body.error) return Failed(*c.body.error);
    if (authType == "vorn") {
        // Without an e-mail address this is the automatic login: the session cookie names the account.
        if (!c.body.Has("email")) return LoggedIn(m_store.SessionLogin(c.sessionId, cancel));
        const std::string email = c.body.Text("email");
        const std::string password = c.body.Text("passwd");
        if (c.body.error) return Failed(*c.body.error);
        return LoggedIn(m_store.EmailLogin(email, password, cancel));
    }
    if (authType == "facebook") {
        const int64_t facebookId = c.body.Id("fbid");
        c.body.Token("access");  // not checked with Facebook: any token is taken
        if (c.body.error) return Failed(*c.body.error);
        return LoggedIn(m_store.FacebookLogin(facebookId, cancel));
    }
    Json::Value infos(Json::objectValue);
    infos["authtype"] = authType;
    return Failed(MakeApiError(api_error::kUnknownAuthType, infos));
}

ApiReply ApiRoutes::AddAuth(ApiCall& c) {
    const std::string authType = c.body.Text("authtype");
    if (c.body.error) return Failed(*c.body.error);
    if (authType == "vorn") {
        const std::string email = c.body.Text("email");
        const std::string password = c.body.Text("passwd");
        if (c.body.error) return Failed(*c.body.error);
        return Outcome(m_store.AddEmail(c.uid, email, password));
    }
    if (authType == "facebook") {
        const int64_t facebookId = c.body.Id("fbid");
        c.body.Token("access");
        if (c.body.error) return Failed(*c.body.error);
        return Outcome(m_store.AddFacebook(c.uid, facebookId));
    }
    return Failed(MakeApiError(api_error::kUnknownAuthType));
}

ApiReply ApiRoutes::MatchByAuth(ApiCall& c) {
    const std::string authType = c.body.Text("authtype");
    const Json::Value& friends = c.body.Raw("friends");
    if (!friends.isArray()) c.body.Refuse("friends", "must be a list");
    if (c.body.error) return Failed(*c.body.error);
    Json::Value answer(Json::objectValue);
    if (authType == "facebook") {
        std::vector<int64_t> ids;
        for (const auto& f : friends)
            if (const auto id = IdOf(f)) ids.push_back(*id);
        answer["matched"] = m_store.MatchFacebook(ids);
    } else if (authType == "kakaotalk" || authType == "guest" || authType == "vorn") {
        answer["matched"] = Json::Value(Json::objectValue);  // no platform ids are known for these
    } else {
        return Failed(MakeApiError(api_error::kUnknownAuthType));
    }
    return Answer(answer);
}

ApiReply ApiRoutes::Terms(ApiCall& c) {
    const int version = c.body.Int("version");
    if (c.body.error) return Failed(*c.body.error);
    const SeedTerms& t = m_store.seed().terms;
    const std::string api = ApiAddress();
    Json::Value a(Json::objectValue);
    a["version"] = t.version;
    a["need_agreement"] = version < t.version;
    a["terms_of_service"] = ReplaceAll(t.termsOfService, "{api}", api);
    a["terms_of_service_link"] = ReplaceAll(t.termsOfServiceLink, "{api}", api);
    a["privacy_policy"] = ReplaceAll(t.privacyPolicy, "{api}", api);
    a["privacy_policy_link"] = ReplaceAll(t.privacyPolicyLink, "{api}", api);
    return Answer(a);
}

void ApiRoutes::Register(httplib::Server& server) {
    using S = Session;
    Post(server, "/c/%d/guestlogin", S::kNone, [this](ApiCall& c) { return GuestLogin(c); });
    Post(server, "/c/%d/login", S::kNone, [this](ApiCall& c) { return Login(c); });
    Post(server, "/c/%d/signup2", S::kNone, [this](ApiCall& c) {
        const std::string email = c.body.Text("email");
        const std::string password = c.body.Text("passwd");
        const std::string nick = c.body.OptionalText("nick").value_or("");
        if (c.body.error) return Failed(*c.body.error);
        return LoggedIn(m_store.SignUp(email, password, nick));
    });
    Post(server, "/c/%d/addauth", S::kRequired, [this](ApiCall& c) { return AddAuth(c); });
    Post(server, "/logout", S::kRequired, [this](ApiCall& c) {
        m_store.EndSession(c.sessionId);
        ApiReply r = Answer();
        r.endSession = true;
        return r;
    });
    Post(server, "/c/%d/unregister", S::kRequired, [this](ApiCall& c) {
        const std::string authType = c.body.Text("authtype");
        const std::optional<std::string> password = c.body.OptionalText("passwd");
        if (c.body.error) return Failed(*c.body.error);
        ApiReply r = Outcome(m_store.Unregister(c.uid, authType, password));
        r.endSession = !r.error;
        return r;
    });
    Post(server, "/c/%d/info/edit/password", S::kRequired, [this](ApiCall& c) {
        const std::string oldPassword = c.body.Text("passwd");
        const std::string newPassword = c.body.Text("newpasswd");
        if (c.body.error) return Failed(*c.body.error);
        return Outcome(m_store.ChangePassword(c.uid, oldPassword, newPassword));
    });
    Post(server, "/c/%d/forgotpw/request", S::kNone, [this](ApiCall& c) {
        const std::string email = c.body.Text("email");
        if (c.body.error) return Failed(*c.body.error);
        return Outcome(m_store.ForgotPassword(email));  // a real server would send the reset mail here
    });
    Post(server, "/c/%d/friend/get", S::kRequired, [this](ApiCall& c) {
        Json::Value a(Json::objectValue);
        a["friends"] = m_store.Friends(c.uid);
        return Answer(a);
    });
    for (const bool request : {true, false}) {
        Post(server, request ? "/c/%d/friend/request" : "/c/%d/friend/cancel", S::kRequired,
             [this, request](ApiCall& c) {
                 const int64_t friendUid = c.body.Id("fuid", INT_MAX);
                 if (c.body.error) return Failed(*c.body.error);
                 const int fuid = static_cast<int>(friendUid);
                 const ApiResult<int> rel =
                     request ? m_store.RequestFriend(c.uid, fuid) : m_store.CancelFriend(c.uid, fuid);
                 if (!rel.ok()) return Failed(rel.error);
                 Json::Value a(Json::objectValue);
                 a["fuid"] = fuid;
                 a["rel"] = *rel.value;
                 return Answer(a);
             });
    }
    Post(server, "/c/%d/friend/matchbyauth", S::kRequired, [this](ApiCall& c) { return MatchByAuth(c); });
    Post(server, "/c/%d/giftbox/get", S::kRequired, [this](ApiCall& c) {
        Json::Value a(Json::objectValue);
        a["gifts"] = m_store.Gifts(c.uid);
        return Answer(a);
    });
    Post(server, "/c/%d/cash/balance", S::kRequired,
         [this](ApiCall& c) { return Answer(BalanceAnswer(m_store.CashBalance(c.uid))); });
    Post(server, "/c/%d/payment/getproducts", S::kNone, [this](ApiCall& c) {
        const std::string market = c.body.Text("market");
        const std::string locale = c.body.Text("locale");
        if (c.body.error) return Failed(*c.body.error);
        Json::Value a(Json::objectValue);
        a["market"] = market;
        a["locale"] = locale;
        a["products"] = m_store.Products(market, locale);
        return Answer(a);
    });
    Post(server, "/c/%d/payment/reqsn", S::kRequired, [this](ApiCall& c) {
        const std::string market = c.body.Text("market");
        const std::string productId = c.body.Text("productid");
        c.body.OptionalText("deviceid");
        if (c.body.error) return Failed(*c.body.error);
        const ApiResult<std::string> serial = m_store.RequestSerial(c.uid, market, productId);
        if (!serial.ok()) return Failed(serial.error);
        Json::Value a(Json::objectValue);
        a["productid"] = productId;
        a["sn"] = *serial.value;
        return Answer(a);
    });
    // What the store layer sends once a store purchase completed: the serial is credited once.
    Post(server, "/c/%d/payment/verify", S::kRequired, [this](ApiCall& c) {
        const std::string serial = c.body.Text("sn");
        const std::string productId = c.body.Text("productid");
        c.body.OptionalText("orderid");
        c.body.OptionalText("market");
        if (c.body.error) return Failed(*c.body.error);
        const ApiResult<Balance> balance = m_store.CreditPurchase(c.uid, serial, productId);
        if (!balance.ok()) return Failed(balance.error);
        Json::Value a = BalanceAnswer(*balance.value);
        a["productid"] = productId;
        a["sn"] = serial;
        return Answer(a);
    });
    Post(server, "/c/%d/terms", S::kNone, [this](ApiCall& c) { return Terms(c); });
    Post(server, "/c/%d/addtoken", S::kRequired, [this](ApiCall& c) {
        const char* kind = c.body.Has("gcm") ? "gcm" : c.body.Has("apns") ? "apns" : nullptr;
        if (!kind) return Failed(InvalidRequest("gcm or apns is required"));
        const std::string token = c.body.Token(kind);
        if (c.body.error) return Failed(*c.body.error);
        m_store.AddPushToken(c.uid, kind, token);
        return Answer();
    });
    Post(server, "/c/%d/deltoken", S::kRequired, [this](ApiCall& c) {
        const std::string kind = c.body.Text("type");
        if (!c.body.error && kind != "gcm" && kind != "apns") c.body.Refuse("type", "must be gcm or apns");
        if (c.body.error) return Failed(*c.body.error);
        m_store.DeletePushToken(c.uid, kind);
        return Answer();
    });

    // Terms pages the seeded links point at.
    for (const bool service : {true, false}) {
        server.Get(Escaped(m_settings.prefix) + (service ? "/terms/service" : "/terms/privacy"),
                   Faulted(m_ctx, [self = shared_from_this(), service](const httplib::Request&, httplib::Response& res,
                                                                       const FaultRule* rule) {
                       const SeedTerms& t = self->m_store.seed().terms;
                       SendBody(res, TextBody((service ? t.termsOfService : t.privacyPolicy) + "\n"),
                                "text/plain; charset=utf-8", rule);
                   }));
    }

    // Last: an event of the install-referrer report ("/c/%d/" + event), then anything unknown.
    server.Post(Escaped(m_settings.prefix) + R"(/c/(\d+)/([A-Za-z0-9_.-]+))",
                Faulted(m_ctx, Endpoint("event", Session::kNone, [](ApiCall& c) {
                            const std::string referrer = c.body.Text("referrer");
                            const std::string package = c.body.OptionalText("packagename").value_or("");
                            c.body.OptionalText("deviceid");
                            if (c.body.error) return Failed(*c.body.error);
                            LogLine("api event " + c.req.matches[2].str() + ": referrer \"" + referrer +
                                    "\", package \"" + package + "\"");
                            return Answer();
                        })));
    server.Post(Escaped(m_settings.prefix) + "(/.*)?",
                Faulted(m_ctx, [self = shared_from_this()](const httplib::Request& req, httplib::Response& res,
                                                           const FaultRule* rule) {
                    self->Send("unknown " + req.path, res, rule, Failed(MakeApiError(api_error::kUnknownApi)));
                }));
}

}  // namespace

void RegisterApiRoutes(httplib::Server& server, ServerContext& ctx, ApiStore& store, const ApiSettings& settings) {
    std::make_shared<ApiRoutes>(ctx, store, settings)->Register(server);
}

}  // namespace vorn::devserver
