/*
 * Keeps a development server's accounts, sessions, friendships, gifts and purchases in memory, and
 * writes changes through to a database when one is given. Seed JSON is checked into an ApiSeed,
 * from which the constructor makes the standing players and NewAccount the starting state of new
 * users. The login methods find or create an account, pass CheckRegistered and end in Grant, whose
 * session id SessionUser later turns back into the uid that other calls take. Methods that work on
 * accounts or sessions lock m_mutex themselves, while helpers such as Find, Save, NewAccount and
 * Grant need it already held. std::mutex is not recursive, so one locking method must not call
 * another.
 */
#include "api_store.h"

#include <json/json.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

#include "api_database.h"
#include "log.h"
#include "tools/common/tool_support.h"

namespace vorn::devserver {

// ---- error records ----

namespace {

// Ties an error code to its HTTP status and its client text, so that the two cannot drift apart
// between callers.
struct ErrorKind {
    int code;
    int status;
    const char* message;
};

// A code left out of this table still works, but falls back to status 400 and the text "error".
// The search stops at the first match, so a code should appear once.
constexpr ErrorKind kErrorKinds[] = {
    {api_error::kMissingClientKey, 401, "missing client key"},
    {api_error::kInvalidClientKey, 403, "invalid client key"},
    {api_error::kInvalidRequest, 400, "invalid request"},
    {api_error::kNotLoggedIn, 401, "not logged in"},
    {api_error::kUnknownApi, 404, "unknown api"},
    {api_error::kUnknownGame, 404, "unknown game"},
    {api_error::kInvalidGuestToken, 403, "invalid guest token"},
    {api_error::kWrongPassword, 403, "wrong email or password"},
    {api_error::kEmailTaken, 409, "email already registered"},
    {api_error::kUnknownAuthType, 400, "unknown authtype"},
    {api_error::kInvalidEmail, 400, "invalid email"},
    {api_error::kInvalidPassword, 400, "invalid password"},
    {api_error::kUnknownEmail, 404, "unknown email"},
    {api_error::kAlreadyLinked, 409, "auth already linked"},
    {api_error::kUnknownUser, 404, "unknown user"},
    {api_error::kSelfFriend, 400, "cannot befriend yourself"},
    {api_error::kUnregistered, 403, "unregistered"},
    {api_error::kUnknownProduct, 404, "unknown product"},
    {api_error::kUnknownSerial, 404, "unknown serial"},
    {api_error::kSerialUsed, 409, "serial already used"},
};

// The pointer refers to the static table, so callers may keep it; null means the code has no
// entry.
const ErrorKind* KindOf(int code) {
    for (const auto& k : kErrorKinds)
        if (k.code == code) return &k;
    return nullptr;
}

}  // namespace

int HttpStatusOf(int errorCode) {
    const ErrorKind* k = KindOf(errorCode);
    return k ? k->status : 400;
}

// otherInfos is taken by value and moved into the error, so the caller's copy is not tied to the
// result.
ApiError MakeApiError(int code, Json::Value otherInfos) {
    const ErrorKind* k = KindOf(code);
    return ApiError{code, k ? k->message : "error", std::move(otherInfos)};
}

// The reason travels in otherInfos, and the message stays the fixed table text, so clients can
// match on the code while people read the detail.
ApiError InvalidRequest(const std::string& reason) {
    Json::Value infos(Json::objectValue);
    infos["reason"] = reason;
    return MakeApiError(api_error::kInvalidRequest, infos);
}

Json::Value ErrorRecord(const ApiError& error) {
    Json::Value record(Json::objectValue);
    record["errorCode"] = error.code;
    record["errorMsg"] = error.message;
    // Clients get an object here in every case: an error made without details, or with something
    // that is not an object, is sent as {}.
    record["otherInfos"] = error.otherInfos.isObject() ? error.otherInfos : Json::Value(Json::objectValue);
    return record;
}

// ---- secrets ----

bool SameSecret(const std::string& a, const std::string& b) {
    // The sizes must be compared first, because CRYPTO_memcmp reads a.size() bytes from both
    // sides. Its running time does not depend on where the contents differ, unlike ==. An empty
    // stored digest never equals a computed one, as their lengths differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {

// Writes two lowercase digits per byte, high half first: the byte 0x3f becomes "3f". Stored
// digests are compared as text, so changing the case or order would make saved passwords, tokens
// and sessions stop matching.
std::string Hex(const unsigned char* bytes, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

// The argument counts bytes, not characters: RandomHex(16) returns 32 hex digits. Throws when
// OpenSSL cannot deliver random bytes, so a caller never goes on with a predictable value.
std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) throw std::runtime_error("no random bytes");
    return Hex(buf.data(), buf.size());
}

// Hashes prefix and text as one run of bytes, without a separator, and returns 64 hex digits.
// Password callers pass the salt as prefix in its hex text form, exactly as it is stored; hashing
// the decoded salt bytes instead would match no saved password.
std::string Sha256Hex(const std::string& prefix, const std::string& text) {
    // The smart pointer frees the context on the throwing path too.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), prefix.data(), prefix.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), text.data(), text.size()) != 1 || EVP_DigestFinal_ex(ctx.get(), digest, &n) != 1)
        throw std::runtime_error("SHA-256 failed");
    return Hex(digest, n);
}

// Tokens and session ids are long random texts: a plain digest is enough to keep them out of memory.
std::string TokenDigest(const std::string& token) { return Sha256Hex(std::string(), token); }

std::string Lower(std::string text) {
    // tolower is undefined for negative values other than EOF, so bytes from 0x80 up must go
    // through unsigned char first. Upper does the same.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Something, "@", something with a dot; no spaces or control bytes.
bool PlausibleEmail(const std::string& email) {
    const auto at = email.find('@');
    // Exactly one "@" is allowed, and not in first place.
    if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos) return false;
    const auto dot = email.find('.', at);
    if (dot == std::string::npos || dot == at + 1 || dot + 1 == email.size()) return false;
    // Taking the byte as unsigned char lets UTF-8 bytes pass; as a signed char they would be
    // negative and count as control bytes.
    return std::none_of(email.begin(), email.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

}  // namespace

// ---- seed data ----

namespace {

// Goes through the same checks as a seed given from outside, so an edit that breaks a rule makes
// DefaultApiSeed throw. The gifts and the balance are copied into each new account, while players
// become accounts of their own. Sora has neither fbid nor rel, so she starts without a Facebook
// link or a relation to new users.
const char kDefaultSeed[] = R"({
  "gameid": 1,
  "balance": {"paid": 0, "bonus": 0, "free": 100},
  "gifts": [
    {"giftid": 1, "item": "gem", "count": 10, "from": "Vorn Games", "message": "Welcome!"},
    {"giftid": 2, "item": "stamina", "count": 5, "from": "Mina", "message": "Have fun"}
  ],
  "players": [
    {"uid": 9001, "nick": "Mina", "fbid": 100001, "rel": 2},
    {"uid": 9002, "nick": "Joon", "fbid": 100002, "rel": 3},
    {"uid": 9003, "nick": "Sora"}
  ],
  "products": [
    {"productid": "vorn.cash.100", "name": "100 Gems", "cash": 100, "bonus": 0,
     "prices": {"default": {"price": 0.99, "currency": "USD"}, "KR": {"price": 1200, "currency": "KRW"},
                "JP": {"price": 120, "currency": "JPY"}}},
    {"productid": "vorn.cash.550", "name": "550 Gems", "cash": 500, "bonus": 50,
     "prices": {"default": {"price": 4.99, "currency": "USD"}, "KR": {"price": 5900, "currency": "KRW"},
                "JP": {"price": 600, "currency": "JPY"}}}
  ],
  "terms": {
    "version": 1,
    "terms_of_service": "These are the terms of service of the development server.",
    "terms_of_service_link": "{api}/terms/service",
    "privacy_policy": "The development server keeps everything in memory and forgets it when it stops.",
    "privacy_policy_link": "{api}/terms/privacy"
  }
})";

// Checks one part of the seed per method. Each method returns false after storing a message that
// starts with the path of the bad value, and writes its result only once the whole part has
// passed, so a failure leaves the target as it was.
class SeedReader {
public:
    explicit SeedReader(std::string* error) : m_error(error) {}

