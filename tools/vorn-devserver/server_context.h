#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "faults.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vorn::devserver {

// What every route table shares.
struct ServerContext {
    std::filesystem::path root;        // canonical; nothing outside it is ever served
    std::filesystem::path reportsDir;  // where report uploads are appended
    std::string baseUrl;               // "http://127.0.0.1:PORT/"
    FaultTable faults;
    std::mutex reportsMutex;
    std::atomic<bool> stopping{false};  // set when a stop signal came: long waits end early

    // The URL the version answer announces for content files.
    std::string FilesUrl() const;
};

// A route handler that also receives the fault rule matching its request (null for none).
using FaultedHandler = std::function<void(const httplib::Request&, httplib::Response&, const FaultRule*)>;

// Wraps a handler so the request first goes through the faults that decide before any body is
// made (delay, status, fail first K); the handler then applies the body faults through SendBody.
std::function<void(const httplib::Request&, httplib::Response&)> Faulted(ServerContext& ctx, FaultedHandler handler);

class ApiStore;

// How the publisher API is reached.
struct ApiSettings {
    std::string prefix = "/api";           // every API path begins with it ("/" and letters, digits, ._-)
    std::optional<std::string> clientKey;  // when set, the client key header must carry exactly this
};

// Route tables. httplib tries patterns in registration order and the content table ends in a
// catch-all for static files, so it is registered last: admin, then API tables, then content.
void RegisterAdminRoutes(httplib::Server& server, ServerContext& ctx);
void RegisterApiRoutes(httplib::Server& server, ServerContext& ctx, ApiStore& store, const ApiSettings& settings);
void RegisterContentRoutes(httplib::Server& server, ServerContext& ctx);

}  // namespace vorn::devserver
