/*
 * Wraps a route handler so that the fault rule matching the request path is applied before the
 * route runs. A delay comes first and can precede any outcome; then a redirect, a made-up body or
 * a bare status each answers at once and skips the route. Otherwise the handler runs and gets the
 * rule, or null, to pass on to SendBody for the body faults.
 */
#include <httplib.h>

#include <chrono>
#include <thread>

#include "log.h"
#include "server_context.h"
#include "tools/content_layout.h"

namespace vorn::devserver {

std::string ServerContext::FilesUrl() const { return baseUrl + content::kFilesFolder + "/"; }

std::function<void(const httplib::Request&, httplib::Response&)> Faulted(ServerContext& ctx, FaultedHandler handler) {
    // ctx is captured by reference, so it must outlive the server that holds the returned
    // function.
    return [&ctx, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        // Rules match without the leading slash: "/version.php" is looked up as "version.php".
        const std::string name = req.path.empty() ? std::string() : req.path.substr(1);
        const FaultMatch match = ctx.faults.Match(name);
        // Points into the local match, so a handler must not keep it past its return; SendBody
        // copies the rule for its later callbacks.
        const FaultRule* rule = match.rule ? &*match.rule : nullptr;
        if (rule && rule->delayMs) {
            LogLine("fault: delay " + std::to_string(rule->delayMs) + " ms for " + name);
            // In steps, so a stop does not wait for a long delay (a stalled endpoint) to run out.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(rule->delayMs);
            while (!ctx.stopping && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        int status = 0;
        if (rule && match.failNow)
            status = rule->failStatus;
        else if (rule && rule->status)
            status = rule->status;
        // A failing status wins over the redirect, so a rule with both fails first and redirects
        // afterwards.
        if (!status && rule && !rule->redirect.empty()) {
            std::string location = rule->redirect;
            const auto base = location.find("{base}");
            // 6 is the length of "{base}"; just the first occurrence is replaced.
            if (base != std::string::npos) location.replace(base, 6, ctx.baseUrl);
            LogLine("fault: redirect to " + location + " for " + name);
            res.status = 302;
            res.set_header("Location", location);
            res.set_content("fault: redirect\n", "text/plain");
            return;
        }
        // A server that answers otherwise: with the rule's status (or its first K), else with 200;
        // the route does not run.
        if (rule && rule->body && (status || !rule->failFirst)) {
            res.status = status ? status : 200;
            LogLine("fault: body of " + std::to_string(res.status) + " for " + name);
            res.set_content(*rule->body, "application/json; charset=utf-8");
            return;
        }
        if (status) {
            LogLine("fault: status " + std::to_string(status) + " for " + name);
            res.status = status;
            res.set_content("fault: status " + std::to_string(status) + "\n", "text/plain");
            return;
        }
        if (rule && rule->HasBodyFault()) LogLine("fault: body faults for " + name);
        handler(req, res, rule);
    };
}

}  // namespace vorn::devserver
