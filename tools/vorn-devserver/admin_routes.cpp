// Test control: the faults in force can be read and replaced while the server runs.
#include <httplib.h>

#include "log.h"
#include "server_context.h"

namespace vorn::devserver {

void RegisterAdminRoutes(httplib::Server& server, ServerContext& ctx) {
    server.Get("/_faults", [&ctx](const httplib::Request&, httplib::Response& res) {
        res.set_content(FaultConfigToJson(ctx.faults.Current()), "application/json");
    });
    server.Post("/_faults", [&ctx](const httplib::Request& req, httplib::Response& res) {
        FaultConfig config;
        std::string error;
        if (!ParseFaultConfig(req.body, &config, &error)) {
            LogLine("faults not replaced: " + error);
            res.status = 400;
            res.set_content(error + "\n", "text/plain");
            return;
        }
        const size_t n = config.rules.size();
        ctx.faults.Replace(std::move(config));
        LogLine("faults replaced: " + std::to_string(n) + " rules");
        res.set_content("ok\n", "text/plain");
    });
    server.Delete("/_faults", [&ctx](const httplib::Request&, httplib::Response& res) {
        ctx.faults.Replace(FaultConfig{});
        LogLine("faults cleared");
        res.set_content("ok\n", "text/plain");
    });
}

}  // namespace vorn::devserver
