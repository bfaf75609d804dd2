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

// Printed to stdout when help is asked for and to stderr for a UsageError without a message. The
// options named here are parsed from the lists that Run hands to Parse, so a new option has to be
// added in both places and in the loop that stores it.
const char kUsage[] =
    "usage: vorn-content pack SRC OUT [--list-name NAME] [--base-url URL] [--version-info TEXT] [--metadata FILE]\n"
    "                        [--sign-key FILE [--release N] [--expires DURATION] | --no-sign]\n"
    "       vorn-content package SRC OUT [--manifest FILE] [--force]\n"
    "       vorn-content keygen DIR\n"
    "       vorn-content sign OUT [--sign-key FILE] [--release N] [--expires DURATION]\n"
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
    "  --sign-key FILE     sign every pack with this private key (from keygen; remembered): the\n"
    "                      release OUT/files/crc_pvrf<list name>.release is written beside the list\n"
    "  --release N         the release number; default the last one, + 1 when the list is new.\n"
    "                      Clients refuse a number lower than one they installed\n"
    "  --expires DURATION  how long the release is valid, N followed by s, m, h, d or w\n"
    "                      (remembered; default 30d); sign again before it runs out\n"
    "  --no-sign           forget the signing key: no release from now on\n"
    "package  writes the app package OUT (a folder, or a zip if OUT ends in .zip) with every file\n"
    "         of SRC under its versioned name\n"
    "  --manifest FILE     versions from a pack's manifest.json (SRC must match it); default 1\n"
    "  --force             replace an existing OUT\n"
    "keygen   makes a content signing key pair in DIR (made if missing): DIR/content.key, the\n"
    "         private key (readable by its owner only), and DIR/content.pub, the public key as the\n"
    "         text of the build setting VORN_CONTENT_PUBLIC_KEY. An existing key is never replaced\n"
    "sign     signs the current list of the pack in OUT again, with the signing options of pack\n"
    "         (the remembered ones by default): a fresh expiry, or a higher release number\n"
    "\n"
    "Exit status: 0 done, 1 failed (the reason on stderr), 2 bad arguments.\n";

// The command line after the command name, split but not yet interpreted. Both vectors keep the
// order in which the arguments were given, so positional[0] is SRC for pack and package, and the
// single folder for keygen and sign.
struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for flags)
};

// Options taking a value, and flags, per command, and the number of paths it takes.
Args Parse(int argc, char** argv, const std::vector<std::string>& valued, const std::vector<std::string>& flags,
           size_t paths) {
    Args a;
    // Starts at 2 because argv[0] is the program and argv[1] the command.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only arguments longer than "--" that begin with it are options; "--" alone and "-x"
        // count as paths.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::string name = arg, value;
            // Splits at the first "=", so later ones stay in the value: "--metadata=a=b.json"
            // gives the name "--metadata" and the value "a=b.json".
            const auto eq = arg.find('=');
            const bool inlineValue = eq != std::string::npos;
            if (inlineValue) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
            bool isValued = false, isFlag = false;
            for (const auto& v : valued) isValued |= v == name;
            for (const auto& f : flags) isFlag |= f == name;
            // A flag with an inline value matches neither branch, so "--force=1" ends as an
            // unknown option. Flags are not checked for repeats, because giving one twice sets the
            // same bool again.
            if (isFlag && !inlineValue) {
                a.options.emplace_back(name, "");
            } else if (isValued) {
                if (!inlineValue) {
                    if (i + 1 >= argc) throw UsageError(name + " needs a value");
                    // The next argument is taken as it stands, even if it begins with "--", and
                    // the ++i keeps the loop from reading it again as an option or a path.
                    value = argv[++i];
                }
                // A valued option may appear once, whichever of its two forms is used, so no value
                // silently replaces another.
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
    // Counted after the whole line is read, so paths and options may be mixed in any order. The
    // wording covers only the two counts in use, 2 and 1.
    if (a.positional.size() != paths)
        throw UsageError(std::string(argv[1]) + " takes " + (paths == 2 ? "SRC and OUT" : "one folder") + ", got " +
                         std::to_string(a.positional.size()) + " arguments");
    // An empty argument, as from an unset shell variable in quotes, passes the count above and is
    // refused here.
    for (const auto& p : a.positional)
        if (p.empty()) throw UsageError("empty path argument");
    return a;
}

// --sign-key, --release, --expires and --no-sign into o; false for any other option.
bool TakeSigningOption(const std::string& name, const std::string& value, SigningOptions* o) {
    if (name == "--sign-key") {
        // In the manifest an empty keyFile stands for packs that write no release, so an empty
        // value must not get through; --no-sign is the way to ask for that.
        if (value.empty()) throw UsageError("--sign-key needs a file");
        o->keyFile = value;
    } else if (name == "--release") {
        o->release = ParseReleaseOption(value);
    } else if (name == "--expires") {
        // Called only so that a bad duration is refused while the arguments are read; the result
        // is dropped and the text itself is kept, which is also the form the manifest stores.
        ParseDuration("--expires", value);
        o->expiresAfter = value;
    } else if (name == "--no-sign") {
        o->noSign = true;
    } else {
        return false;
    }
    return true;
}

// Picks the command, has Parse check the arguments against that command's own options, copies them
// into its options struct and runs it. Nothing is executed until the whole line has been accepted.
// Returns the exit status 0; failures leave as exceptions for main.
int Run(int argc, char** argv) {
    if (argc < 2) throw UsageError("no command");
    const std::string command = argv[1];
    // Help is looked for before any parsing, so "pack --help" works without the paths. The bare
    // word "help" counts only as the command, which leaves it usable as a folder name.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help" || (i == 1 && arg == "help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (command == "pack") {
        const Args a =
            Parse(argc, argv,
                  {"--list-name", "--base-url", "--version-info", "--metadata", "--sign-key", "--release", "--expires"},
                  {"--no-sign"}, 2);
        PackOptions o;
        o.src = a.positional[0];
        o.out = a.positional[1];
        // The result of TakeSigningOption can be ignored here: Parse has already refused names
        // outside the lists above, and those not handled in this chain are the signing options.
        for (const auto& [name, value] : a.options) {
            if (name == "--list-name")
                o.listName = value;
            else if (name == "--base-url")
                o.baseUrl = value;
            else if (name == "--version-info")
                o.versionInfo = value;
            else if (name == "--metadata")
                o.metadataFile = value;
            else
                TakeSigningOption(name, value, &o.signing);
        }
        Pack(o);
        return 0;
    }
    if (command == "package") {
        const Args a = Parse(argc, argv, {"--manifest"}, {"--force"}, 2);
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
    if (command == "keygen") {
        const Args a = Parse(argc, argv, {}, {}, 1);
        Keygen(KeygenOptions{a.positional[0]});
        return 0;
    }
    if (command == "sign") {
        // --no-sign is not in the lists, so Parse refuses it for this command although
        // TakeSigningOption knows it.
        const Args a = Parse(argc, argv, {"--sign-key", "--release", "--expires"}, {}, 1);
        SignOptions o;
        o.out = a.positional[0];
        for (const auto& [name, value] : a.options) TakeSigningOption(name, value, &o.signing);
        Sign(o);
        return 0;
    }
    throw UsageError("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Exceptions become exit statuses here. The UsageError handler stands before the general
        // one so that bad arguments end with 2 and other failures with 1.
        return Run(argc, argv);
    } catch (const UsageError& e) {
        // A UsageError with an empty message asks for the whole usage text instead of a single
        // line.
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
