#pragma once
// The publisher store on disk (--db FILE): accounts, their friend requests, push tokens, serials
// and sessions in SQLite, so a restarted server knows them again. Only digests of secrets are
// written. Every statement is prepared with parameters; nothing from a request becomes SQL text.
// Not thread-safe: the store calls it under its own lock.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api_store.h"

struct sqlite3;

namespace vorn::devserver {

class ApiDatabase {
public:
    // Opens (or makes) the database. Null with *error naming the file and the reason.
    static std::unique_ptr<ApiDatabase> Open(const std::string& path, std::string* error);
    ~ApiDatabase();
    ApiDatabase(const ApiDatabase&) = delete;
    ApiDatabase& operator=(const ApiDatabase&) = delete;

    std::vector<ApiAccount> LoadAccounts();
    // uid by session digest.
    std::map<std::string, int> LoadSessions();

    // The account with everything it holds replaces what the database had for its uid.
    bool SaveAccount(const ApiAccount& account);
    bool SaveSession(const std::string& digest, int uid);
    bool DeleteSession(const std::string& digest);

    // The last failure, for the log.
    const std::string& LastError() const { return m_error; }

private:
    explicit ApiDatabase(sqlite3* db) : m_db(db) {}
    class Statement;
    bool Exec(const char* sql);
    bool Fail(const std::string& what);

    sqlite3* m_db;
    std::string m_error;
};

}  // namespace vorn::devserver