    // Returns false so that a check can report and leave in one statement. The error pointer may
    // be null, in which case the text is dropped.
    bool Fail(const std::string& what) {
        if (m_error) *m_error = what;
        return false;
    }
    bool Int(const Json::Value& v, const std::string& where, int* out) {
        // isInt also refuses numbers outside the range of int, so asInt cannot throw afterwards.
        if (!v.isInt()) return Fail(where + ": must be an integer");
        *out = v.asInt();
        return true;
    }
    bool Text(const Json::Value& v, const std::string& where, std::string* out) {
        if (!v.isString()) return Fail(where + ": must be a text");
        *out = v.asString();
        return true;
    }
    // Members outside the known list are errors, which turns a misspelled optional key into a
    // message instead of a silently ignored setting. A new seed member must therefore be added to
    // the list of its caller as well.
    bool Object(const Json::Value& v, const std::string& where, std::initializer_list<const char*> known) {
        if (!v.isObject()) return Fail(where + ": must be an object");
        for (const auto& key : v.getMemberNames())
            if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; }))
                return Fail(where + ": unknown member " + key);
        return true;
    }

    // The type is written with its namespaces because inside this class the plain name Balance
    // means this method.
    bool Balance(const Json::Value& v, vorn::devserver::Balance* out) {
        if (!Object(v, "balance", {"paid", "bonus", "free"})) return false;
        // Starts from a fresh Balance, not from *out: a seed with only "free" puts paid and bonus
        // back to the defaults of the struct, whatever the earlier seed held. Terms works the
        // other way and keeps what is not named.
        vorn::devserver::Balance b;
        if (v.isMember("paid") && !Int(v["paid"], "balance.paid", &b.paid)) return false;
        if (v.isMember("bonus") && !Int(v["bonus"], "balance.bonus", &b.bonus)) return false;
        if (v.isMember("free") && !Int(v["free"], "balance.free", &b.free)) return false;
        *out = b;
        return true;
    }

    bool Players(const Json::Value& v, std::vector<SeedPlayer>* out) {
        if (!v.isArray()) return Fail("players: must be a list");
        // The list is built aside and replaces the old one as a whole, so players of an earlier
        // seed are not merged in.
        std::vector<SeedPlayer> players;
        for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
            const std::string where = "players[" + std::to_string(i) + "]";
            const Json::Value& p = v[i];
            if (!Object(p, where, {"uid", "nick", "fbid", "rel"})) return false;
            SeedPlayer player;
            // Reading a missing member of a const Json::Value gives null, which Int refuses; this
            // is what makes uid required while the members tested with isMember are optional.
            if (!Int(p["uid"], where + ".uid", &player.uid)) return false;
            if (player.uid <= 0) return Fail(where + ".uid: must be positive");
            if (p.isMember("nick") && !Text(p["nick"], where + ".nick", &player.nick)) return false;
            if (p.isMember("fbid")) {
                if (!p["fbid"].isInt64()) return Fail(where + ".fbid: must be an integer");
                player.facebookId = p["fbid"].asInt64();
            }
            if (p.isMember("rel") && !Int(p["rel"], where + ".rel", &player.rel)) return false;
            if (player.rel < kRelNone || player.rel > kRelReceived) return Fail(where + ".rel: must be 0 to 3");
            // Compares with the players accepted so far, so the message names the later of two
            // duplicates, for example "players[2].uid: used twice".
            for (const auto& other : players) {
                if (other.uid == player.uid) return Fail(where + ".uid: used twice");
                // The first test matters: two players without a Facebook id hold equal empty
                // optionals and would otherwise count as duplicates.
                if (player.facebookId && other.facebookId == player.facebookId)
                    return Fail(where + ".fbid: used twice");
            }
            players.push_back(std::move(player));
        }
        *out = std::move(players);
        return true;
    }

    bool Products(const Json::Value& v, std::vector<SeedProduct>* out) {
        if (!v.isArray()) return Fail("products: must be a list");
        std::vector<SeedProduct> products;
        for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
            const std::string where = "products[" + std::to_string(i) + "]";
            const Json::Value& p = v[i];
            if (!Object(p, where, {"productid", "name", "cash", "bonus", "markets", "prices"})) return false;
            SeedProduct product;
            if (!Text(p["productid"], where + ".productid", &product.productId)) return false;
            if (product.productId.empty()) return Fail(where + ".productid: must not be empty");
            if (p.isMember("name") && !Text(p["name"], where + ".name", &product.name)) return false;
            if (p.isMember("cash") && !Int(p["cash"], where + ".cash", &product.cash)) return false;
            if (p.isMember("bonus") && !Int(p["bonus"], where + ".bonus", &product.bonus)) return false;
            // A product without markets, or with an empty list, is offered in every market;
            // Products and FindProduct both read it that way.
            if (p.isMember("markets")) {
                if (!p["markets"].isArray()) return Fail(where + ".markets: must be a list of texts");
                for (const auto& m : p["markets"]) {
                    if (!m.isString()) return Fail(where + ".markets: must be a list of texts");
                    product.markets.push_back(m.asString());
                }
            }
            // Prices are required: a missing member reads as null and stops here.
            if (!p["prices"].isObject()) return Fail(where + ".prices: must be an object");
            for (const auto& locale : p["prices"].getMemberNames()) {
                const Json::Value& price = p["prices"][locale];
                const std::string at = where + ".prices." + locale;
                if (!Object(price, at, {"price", "currency"})) return false;
                if (!price["price"].isNumeric()) return Fail(at + ".price: must be a number");
                if (!price["currency"].isString()) return Fail(at + ".currency: must be a text");
                // Country keys are stored in upper case, because Products looks them up that way:
                // "kr" is kept as "KR". The key "default" must stay lower case, since the check
                // below and the fallback in Products search for exactly that text.
                product.prices[locale == "default" ? locale : Upper(locale)] = price;
            }
            // Products dereferences the "default" price without a check when a country has none of
            // its own, so each accepted product must have it.
            if (!product.prices.count("default")) return Fail(where + ".prices: needs a \"default\" price");
            for (const auto& other : products)
                if (other.productId == product.productId) return Fail(where + ".productid: used twice");
            products.push_back(std::move(product));
        }
        *out = std::move(products);
        return true;
    }

    bool Terms(const Json::Value& v, SeedTerms* out) {
        if (!Object(v, "terms",
                    {"version", "terms_of_service", "terms_of_service_link", "privacy_policy", "privacy_policy_link"}))
            return false;
        // Starts from the current terms, so a seed can raise the version alone and keep the texts.
        SeedTerms t = *out;
        if (v.isMember("version") && !Int(v["version"], "terms.version", &t.version)) return false;
        const std::pair<const char*, std::string*> texts[] = {{"terms_of_service", &t.termsOfService},
                                                              {"terms_of_service_link", &t.termsOfServiceLink},
                                                              {"privacy_policy", &t.privacyPolicy},
                                                              {"privacy_policy_link", &t.privacyPolicyLink}};
        for (const auto& [key, field] : texts)
            if (v.isMember(key) && !Text(v[key], std::string("terms.") + key, field)) return false;
        *out = std::move(t);
        return true;
    }

