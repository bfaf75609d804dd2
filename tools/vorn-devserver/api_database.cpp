#include "api_database.h"

#include <json/json.h>
#include <sqlite3.h>

#include <fstream>

#include "tools/common/tool_support.h"

namespace vorn::devserver {

namespace {

// The layout this server writes; a file with another is refused rather than misread.
constexpr int kSchemaVersion = 1;
// The first bytes of every SQLite 3 file.
const std::string kHeader("SQLite format 3\0", 16);

const char kSchema[] = R"(
CREATE TABLE accounts (
  uid INTEGER PRIMARY KEY,
  nick TEXT NOT NULL,
  guest_token_digest TEXT NOT NULL,
  email TEXT NOT NULL,
  password_salt TEXT NOT NULL,
  password_digest TEXT NOT NULL,
  facebook_id INTEGER,
  unregistered INTEGER NOT NULL,
  paid INTEGER NOT NULL,
  bonus INTEGER NOT NULL,
  free INTEGER NOT NULL,
  gifts TEXT NOT NULL
);
CREATE TABLE friend_requests (
  uid INTEGER NOT NULL,
  friend_uid INTEGER NOT NULL,
  PRIMARY KEY (uid, friend_uid)
);
CREATE TABLE push_tokens (
  uid INTEGER NOT NULL,
  kind TEXT NOT NULL,
  digest TEXT NOT NULL,
  PRIMARY KEY (uid, kind)
);
CREATE TABLE serials (
  serial TEXT PRIMARY KEY,
  uid INTEGER NOT NULL,
  product_id TEXT NOT NULL,
  used INTEGER NOT NULL
);
CREATE TABLE sessions (
  digest TEXT PRIMARY KEY,
  uid INTEGER NOT NULL
);
PRAGMA user_version = 1;
)";

std::string CompactJson(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

}  // namespace

// One prepared statement: parameters bound by position, rows read by column.
class ApiDatabase::Statement {
public:
    Statement(ApiDatabase& db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v2(db.m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            db.Fail(sql);
            m_stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, const std::string& text) {
        if (m_stmt) sqlite3_bind_text(m_stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, int64_t n) {
        if (m_stmt) sqlite3_bind_int64(m_stmt, i, n);
        return *this;
    }
    Statement& BindNull(int i) {
        if (m_stmt) sqlite3_bind_null(m_stmt, i);
        return *this;
    }
    // One step: true for a row (Step again for the next), false when done or failed (Ok says which).
    bool Step() {
        if (!m_stmt) return false;
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) m_ok = m_db.Fail("step");
        return false;
    }
    // Runs a statement that returns no rows; false when it failed.
    bool Run() {
        Step();
        return Ok();
    }
    bool Ok() const { return m_stmt && m_ok; }
    // Ready for other parameters.
    void Reset() {
        if (!m_stmt) return;
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    bool IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }

private:
    ApiDatabase& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = true;
};

std::unique_ptr<ApiDatabase> ApiDatabase::Open(const std::string& path, std::string* error) {
    // SQLite takes a file too short for a header as an empty database and writes over it: a file
    // that exists must already be one.
    std::ifstream existing(path, std::ios::binary);
    std::string head(kHeader.size(), '\0');
    if (existing && existing.read(&head[0], static_cast<std::streamsize>(head.size())).gcount() > 0 &&
        head != kHeader) {
        *error = tools::printableName(path) + ": not a database this server can use (not an SQLite file)";
        return nullptr;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        *error = tools::printableName(path) + ": cannot open the database (" +
                 (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ")";
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<ApiDatabase> database(new ApiDatabase(db));
    sqlite3_busy_timeout(db, 2000);
    int64_t found = -1;
    bool ok = false;
    {
        Statement version(*database, "PRAGMA user_version");
        if (version.Step()) found = version.Int(0);
        ok = version.Ok();
    }
    ok = ok && database->Exec("PRAGMA synchronous = NORMAL");
    if (ok && found == 0) {
        ok = database->Exec("BEGIN") && database->Exec(kSchema) && database->Exec("COMMIT");
        if (ok) found = kSchemaVersion;
    }
    if (!ok) {
        *error = tools::printableName(path) + ": not a database this server can use (" + database->m_error + ")";
        return nullptr;
    }
    if (found != kSchemaVersion) {
        *error = tools::printableName(path) + ": a database of another layout (version " + std::to_string(found) +
                 ", this server writes " + std::to_string(kSchemaVersion) + ")";
        return nullptr;
    }
    return database;
}

ApiDatabase::~ApiDatabase() { sqlite3_close(m_db); }

bool ApiDatabase::Fail(const std::string& what) {
    m_error = what + ": " + sqlite3_errmsg(m_db);
    return false;
}

bool ApiDatabase::Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    m_error = message ? message : "failed";
    sqlite3_free(message);
    return false;
}

std::vector<ApiAccount> ApiDatabase::LoadAccounts() {
    std::map<int, ApiAccount> accounts;
    Statement rows(*this,
                   "SELECT uid, nick, guest_token_digest, email, password_salt, password_digest, facebook_id, "
                   "unregistered, paid, bonus, free, gifts FROM accounts");
    while (rows.Step()) {
        ApiAccount a;
        a.uid = static_cast<int>(rows.Int(0));
        a.nick = rows.Text(1);
        a.guestTokenDigest = rows.Text(2);
        a.email = rows.Text(3);
        a.password.salt = rows.Text(4);
        a.password.digest = rows.Text(5);
        if (!rows.IsNull(6)) a.facebookId = rows.Int(6);
        a.unregistered = rows.Int(7) != 0;
        a.balance =
            Balance{static_cast<int>(rows.Int(8)), static_cast<int>(rows.Int(9)), static_cast<int>(rows.Int(10))};
        std::string unread;
        if (!tools::parseStrictJson(rows.Text(11), "", a.gifts, unread) || !a.gifts.isArray())
            a.gifts = Json::Value(Json::arrayValue);
        accounts[a.uid] = std::move(a);
    }
    Statement requests(*this, "SELECT uid, friend_uid FROM friend_requests");
    while (requests.Step())
        if (auto it = accounts.find(static_cast<int>(requests.Int(0))); it != accounts.end())
            it->second.asked.insert(static_cast<int>(requests.Int(1)));
    Statement tokens(*this, "SELECT uid, kind, digest FROM push_tokens");
    while (tokens.Step())
        if (auto it = accounts.find(static_cast<int>(tokens.Int(0))); it != accounts.end())
            it->second.pushTokenDigests[tokens.Text(1)] = tokens.Text(2);
    Statement serials(*this, "SELECT serial, uid, product_id, used FROM serials");
    while (serials.Step())
        if (auto it = accounts.find(static_cast<int>(serials.Int(1))); it != accounts.end())
            it->second.serials[serials.Text(0)] = ApiAccount::Serial{serials.Text(2), serials.Int(3) != 0};
    std::vector<ApiAccount> out;
    for (auto& [uid, a] : accounts) out.push_back(std::move(a));
    return out;
}

std::map<std::string, int> ApiDatabase::LoadSessions() {
    std::map<std::string, int> sessions;
    Statement rows(*this, "SELECT digest, uid FROM sessions");
    while (rows.Step()) sessions[rows.Text(0)] = static_cast<int>(rows.Int(1));
    return sessions;
}

bool ApiDatabase::SaveAccount(const ApiAccount& a) {
    if (!Exec("BEGIN IMMEDIATE")) return false;
    bool ok = true;
    {
        Statement row(*this,
                      "INSERT OR REPLACE INTO accounts (uid, nick, guest_token_digest, email, password_salt, "
                      "password_digest, facebook_id, unregistered, paid, bonus, free, gifts) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
        row.Bind(1, a.uid).Bind(2, a.nick).Bind(3, a.guestTokenDigest).Bind(4, a.email).Bind(5, a.password.salt);
        row.Bind(6, a.password.digest);
        if (a.facebookId)
            row.Bind(7, *a.facebookId);
        else
            row.BindNull(7);
        row.Bind(8, a.unregistered ? 1 : 0).Bind(9, a.balance.paid).Bind(10, a.balance.bonus);
        row.Bind(11, a.balance.free).Bind(12, CompactJson(a.gifts));
        ok = row.Run();

        for (const char* table : {"DELETE FROM friend_requests WHERE uid = ?1",
                                  "DELETE FROM push_tokens WHERE uid = ?1", "DELETE FROM serials WHERE uid = ?1"}) {
            Statement clear(*this, table);
            ok = ok && clear.Bind(1, a.uid).Run();
        }
        Statement request(*this, "INSERT INTO friend_requests (uid, friend_uid) VALUES (?1, ?2)");
        for (int other : a.asked) {
            ok = ok && request.Bind(1, a.uid).Bind(2, other).Run();
            request.Reset();
        }
        Statement token(*this, "INSERT INTO push_tokens (uid, kind, digest) VALUES (?1, ?2, ?3)");
        for (const auto& [kind, digest] : a.pushTokenDigests) {
            ok = ok && token.Bind(1, a.uid).Bind(2, kind).Bind(3, digest).Run();
            token.Reset();
        }
        Statement serial(*this, "INSERT INTO serials (serial, uid, product_id, used) VALUES (?1, ?2, ?3, ?4)");
        for (const auto& [text, s] : a.serials) {
            ok = ok && serial.Bind(1, text).Bind(2, a.uid).Bind(3, s.productId).Bind(4, s.used ? 1 : 0).Run();
            serial.Reset();
        }
    }
    if (ok) return Exec("COMMIT");
    const std::string error = m_error;
    Exec("ROLLBACK");
    m_error = error;
    return false;
}

bool ApiDatabase::SaveSession(const std::string& digest, int uid) {
    Statement row(*this, "INSERT OR REPLACE INTO sessions (digest, uid) VALUES (?1, ?2)");
    return row.Bind(1, digest).Bind(2, uid).Run();
}

bool ApiDatabase::DeleteSession(const std::string& digest) {
    Statement row(*this, "DELETE FROM sessions WHERE digest = ?1");
    return row.Bind(1, digest).Run();
}

}  // namespace vorn::devserver
