// The content server: version query, content files, report uploads.
#include <httplib.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>

#include "body.h"
#include "log.h"
#include "patch/versioned_name.h"
#include "server_context.h"
#include "text.h"
#include "tools/common/tool_support.h"
#include "tools/content_layout.h"

namespace fs = std::filesystem;

namespace vorn::devserver {

namespace {

void Answer(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, "text/plain");
}

std::string QueryOf(const httplib::Request& req) {
    const auto q = req.target.find('?');
    return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

// GET version.php?mkt=M&ver=V[&kakao=1|&cn360=1]: the stored four-line answer (or the fault's),
// its base URL placeholder replaced by this server's files URL.
FaultedHandler VersionQuery(ServerContext& ctx) {
    return [&ctx](const httplib::Request& req, httplib::Response& res, const FaultRule* rule) {
        LogLine("version query: " + QueryOf(req));
        if (!req.has_param("mkt") || !req.has_param("ver")) {
            Answer(res, 400, "missing mkt or ver\n");
            return;
        }
        std::string text, unread;
        if (auto custom = ctx.faults.VersionAnswer()) {
            text = *custom;
        } else if (!tools::readWholeFile((ctx.root / content::kVersionAnswerFile).string(), text, unread)) {
            LogLine(std::string("no ") + content::kVersionAnswerFile + " in the root; run vorn-content pack");
            Answer(res, 404, "no content packed\n");
            return;
        }
        text = ReplaceAll(text, content::kBaseUrlPlaceholder, ctx.FilesUrl());
        SendBody(res, TextBody(std::move(text)), "text/plain", rule);
    };
}

std::string Timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// POST luadump.php / logreport.php: the body is appended to <reports>/<kind>.log, each after a
// header line "=== TIME ADDRESS N bytes".
FaultedHandler ReportUpload(ServerContext& ctx, std::string kind) {
    return [&ctx, kind](const httplib::Request& req, httplib::Response& res, const FaultRule* rule) {
        const fs::path file = ctx.reportsDir / (kind + ".log");
        std::string record = "=== " + Timestamp() + " " + req.remote_addr + " " + std::to_string(req.body.size()) +
                             " bytes\n" + req.body;
        if (record.back() != '\n') record += '\n';
        bool ok;
        {
            std::lock_guard<std::mutex> lock(ctx.reportsMutex);
            std::error_code ec;
            fs::create_directories(ctx.reportsDir, ec);
            std::ofstream out(file, std::ios::binary | std::ios::app);
            ok = out && out.write(record.data(), static_cast<std::streamsize>(record.size())) && out.flush();
        }
        if (!ok) {
            LogLine("report " + kind + ".php: cannot append to " + file.string() + " (" + std::strerror(errno) + ")");
            Answer(res, 500, "cannot store report\n");
            return;
        }
        LogLine("report " + kind + ".php: " + std::to_string(req.body.size()) + " bytes to " + file.string());
        SendBody(res, TextBody("ok\n"), "text/plain", rule);
    };
}

// Whether path lies inside root once links are resolved.
bool Inside(const fs::path& root, const fs::path& path, fs::path* resolved) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return false;
    const std::string r(real);
    std::free(real);
    const std::string base = root.string();
    if (r.size() <= base.size() || r.compare(0, base.size(), base) != 0 ||
        (base.back() != '/' && r[base.size()] != '/'))
        return false;
    *resolved = r;
    return true;
}

// GET anything else: a file below the root, by the same name rules the patcher applies to
// names from the server, so a request can never reach outside the root.
FaultedHandler StaticFile(ServerContext& ctx) {
    return [&ctx](const httplib::Request& req, httplib::Response& res, const FaultRule* rule) {
        const std::string name = req.path.size() > 1 ? req.path.substr(1) : std::string();
        const char* why = nullptr;
        if (!patch::IsSafeContentName(name, &why)) {
            LogLine("refused " + name + ": " + why);
            Answer(res, 403, "refused\n");
            return;
        }
        if (rule && rule->gzipBomb) {  // the body is made up whole: no file needed
            SendBody(res, TextBody(std::string()), "application/octet-stream", rule);
            return;
        }
        fs::path resolved;
        std::error_code ec;
        if (!Inside(ctx.root, ctx.root / name, &resolved) || !fs::is_regular_file(resolved, ec)) {
            Answer(res, 404, "not found\n");
            return;
        }
        auto body = FileBody(resolved);
        if (!body) {
            Answer(res, 404, "not found\n");
            return;
        }
        SendBody(res, std::move(body), "application/octet-stream", rule);
    };
}

}  // namespace

void RegisterContentRoutes(httplib::Server& server, ServerContext& ctx) {
    // Patterns are regular expressions.
    server.Get(R"(/version\.php)", Faulted(ctx, VersionQuery(ctx)));
    server.Post(R"(/luadump\.php)", Faulted(ctx, ReportUpload(ctx, "luadump")));
    server.Post(R"(/logreport\.php)", Faulted(ctx, ReportUpload(ctx, "logreport")));
    server.Get("/.*", Faulted(ctx, StaticFile(ctx)));  // last: it matches every path
}

}  // namespace vorn::devserver