private:
    std::string* m_error;
};

}  // namespace

// Lays the JSON over the seed passed in: members that are absent keep their current value, and the
// lists gifts, players and products are replaced as a whole. On failure *seed is unchanged and the
// reason goes to error.
bool ParseApiSeed(const std::string& json, ApiSeed* seed, std::string* error) {
    SeedReader r(error);
    Json::Value root;
    std::string jsonError;
    if (!tools::parseStrictJson(json, "", root, jsonError)) return r.Fail(jsonError);
    if (!r.Object(root, "seed data", {"gameid", "balance", "gifts", "players", "products", "terms"})) return false;
    // All parts are written to a copy that is moved back at the end, so an error in "terms" does
    // not leave new players behind in the caller's seed.
    ApiSeed s = *seed;
    if (root.isMember("gameid") && !r.Int(root["gameid"], "gameid", &s.gameId)) return false;
    if (root.isMember("balance") && !r.Balance(root["balance"], &s.balance)) return false;
    if (root.isMember("gifts")) {
        if (!root["gifts"].isArray()) return r.Fail("gifts: must be a list");
        // Gifts are only checked to be objects and are passed on as they are, so their inner
        // members can vary.
        for (const auto& g : root["gifts"])
            if (!g.isObject()) return r.Fail("gifts: every gift must be an object");
        s.gifts = root["gifts"];
    }
    if (root.isMember("players") && !r.Players(root["players"], &s.players)) return false;
    if (root.isMember("products") && !r.Products(root["products"], &s.products)) return false;
    if (root.isMember("terms") && !r.Terms(root["terms"], &s.terms)) return false;
    *seed = std::move(s);
    return true;
}

