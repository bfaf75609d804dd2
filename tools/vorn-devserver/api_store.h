#pragma once
#include <json/value.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorn::devserver {

// The publisher API's error codes. Every failure answer is the record
// {"errorCode": code, "errorMsg": message, "otherInfos": object} with the HTTP status below.
namespace api_error {
constexpr int kMissingClientKey = -1;     // 401 "missing client key"
constexpr int kInvalidClientKey = -2;     // 403 "invalid client key"
constexpr int kInvalidRequest = -100;     // 400 "invalid request", otherInfos.reason says what
constexpr int kNotLoggedIn = -101;        // 401 "not logged in"
constexpr int kUnknownApi = -102;         // 404 "unknown api"
constexpr int kUnknownGame = -103;        // 404 "unknown game"
constexpr int kInvalidGuestToken = -110;  // 403 "invalid guest token"
constexpr int kWrongPassword = -111;      // 403 "wrong email or password"
constexpr int kEmailTaken = -112;         // 409 "email already registered"
constexpr int kUnknownAuthType = -113;    // 400 "unknown authtype"
constexpr int kInvalidEmail = -114;       // 400 "invalid email"
constexpr int kInvalidPassword = -115;    // 400 "invalid password"
constexpr int kUnknownEmail = -116;       // 404 "unknown email"
constexpr int kAlreadyLinked = -117;      // 409 "auth already linked"
constexpr int kUnknownUser = -120;        // 404 "unknown user"
constexpr int kSelfFriend = -121;         // 400 "cannot befriend yourself"
constexpr int kUnregistered = -130;       // 403 "unregistered", otherInfos {"status": "unregistered"}
constexpr int kUnknownProduct = -140;     // 404 "unknown product"
constexpr int kUnknownSerial = -141;      // 404 "unknown serial"
constexpr int kSerialUsed = -142;         // 409 "serial already used"
}  // namespace api_error

struct ApiError {
    int code = 0;
    std::string message;
    Json::Value otherInfos{Json::objectValue};
};

// The HTTP status an error record goes out with: always 4xx, so a client can tell it from an answer.
int HttpStatusOf(int errorCode);
ApiError MakeApiError(int code, Json::Value otherInfos = Json::Value(Json::objectValue));
// -100 with otherInfos {"reason": reason}.
ApiError InvalidRequest(const std::string& reason);
Json::Value ErrorRecord(const ApiError& error);

// Compares two secrets (digests, keys) in time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

// A value or the error that stands in its place.
template <typename T>
struct ApiResult {
    std::optional<T> value;
    ApiError error;

    ApiResult(T v) : value(std::move(v)) {}
    ApiResult(ApiError e) : error(std::move(e)) {}
    bool ok() const { return value.has_value(); }
};
// Operations that answer nothing but may fail: empty on success.
using ApiFailure = std::optional<ApiError>;

struct Balance {
    int paid = 0;
    int bonus = 0;
    int free = 0;
};

// An account that exists from the start: a friend to find, request and match.
struct SeedPlayer {
    int uid = 0;
    std::string nick;
    std::optional<int64_t> facebookId;
    int rel = 0;  // the relation every new account starts with towards this player (Relation)
};

struct SeedProduct {
    std::string productId;
    std::string name;
    int cash = 0;
    int bonus = 0;
    std::vector<std::string> markets;           // empty: every market
    std::map<std::string, Json::Value> prices;  // locale (upper case) or "default" → {"price", "currency"}
};

struct SeedTerms {
    int version = 1;
    std::string termsOfService, termsOfServiceLink, privacyPolicy, privacyPolicyLink;
};

// What the API starts with: the built-in defaults, member by member replaced by a seed file.
struct ApiSeed {
    int gameId = 1;
    Balance balance;
    Json::Value gifts{Json::arrayValue};  // each new account's gift box
    std::vector<SeedPlayer> players;
    std::vector<SeedProduct> products;
    SeedTerms terms;
};

ApiSeed DefaultApiSeed();
// Members of the JSON object replace those of *seed; unknown members and wrong types are errors.
bool ParseApiSeed(const std::string& json, ApiSeed* seed, std::string* error);

// Friend relation from the asking account's side.
enum Relation : int {
    kRelNone = 0,
    kRelRequested = 1,  // asked, not answered
    kRelFriends = 2,    // both asked
    kRelReceived = 3,   // the other asked
};

struct LoginGrant {
    int uid = 0;
    std::string nick;
    std::string sessionId;  // goes out as the session cookie
    std::string serverToken;
    std::string guestToken;  // guest logins only
};

