// vorn-content: the content toolchain's command line.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "tool_error.h"

using namespace vorn::content;

namespace {

const char kUsage[] =
    "usage: vorn-content pack SRC OUT [--list-name NAME] [--base-url URL] [--version-info TEXT] [--metadata FILE]\n"
    "       vorn-content package SRC OUT [--manifest FILE] [--force]\n"
    "\n"
    "pack     brings the server folder OUT up to date with the content folder SRC: every file whose\n"
    "         content changed gets the next version (new files version 1) and is written to\n"
    "         OUT/files under its versioned name; OUT/files/crc_pvrf<list name> is the gzip content\n"
    "         list, OUT/version.txt the answer to the version query, OUT/manifest.json what pack\n"
    "         remembers between runs. A pack that changed something names a new list.\n"
    "  --list-name NAME    the new list's name, \"list_\" + data version (default list_<counter>)\n"
    "  --base-url URL      URL the clients fetch files from, ending in \"/\"; default {base}, which\n"
    "                      vorn-devserver replaces with its own files URL (remembered)\n"
    "  --version-info TEXT fourth line of the version answer (remembered; default the data version)\n"
    "  --metadata FILE     JSON object: plain name -> metadata text for the list lines (remembered)\n"
    "package  writes the app package OUT (a folder, or a zip if OUT ends in .zip) with every file\n"
    "         of SRC under its versioned name\n"
    "  --manifest FILE     versions from a pack's manifest.json (SRC must match it); default 1\n"
    "  --force             replace an existing OUT\n"
    "\n"
    "Exit status: 0 done, 1 failed (the reason on stderr), 2 bad arguments.\n";

struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for flags)
};

// Options taking a value, and flags, per command.
Args Parse(int argc, char** argv, const std::vector<std::string>& valued, const std::vector<std::string>& flags) {
    Args a;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::string name = arg, value;
            const auto eq = arg.find('=');
            const bool inlineValue = eq != std::string::npos;
            if (inlineValue) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
            bool isValued = false, isFlag = false;
            for (const auto& v : valued) isValued |= v == name;
            for (const auto& f : flags) isFlag |= f == name;
            if (isFlag && !inlineValue) {
                a.options.emplace_back(name, "");
            } else if (isValued) {
                if (!inlineValue) {
                    if (i + 1 >= argc) throw UsageError(name + " needs a value");
                    value = argv[++i];
                }
                for (const auto& [n, v] : a.options)
                    if (n == name) throw UsageError(name + " given twice");
                a.options.emplace_back(name, value);
            } else {
                throw UsageError("unknown option " + arg + " for " + argv[1]);
            }
        } else {
            a.positional.push_back(arg);
        }
    }
    if (a.positional.size() != 2)
        throw UsageError(std::string(argv[1]) + " takes SRC and OUT, got " + std::to_string(a.positional.size()) +
                         " arguments");
    for (const auto& p : a.positional)
        if (p.empty()) throw UsageError("empty path argument");
    return a;
}

int Run(int argc, char** argv) {
    if (argc < 2) throw UsageError("no command");
    const std::string command = argv[1];
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help" || (i == 1 && arg == "help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (command == "pack") {
        const Args a = Parse(argc, argv, {"--list-name", "--base-url", "--version-info", "--metadata"}, {});
        PackOptions o;
        o.src = a.positional[0];
        o.out = a.positional[1];
        for (const auto& [name, value] : a.options) {
            if (name == "--list-name")
                o.listName = value;
            else if (name == "--base-url")
                o.baseUrl = value;
            else if (name == "--version-info")
                o.versionInfo = value;
            else if (name == "--metadata")
                o.metadataFile = value;
        }
        Pack(o);
        return 0;
    }
    if (command == "package") {
        const Args a = Parse(argc, argv, {"--manifest"}, {"--force"});
        PackageOptions o;
        o.src = a.positional[0];
        o.out = a.positional[1];
        for (const auto& [name, value] : a.options) {
            if (name == "--manifest")
                o.manifest = value;
            else if (name == "--force")
                o.force = true;
        }
        Package(o);
        return 0;
    }
    throw UsageError("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const UsageError& e) {
        if (*e.what())
            std::fprintf(stderr, "vorn-content: %s (vorn-content --help shows the usage)\n", e.what());
        else
            std::fputs(kUsage, stderr);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorn-content: %s\n", e.what());
        return 1;
    }
}