// A failure here means the built-in text itself is wrong, which no caller can handle, hence a
// logic_error and not a return value.
ApiSeed DefaultApiSeed() {
    ApiSeed seed;
    std::string error;
    if (!ParseApiSeed(kDefaultSeed, &seed, &error)) throw std::logic_error("built-in seed data: " + error);
    return seed;
}

// ---- the store ----

ApiStore::ApiStore(ApiSeed seed, ApiDatabase* database) : m_seed(std::move(seed)), m_database(database) {
    // The database is optional, and null means memory only. The pointer is kept and used on every
    // later save, so it must stay valid for as long as the store is in use.
    if (m_database) {
        for (auto& a : m_database->LoadAccounts()) {
            // New uids start above every loaded and seeded one. With the built-in players 9001 to
            // 9003, m_nextUid is at least 9004 afterwards.
            m_nextUid = std::max(m_nextUid, a.uid + 1);
            m_accounts[a.uid] = std::move(a);
        }
        m_sessions = m_database->LoadSessions();
    }
    // Seeded players a database does not hold yet (a new file, or a seed that grew).
    for (const auto& p : m_seed.players) {
        m_nextUid = std::max(m_nextUid, p.uid + 1);
        // An account from the database wins over the seed: changing the nick of a seeded player
        // does not alter an account already stored under that uid.
        if (m_accounts.count(p.uid)) continue;
        ApiAccount& a = m_accounts[p.uid];
        a.uid = p.uid;
        a.nick = p.nick;
        a.facebookId = p.facebookId;
        a.balance = m_seed.balance;
        Save(a);
    }
}

// A failed write is logged and otherwise ignored: memory already holds the change and the request
// goes on. Callers finish changing the account before they call this, so that one write carries
// the complete state.
void ApiStore::Save(const ApiAccount& account) {
    if (m_database && !m_database->SaveAccount(account))
        LogLine("db: account " + std::to_string(account.uid) + " not written: " + m_database->LastError());
}

// Takes the digest, not the session id, so callers must pass it through TokenDigest first.
void ApiStore::SaveSession(const std::string& digest, int uid) {
    m_sessions[digest] = uid;
    if (m_database && !m_database->SaveSession(digest, uid))
        LogLine("db: session of " + std::to_string(uid) + " not written: " + m_database->LastError());
}

void ApiStore::DeleteSession(const std::string& digest) {
    m_sessions.erase(digest);
    if (m_database && !m_database->DeleteSession(digest))
        LogLine("db: session not deleted: " + m_database->LastError());
}