// One account as the store keeps it (and the database, --db, writes it). Secrets are digests only.
struct ApiAccount {
    struct Password {
        std::string salt;    // hex
        std::string digest;  // hex SHA-256 of salt bytes + password
    };
    struct Serial {
        std::string productId;
        bool used = false;  // credited to the balance
    };
    int uid = 0;
    std::string nick;
    std::string guestTokenDigest;  // empty: no guest login
    std::string email;             // lower case; empty: no e-mail login
    Password password;
    std::optional<int64_t> facebookId;
    bool unregistered = false;
    Balance balance;
    Json::Value gifts{Json::arrayValue};
    std::set<int> asked;                                  // accounts this one sent a friend request to
    std::map<std::string, std::string> pushTokenDigests;  // kind → digest
    std::map<std::string, Serial> serials;                // purchase serials handed out, by serial
};

class ApiDatabase;

// Accounts, sessions and their data, in memory and, with a database, written through to it as
// every call changes them (loaded from it at the start). Every operation takes the one lock, so
// route handlers on the server's worker threads may call it at will. Passwords are kept as salted
// SHA-256 digests; guest tokens, session ids and push tokens as SHA-256 digests, never in the clear.
class ApiStore {
public:
    // `database` may be null (memory only); it must outlive the store.
    explicit ApiStore(ApiSeed seed, ApiDatabase* database = nullptr);

    const ApiSeed& seed() const { return m_seed; }

    // Logins. Each creates a new session; an unregistered account answers -130 unless
    // cancelUnregister is set, which makes it a registered account again.
    ApiResult<LoginGrant> CreateGuest();
    ApiResult<LoginGrant> GuestLogin(int uid, const std::string& guestToken, bool cancelUnregister);
    ApiResult<LoginGrant> EmailLogin(const std::string& email, const std::string& password, bool cancelUnregister);
    // Creates the account on the first login with that Facebook id.
    ApiResult<LoginGrant> FacebookLogin(int64_t facebookId, bool cancelUnregister);
    // A new session for the account of a running one (the automatic e-mail login).
    ApiResult<LoginGrant> SessionLogin(const std::string& sessionId, bool cancelUnregister);
    ApiResult<LoginGrant> SignUp(const std::string& email, const std::string& password, const std::string& nick);

    // The account of a session, -101 for none.
    ApiResult<int> SessionUser(const std::string& sessionId) const;
    void EndSession(const std::string& sessionId);

    ApiFailure AddEmail(int uid, const std::string& email, const std::string& password);
    ApiFailure AddFacebook(int uid, int64_t facebookId);
    // authType is the text form; an e-mail account needs its password. Ends every session of it.
    ApiFailure Unregister(int uid, const std::string& authType, const std::optional<std::string>& password);
    ApiFailure ChangePassword(int uid, const std::string& oldPassword, const std::string& newPassword);
    ApiFailure ForgotPassword(const std::string& email) const;

    // [{"uid", "nick", "rel"}] of every account with a relation, by uid.
    Json::Value Friends(int uid) const;
    // Two accounts that become friends each find a gift from the other in their gift box.
    ApiResult<int> RequestFriend(int uid, int friendUid);
    ApiResult<int> CancelFriend(int uid, int friendUid);
    // Facebook id (text) → uid for the ids that belong to registered accounts.
    Json::Value MatchFacebook(const std::vector<int64_t>& facebookIds) const;

    Json::Value Gifts(int uid) const;
    Balance CashBalance(int uid) const;
    // [{"productid", "name", "cash", "bonus", "price", "currency"}] sold in the market.
    Json::Value Products(const std::string& market, const std::string& locale) const;
    ApiResult<std::string> RequestSerial(int uid, const std::string& market, const std::string& productId);
    // A store purchase that completed: the account's serial for that product, once. Its cash goes
    // to "paid", its bonus to "bonus"; the balance afterwards.
    ApiResult<Balance> CreditPurchase(int uid, const std::string& serial, const std::string& productId);

    // kind is "gcm" or "apns".
    void AddPushToken(int uid, const std::string& kind, const std::string& token);
    void DeletePushToken(int uid, const std::string& kind);

private:
    ApiAccount& NewAccount(const std::string& nick);
    // -130 for an unregistered account unless cancel, which registers it again.
    ApiFailure CheckRegistered(ApiAccount& account, bool cancelUnregister);
    LoginGrant Grant(const ApiAccount& account);
    ApiAccount* FindByEmail(const std::string& email);
    ApiAccount* Find(int uid);
    const ApiAccount* Find(int uid) const;
    int RelationOf(const ApiAccount& self, const ApiAccount& other) const;
    const SeedProduct* FindProduct(const std::string& productId, const std::string* market) const;
    // Write-through to the database, when there is one.
    void Save(const ApiAccount& account);
    void SaveSession(const std::string& digest, int uid);
    void DeleteSession(const std::string& digest);

    const ApiSeed m_seed;
    ApiDatabase* const m_database;
    mutable std::mutex m_mutex;
    std::map<int, ApiAccount> m_accounts;
    std::map<std::string, int> m_sessions;  // uid by digest of the session id
    int m_nextUid = 10001;
};

}  // namespace vorn::devserver