// Fills in the seeded start state and hands out the next uid, but does not save the new account:
// the caller first adds the login data and then calls Save. The seeded players it touches are
// saved here, since no caller knows of them.
ApiAccount& ApiStore::NewAccount(const std::string& nick) {
    const int uid = m_nextUid++;
    ApiAccount& a = m_accounts[uid];
    a.uid = uid;
    a.nick = nick;
    a.balance = m_seed.balance;
    a.gifts = m_seed.gifts;
    for (const auto& p : m_seed.players) {
        // A relation is stored as two one-way requests, one in each account's asked set. Friends
        // therefore takes both inserts, requested only the one in the new account, and received
        // only the one in the seeded player.
        if (p.rel == kRelRequested || p.rel == kRelFriends) a.asked.insert(p.uid);
        if (p.rel == kRelReceived || p.rel == kRelFriends) {
            ApiAccount& player = m_accounts[p.uid];
            player.asked.insert(uid);
            Save(player);
        }
    }
    return a;
}

// An empty result means the login may go on. An unregistered account is refused unless the client
// asks to cancel, which clears the flag and saves. Logins call this after checking the credentials
// and before Grant, so a refused login creates no session.
ApiFailure ApiStore::CheckRegistered(ApiAccount& account, bool cancelUnregister) {
    if (!account.unregistered) return std::nullopt;
    if (!cancelUnregister) {
        Json::Value infos(Json::objectValue);
        infos["status"] = "unregistered";
        return MakeApiError(api_error::kUnregistered, infos);
    }
    account.unregistered = false;
    Save(account);
    return std::nullopt;
}

// Opens a new session on each call and leaves other sessions of the account alone. The plain
// session id exists only in the answer, as the store keeps its digest. The server token is random
// too, and nothing is recorded about it here.
LoginGrant ApiStore::Grant(const ApiAccount& account) {
    LoginGrant g;
    g.uid = account.uid;
    g.nick = account.nick;
    g.sessionId = RandomHex(32);
    g.serverToken = RandomHex(16);
    SaveSession(TokenDigest(g.sessionId), account.uid);
    return g;
}

// Stored addresses are in lower case, so lowering the argument makes the search ignore case.
// Unregistered accounts are found too, which keeps their address taken for SignUp and AddEmail.
ApiAccount* ApiStore::FindByEmail(const std::string& email) {
    const std::string key = Lower(email);
    for (auto& [uid, a] : m_accounts)
        if (!a.email.empty() && a.email == key) return &a;
    return nullptr;
}

ApiAccount* ApiStore::Find(int uid) {
    const auto it = m_accounts.find(uid);
    return it == m_accounts.end() ? nullptr : &it->second;
}

const ApiAccount* ApiStore::Find(int uid) const {
    const auto it = m_accounts.find(uid);
    return it == m_accounts.end() ? nullptr : &it->second;
}

ApiResult<LoginGrant> ApiStore::CreateGuest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The name is built before NewAccount raises the counter, so it carries the uid the account is
    // about to get: with m_nextUid at 9004 the result is uid 9004 and "Guest9004". The lock must
    // already be held for the two to agree.
    ApiAccount& a = NewAccount("Guest" + std::to_string(m_nextUid));
    const std::string token = RandomHex(24);
    a.guestTokenDigest = TokenDigest(token);
    Save(a);
    LoginGrant g = Grant(a);
    g.guestToken = token;
    return g;
}

ApiResult<LoginGrant> ApiStore::GuestLogin(int uid, const std::string& guestToken, bool cancelUnregister) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ApiAccount* a = Find(uid);
    // Accounts made by another login have no guest digest and are refused. An unknown uid gives
    // the same error as a wrong token.
    if (!a || a->guestTokenDigest.empty() || !SameSecret(a->guestTokenDigest, TokenDigest(guestToken)))
        return MakeApiError(api_error::kInvalidGuestToken);
    if (auto e = CheckRegistered(*a, cancelUnregister)) return *e;
    LoginGrant g = Grant(*a);
    g.guestToken = guestToken;  // the client stores what the answer names
    return g;
}

ApiResult<LoginGrant> ApiStore::EmailLogin(const std::string& email, const std::string& password,
                                           bool cancelUnregister) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ApiAccount* a = FindByEmail(email);
    // An unknown address and a wrong password give the same answer. The salt comes from the
    // account, so the account has to be found before the password can be hashed.
    if (!a || !SameSecret(a->password.digest, Sha256Hex(a->password.salt, password)))
        return MakeApiError(api_error::kWrongPassword);
    if (auto e = CheckRegistered(*a, cancelUnregister)) return *e;
    return Grant(*a);
}

ApiResult<LoginGrant> ApiStore::FacebookLogin(int64_t facebookId, bool cancelUnregister) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ApiAccount* a = nullptr;
    // Comparing the optional id with a plain number is false when the account has none, so
    // unlinked accounts never match.
    for (auto& [uid, account] : m_accounts)
        if (account.facebookId == facebookId) a = &account;
    // The first login with an id creates its account. The id is set and saved before Grant, so the
    // next login finds this account again.
    if (!a) {
        a = &NewAccount("fb" + std::to_string(facebookId));
        a->facebookId = facebookId;
        Save(*a);
    }
    if (auto e = CheckRegistered(*a, cancelUnregister)) return *e;
    return Grant(*a);
}

ApiResult<LoginGrant> ApiStore::SessionLogin(const std::string& sessionId, bool cancelUnregister) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string digest = TokenDigest(sessionId);
    const auto it = m_sessions.find(digest);
    // A session whose account does not exist counts as no session.
    ApiAccount* a = it == m_sessions.end() ? nullptr : Find(it->second);
    if (!a) return MakeApiError(api_error::kNotLoggedIn);
    // Has to come before the old session is deleted: a refused login then leaves it in place, and
    // the client can repeat the call with cancelUnregister set.
    if (auto e = CheckRegistered(*a, cancelUnregister)) return *e;
    DeleteSession(digest);  // the new session replaces it in the client's cookie store
    return Grant(*a);
}

ApiResult<LoginGrant> ApiStore::SignUp(const std::string& email, const std::string& password, const std::string& nick) {
    // The checks that need no account data run before the lock is taken.
    if (!PlausibleEmail(email)) return MakeApiError(api_error::kInvalidEmail);
    if (password.empty()) return MakeApiError(api_error::kInvalidPassword);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The check and the insert happen under one lock, so two sign-ups with the same address cannot
    // both succeed.
    if (FindByEmail(email)) return MakeApiError(api_error::kEmailTaken);
    ApiAccount& a = NewAccount(nick);
    a.email = Lower(email);
    a.password.salt = RandomHex(16);
    a.password.digest = Sha256Hex(a.password.salt, password);
    Save(a);
    return Grant(a);
}

// Returns the uid the session was opened for, without looking at the account. The methods that
// take a uid look it up again and handle a missing account themselves.
ApiResult<int> ApiStore::SessionUser(const std::string& sessionId) const {
    if (sessionId.empty()) return MakeApiError(api_error::kNotLoggedIn);
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_sessions.find(TokenDigest(sessionId));
    if (it == m_sessions.end()) return MakeApiError(api_error::kNotLoggedIn);
    return it->second;
}

// An unknown session id is not an error, so logging out twice does no harm.
void ApiStore::EndSession(const std::string& sessionId) {
    if (sessionId.empty()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    DeleteSession(TokenDigest(sessionId));
}

ApiFailure ApiStore::AddEmail(int uid, const std::string& email, const std::string& password) {
    if (!PlausibleEmail(email)) return MakeApiError(api_error::kInvalidEmail);
    if (password.empty()) return MakeApiError(api_error::kInvalidPassword);
    std::lock_guard<std::mutex> lock(m_mutex);
    ApiAccount* a = Find(uid);
    if (!a) return MakeApiError(api_error::kNotLoggedIn);
    // The address is looked up before the account's own link is tested, so adding one's own
    // address again answers kEmailTaken, and a different free address answers kAlreadyLinked.
    if (FindByEmail(email)) return MakeApiError(api_error::kEmailTaken);
    if (!a->email.empty()) return MakeApiError(api_error::kAlreadyLinked);
    a->email = Lower(email);
    a->password.salt = RandomHex(16);
    a->password.digest = Sha256Hex(a->password.salt, password);
    Save(*a);
    return std::nullopt;
}

ApiFailure ApiStore::AddFacebook(int uid, int64_t facebookId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ApiAccount* a = Find(uid);
    if (!a) return MakeApiError(api_error::kNotLoggedIn);
    // An id may belong to one account only, and an account keeps the first id it was given.
    // Linking the same id to the same account again passes both checks and succeeds.
    for (const auto& [other, account] : m_accounts)
        if (account.facebookId == facebookId && other != uid) return MakeApiError(api_error::kAlreadyLinked);
    if (a->facebookId && *a->facebookId != facebookId) return MakeApiError(api_error::kAlreadyLinked);
    a->facebookId = facebookId;
    Save(*a);
    return std::nullopt;
}

ApiFailure ApiStore::Unregister(int uid, const std::string& authType, const std::optional<std::string>& password) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ApiAccount* a = Find(uid);
    if (!a) return MakeApiError(api_error::kNotLoggedIn);
    if (authType == "vorn") {
        // A missing password is a malformed request, while a wrong one is a failed check, so the
        // two get different errors.
        if (!password) return InvalidRequest("passwd is required for authtype vorn");
        if (a->email.empty() || !SameSecret(a->password.digest, Sha256Hex(a->password.salt, *password)))
            return MakeApiError(api_error::kWrongPassword);
    } else if (authType != "guest" && authType != "facebook" && authType != "kakaotalk") {
        return MakeApiError(api_error::kUnknownAuthType);
    }
    // The account is only marked, not removed: its uid, address and Facebook id stay taken, and a
    // later login can bring it back through CheckRegistered. The push tokens and sessions are gone
    // for good.
    a->unregistered = true;
    a->pushTokenDigests.clear();
    Save(*a);
    // The digests are collected first because DeleteSession erases from m_sessions, which would
    // invalidate the iterator of a loop still running over it.
    std::vector<std::string> ended;
    for (const auto& [digest, owner] : m_sessions)
        if (owner == uid) ended.push_back(digest);
    for (const auto& digest : ended) DeleteSession(digest);
    return std::nullopt;
}

ApiFailure ApiStore::ChangePassword(int uid, const std::string& oldPassword, const std::string& newPassword) {
    if (newPassword.empty()) return MakeApiError(api_error::kInvalidPassword);
    std::lock_guard<std::mutex> lock(m_mutex);
    ApiAccount* a = Find(uid);
    if (!a) return MakeApiError(api_error::kNotLoggedIn);
    if (a->email.empty() || !SameSecret(a->password.digest, Sha256Hex(a->password.salt, oldPassword)))
        return MakeApiError(api_error::kWrongPassword);
    // Each new password gets a new salt, so the old digest and the new one differ even when the
    // password is the same. Open sessions stay valid.
    a->password.salt = RandomHex(16);
    a->password.digest = Sha256Hex(a->password.salt, newPassword);
    Save(*a);
    return std::nullopt;
}

ApiFailure ApiStore::ForgotPassword(const std::string& email) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string key = Lower(email);
    // Searches by itself because FindByEmail is not const and also returns unregistered accounts,
    // which must count as unknown here. Success only says that the address exists; nothing is sent
    // or changed.
    for (const auto& [uid, a] : m_accounts)
        if (!a.email.empty() && a.email == key && !a.unregistered) return std::nullopt;
    return MakeApiError(api_error::kUnknownEmail);
}

// Derives the relation from the two asked sets as seen by self: both ways is friends, only self
// asking is requested, only the other asking is received. Swapping the arguments swaps requested
// and received.
int ApiStore::RelationOf(const ApiAccount& self, const ApiAccount& other) const {
    const bool asked = self.asked.count(other.uid) > 0;
    const bool received = other.asked.count(self.uid) > 0;
    return asked && received ? kRelFriends : asked ? kRelRequested : received ? kRelReceived : kRelNone;
}

Json::Value ApiStore::Friends(int uid) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value list(Json::arrayValue);
    const ApiAccount* self = Find(uid);
    if (!self) return list;
    // The list also holds open requests in both directions, told apart by rel. An unregistered
    // account is hidden but its requests are kept, so the relation shows again when it comes back.
    for (const auto& [other, a] : m_accounts) {
        if (other == uid || a.unregistered) continue;
        const int rel = RelationOf(*self, a);
        if (rel == kRelNone) continue;
        Json::Value f(Json::objectValue);
        f["uid"] = other;
        f["nick"] = a.nick;
        f["rel"] = rel;
        list.append(f);
    }
    return list;
}

namespace {

// A gift that `from` put into `to`'s box when they became friends; ids go on from the box's highest.
void GiveFriendshipGift(ApiAccount& to, const ApiAccount& from) {
    Json::Int64 next = 1;
    for (const auto& g : to.gifts)
        if (g.isObject() && g["giftid"].isInt64()) next = std::max(next, g["giftid"].asInt64() + 1);
    Json::Value gift(Json::objectValue);
    gift["giftid"] = next;
    gift["item"] = "friendship";
    gift["count"] = 1;
    gift["from"] = from.nick;
    gift["message"] = "We are friends now";
    to.gifts.append(gift);
}

}  // namespace

ApiResult<int> ApiStore::RequestFriend(int uid, int friendUid) {
    if (uid == friendUid) return MakeApiError(api_error::kSelfFriend);
    std::lock_guard<std::mutex> lock(m_mutex);
    ApiAccount* self = Find(uid);
    ApiAccount* other = Find(friendUid);
    if (!self) return MakeApiError(api_error::kNotLoggedIn);
    if (!other || other->unregistered) return MakeApiError(api_error::kUnknownUser);
    // The relation is taken before and after the insert, so that the gifts are given only by the
    // request that completes the friendship. Repeating a request between friends changes nothing
    // and gives nothing.
    const int before = RelationOf(*self, *other);
    self->asked.insert(friendUid);
    const int rel = RelationOf(*self, *other);
    if (rel == kRelFriends && before != kRelFriends) {
        GiveFriendshipGift(*self, *other);
        GiveFriendshipGift(*other, *self);
        // The other account changes only when it receives a gift, so it needs no write for a plain
        // request.
        Save(*other);
    }
    Save(*self);
    return rel;
}

ApiResult<int> ApiStore::CancelFriend(int uid, int friendUid) {
    if (uid == friendUid) return MakeApiError(api_error::kSelfFriend);
    std::lock_guard<std::mutex> lock(m_mutex);
    ApiAccount* self = Find(uid);
    ApiAccount* other = Find(friendUid);
    if (!self) return MakeApiError(api_error::kNotLoggedIn);
    // Unlike RequestFriend this accepts an unregistered user, so a relation to one can still be
    // ended.
    if (!other) return MakeApiError(api_error::kUnknownUser);
    // Withdraws a request, declines one, or ends a friendship: nothing is left either way.
    self->asked.erase(friendUid);
    other->asked.erase(uid);
    Save(*self);
    Save(*other);
    return RelationOf(*self, *other);
}

// Maps each id that belongs to a registered account to its uid, with the id as text because JSON
// keys are texts: with the built-in seed, 100001 gives {"100001": 9001}. Ids without an account
// are left out.
Json::Value ApiStore::MatchFacebook(const std::vector<int64_t>& facebookIds) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value matched(Json::objectValue);
    for (int64_t id : facebookIds)
        for (const auto& [uid, a] : m_accounts)
            if (a.facebookId == id && !a.unregistered) matched[std::to_string(id)] = uid;
    return matched;
}

Json::Value ApiStore::Gifts(int uid) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const ApiAccount* a = Find(uid);
    return a ? a->gifts : Json::Value(Json::arrayValue);
}

// An unknown uid gets a default Balance, just as Gifts answers with an empty list, so neither can
// report an error.
Balance ApiStore::CashBalance(int uid) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const ApiAccount* a = Find(uid);
    return a ? a->balance : Balance{};
}

// Reads only the seed, which no method here changes after construction, and so takes no lock.
Json::Value ApiStore::Products(const std::string& market, const std::string& locale) const {
    Json::Value list(Json::arrayValue);
    const std::string country = Upper(locale);
    for (const auto& p : m_seed.products) {
        if (!p.markets.empty() && std::find(p.markets.begin(), p.markets.end(), market) == p.markets.end()) continue;
        // A country without its own price gets the default one. For "vorn.cash.550" in the
        // built-in seed, the locale "jp" becomes "JP" and gives 600 JPY, while "fr" finds no entry
        // and gives 4.99 USD.
        const auto price = p.prices.count(country) ? p.prices.find(country) : p.prices.find("default");
        Json::Value item(Json::objectValue);
        item["productid"] = p.productId;
        item["name"] = p.name;
        item["cash"] = p.cash;
        item["bonus"] = p.bonus;
        item["price"] = price->second["price"];
        item["currency"] = price->second["currency"];
        list.append(item);
    }
    return list;
}

// A null market skips the market test. The pointer refers into m_seed.products, so it stays valid
// only while that list is left alone.
const SeedProduct* ApiStore::FindProduct(const std::string& productId, const std::string* market) const {
    for (const auto& p : m_seed.products)
        if (p.productId == productId &&
            (!market || p.markets.empty() || std::find(p.markets.begin(), p.markets.end(), *market) != p.markets.end()))
            return &p;
    return nullptr;
}

// First half of a purchase: reserves a serial for one product in one account, which CreditPurchase
// later redeems. The market is checked only here.
ApiResult<std::string> ApiStore::RequestSerial(int uid, const std::string& market, const std::string& productId) {
    if (!FindProduct(productId, &market)) return MakeApiError(api_error::kUnknownProduct);
    std::lock_guard<std::mutex> lock(m_mutex);
    ApiAccount* a = Find(uid);
    if (!a) return MakeApiError(api_error::kNotLoggedIn);
    // The random part makes repeated purchases distinct; for game 1 and uid 9004 the serial is
    // "1-9004-" followed by 16 hex digits.
    std::string serial = std::to_string(m_seed.gameId) + "-" + std::to_string(uid) + "-" + RandomHex(8);
    a->serials[serial] = ApiAccount::Serial{productId, false};
    Save(*a);
    return serial;
}

ApiResult<Balance> ApiStore::CreditPurchase(int uid, const std::string& serial, const std::string& productId) {
    const SeedProduct* product = FindProduct(productId, nullptr);
    std::lock_guard<std::mutex> lock(m_mutex);
    ApiAccount* a = Find(uid);
    if (!a) return MakeApiError(api_error::kNotLoggedIn);
    // Serials are searched in the caller's own account only, so one issued to another user is
    // unknown here. It must also be redeemed for the product it was issued for.
    const auto it = a->serials.find(serial);
    if (!product || it == a->serials.end() || it->second.productId != productId)
        return MakeApiError(api_error::kUnknownSerial);
    if (it->second.used) return MakeApiError(api_error::kSerialUsed);
    // The serial is kept and marked instead of erased, so a repeated call answers kSerialUsed and
    // not kUnknownSerial. Mark and credit happen under one lock and go out in one write, so a
    // serial pays once: "vorn.cash.550" adds 500 paid and 50 bonus.
    it->second.used = true;
    a->balance.paid += product->cash;
    a->balance.bonus += product->bonus;
    Save(*a);
    return a->balance;
}

void ApiStore::AddPushToken(int uid, const std::string& kind, const std::string& token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (ApiAccount* a = Find(uid)) {
        // One token is kept per kind, and a new one replaces the old. An unknown uid is ignored
        // without an error, here and in DeletePushToken.
        a->pushTokenDigests[kind] = TokenDigest(token);
        Save(*a);
    }
}

void ApiStore::DeletePushToken(int uid, const std::string& kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (ApiAccount* a = Find(uid)) {
        a->pushTokenDigests.erase(kind);
        Save(*a);
    }
}

}  // namespace vorn::devserver
