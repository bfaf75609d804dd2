// The script reference cannot drift from what the game binds. The game starts for real (the
// surface entries: GameApp's binding registration, the patch scene's patch-mode state, then its
// game-mode state); every class table and global of both states is collected and held against
// what the reference pages list, both ways.
//
// How the pages name what they document (the rules this test reads them by):
// - A table documents script names when the first cell of its header is "Function", "Method",
//   "Function / method", "Field" or "Global" (names in its first column), "Class" (the class in
//   the first column, names in the second) or a name in backticks (the names of that class or
//   table in the first column). Other tables ("Option", "Key", "Callback": functions scripts
//   write themselves) are not read.
// - Each backticked span of a names cell is one name: `name`, `name(...)`, `Owner.name(...)`,
//   `Owner:name(...)`, or `var:name(...)` with an object variable in lower case.
// - A name without an owner belongs to the owner named last in the same table, else to the
//   section's: the names a heading gives in backticks, else those of its comma-separated parts
//   that are bound names; a heading without any keeps its parent's. A "Global" table's names
//   are globals.
// - On the class pages (lua-api.md, touch.md), `Owner:name(...)` and `Owner.name(...)` with an
//   owner in upper case document the name wherever they stand, in prose too. (The other pages
//   name Java classes and methods in their prose.)
// - A constant (a global number) is documented by its name in backticks anywhere in the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/app/application.h"
#include "engine/app/director.h"
#include "engine/app/gl_view.h"
#include "engine/app/jni/renderer_jni.h"
#include "engine/base/autorelease_pool.h"
#include "engine/files/file_utils.h"
#include "engine/gl/gl_context.h"
#include "engine/script/script_engine.h"
#include "patch/vorn_patcher.h"
#include "platform/app_settings.h"
#include "tests/support/temp_dir.h"

namespace {

// The pages of the script reference; the class pages first.
const char* const kPages[] = {"docs/lua-api.md", "docs/touch.md", "docs/boot.md", "docs/bridge.md", "docs/sdk.md"};
constexpr size_t kClassPages = 2;

// Bound on purpose and left out of the pages ("Owner.name", or a global's name), each with its
// reason. None so far: every name the game binds is one a script may use.
const std::map<std::string, std::string> kInternals = {};

enum Mode { kPatchMode, kGameMode };

// ------------------------------------------------------------------ what the game binds

struct BoundClass {
    std::string base;           // "" for a root class
    std::set<std::string> own;  // functions and fields put on this class itself
};

struct Bound {
    std::map<std::string, BoundClass> classes;
    std::map<std::string, std::set<std::string>> tables;  // global tables and modules: their keys
    std::map<std::string, std::string> globals;           // other globals: their Lua type
    std::set<std::string> standard;                       // the globals of Lua's own libraries
    std::set<std::string> inMode[2];                      // every global name of each state

    bool isClass(const std::string& n) const { return classes.count(n) > 0; }
    bool isTable(const std::string& n) const { return tables.count(n) > 0; }
    bool isName(const std::string& n) const {
        return isClass(n) || isTable(n) || globals.count(n) > 0 || standard.count(n) > 0;
    }
    // The class and its bases, the class first.
    std::vector<std::string> chain(const std::string& cls) const {
        std::vector<std::string> out;
        for (std::string c = cls; !c.empty() && classes.count(c); c = classes.at(c).base) out.push_back(c);
        return out;
    }
    // Whether owner.member exists for a script (for a class: on it or inherited).
    bool has(const std::string& owner, const std::string& member) const {
        if (owner.empty()) return globals.count(member) || isClass(member) || isTable(member) || standard.count(member);
        if (isClass(owner)) {
            for (const std::string& c : chain(owner))
                if (classes.at(c).own.count(member)) return true;
            return false;
        }
        auto t = tables.find(owner);
        return t != tables.end() && t->second.count(member);
    }
};

// The string keys of the table at idx.
std::set<std::string> KeysOf(lua_State* L, int idx) {
    if (idx < 0) idx = lua_gettop(L) + 1 + idx;
    std::set<std::string> out;
    lua_pushnil(L);
    while (lua_next(L, idx)) {
        if (lua_type(L, -2) == LUA_TSTRING) out.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    return out;
}

// What Lua's own libraries put in a fresh state: global -> its keys when it is a table.
std::map<std::string, std::set<std::string>> StandardGlobals() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::map<std::string, std::set<std::string>> out;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING)
            out[lua_tostring(L, -2)] = lua_istable(L, -1) ? KeysOf(L, -1) : std::set<std::string>{};
        lua_pop(L, 1);
    }
    lua_close(L);
    return out;
}

// Adds what the state binds to `bound`.
void Collect(lua_State* L, Mode mode, Bound& bound) {
    const int top = lua_gettop(L);
    const auto standard = StandardGlobals();
    for (const auto& [name, keys] : standard) bound.standard.insert(name);

    // Classes: the binding's records, by name; each record's base is another record.
    std::map<const void*, std::string> recordNames;
    lua_getfield(L, LUA_REGISTRYINDEX, "ve.classes");
    const int records = lua_gettop(L);
    if (lua_istable(L, records)) {
        lua_pushnil(L);
        while (lua_next(L, records)) {
            recordNames[lua_topointer(L, -1)] = lua_tostring(L, -2);
            lua_pop(L, 1);
        }
        lua_pushnil(L);
        while (lua_next(L, records)) {
            BoundClass& c = bound.classes[lua_tostring(L, -2)];
            for (const char* part : {"own", "ownFields"}) {
                lua_getfield(L, -1, part);
                if (lua_istable(L, -1))
                    for (const std::string& k : KeysOf(L, -1)) c.own.insert(k);
                lua_pop(L, 1);
            }
            lua_getfield(L, -1, "base");
            if (lua_istable(L, -1)) c.base = recordNames[lua_topointer(L, -1)];
            lua_pop(L, 2);
        }
    }
    lua_settop(L, top);

    lua_getfield(L, LUA_REGISTRYINDEX, "ve.classtables");
    const int classTables = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) != LUA_TSTRING) {
            lua_pop(L, 1);
            continue;
        }
        const std::string name = lua_tostring(L, -2);
        bound.inMode[mode].insert(name);
        lua_pushvalue(L, -1);
        lua_rawget(L, classTables);
        const bool isClass = lua_toboolean(L, -1);
        lua_pop(L, 1);
        auto std = standard.find(name);
        if (isClass) {
            // recorded above
        } else if (name == "_G") {
            // the globals themselves
        } else if (std != standard.end()) {
            // Lua's own: only what was added to its tables counts.
            if (lua_istable(L, -1))
                for (const std::string& k : KeysOf(L, -1))
                    if (!std->second.count(k)) bound.tables[name].insert(k);
        } else if (lua_istable(L, -1)) {
            for (const std::string& k : KeysOf(L, -1)) bound.tables[name].insert(k);
        } else {
            bound.globals[name] = luaL_typename(L, -1);
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);

    // Modules offered to require without a global: loaded here to see their functions.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    const std::set<std::string> preload = KeysOf(L, -1);
    lua_settop(L, top);
    for (const std::string& name : preload) {
        lua_getglobal(L, "require");
        lua_pushstring(L, name.c_str());
        ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0) << lua_tostring(L, -1);
        if (lua_istable(L, -1))
            for (const std::string& k : KeysOf(L, -1)) bound.tables[name].insert(k);
        lua_settop(L, top);
    }
}

// ------------------------------------------------------------------ what the pages document

struct Place {
    std::string page;
    int line = 0;
    std::string Text() const { return page + ":" + std::to_string(line); }
};

struct Documented {
    std::map<std::pair<std::string, std::string>, Place> names;  // (owner, name); owner "" for globals
    std::map<std::string, Place> owners;                         // classes and tables named as owners
    std::map<std::string, Place> spanNames;                      // every identifier inside backticks
    struct ModeClaim {
        std::string name;
        bool patch, game;
        Place where;
    };
    std::vector<ModeClaim> modes;
    std::vector<std::string> errors;  // lines the rules cannot read
};

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The cells of a table row ("\|" is a bar inside a cell).
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

std::vector<std::string> Spans(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = text.find('`'); at != std::string::npos;) {
        const size_t end = text.find('`', at + 1);
        if (end == std::string::npos) break;
        out.push_back(text.substr(at + 1, end - at - 1));
        at = text.find('`', end + 1);
    }
    return out;
}

const std::regex kIdentifier("[A-Za-z_][A-Za-z0-9_]*");
// `name`, `name(...)`, `Owner.name(...)`, `Owner:name(...)`, with text after the name allowed
// only inside the parentheses.
const std::regex kEntry(R"(^(?:([A-Za-z_][A-Za-z0-9_]*)([.:]))?([A-Za-z_][A-Za-z0-9_]*)\s*(\(.*\))?$)");

class PageReader {
public:
    PageReader(const Bound& bound, Documented& out) : m_bound(bound), m_out(out) {}

    // proseNames: the page's `Owner:name(...)` outside tables counts too.
    void Read(const std::string& page, const std::string& text, bool proseNames) {
        std::istringstream in(text);
        std::string line;
        std::vector<std::pair<int, std::vector<std::string>>> headings;  // level, owners
        std::vector<std::string> header;                                 // of the table being read
        bool inTable = false, inCode = false;
        std::string running;  // the owner named last in this table
        Place place{page, 0};
        while (std::getline(in, line)) {
            ++place.line;
            if (line.rfind("```", 0) == 0) inCode = !inCode;
            if (inCode || line.rfind("    ", 0) == 0) {  // code: examples, not the reference
                inTable = false;
                continue;
            }
            for (const std::string& span : Spans(line)) {
                for (std::sregex_iterator i(span.begin(), span.end(), kIdentifier), e; i != e; ++i)
                    m_out.spanNames.emplace(i->str(), place);
                // The class pages' `Owner:name(...)` documents the name wherever it stands.
                std::smatch m;
                if (proseNames && std::regex_match(span, m, kEntry) && m[1].length() && m[4].length() &&
                    std::isupper(static_cast<unsigned char>(m[1].str()[0]))) {
                    m_out.names.emplace(std::make_pair(m[1].str(), m[3].str()), place);
                    m_out.owners.emplace(m[1].str(), place);
                }
            }
            if (line.rfind('#', 0) == 0) {
                const size_t level = line.find_first_not_of('#');
                while (!headings.empty() && headings.back().first >= static_cast<int>(level)) headings.pop_back();
                std::vector<std::string> owners = HeadingOwners(Trim(line.substr(level)));
                if (owners.empty() && !headings.empty()) owners = headings.back().second;
                for (const std::string& o : owners) m_out.owners.emplace(o, place);
                headings.emplace_back(static_cast<int>(level), owners);
                inTable = false;
                continue;
            }
            if (line.rfind('|', 0) != 0) {
                inTable = false;
                continue;
            }
            const std::vector<std::string> cells = Cells(line);
            if (!inTable) {
                inTable = true;
                header = cells;
                running = headings.empty() || headings.back().second.empty() ? "" : headings.back().second[0];
                continue;
            }
            if (cells.empty() || cells[0].rfind("---", 0) == 0) continue;
            Row(header, cells, running, place);
        }
    }

private:
    std::vector<std::string> HeadingOwners(const std::string& text) {
        std::vector<std::string> owners;
        for (const std::string& span : Spans(text))
            if (std::regex_match(span, kIdentifier)) owners.push_back(span);
        if (!owners.empty()) return owners;
        std::istringstream parts(text);
        std::string part;
        while (std::getline(parts, part, ',')) {
            part = Trim(part);
            if (std::regex_match(part, kIdentifier) && m_bound.isName(part)) owners.push_back(part);
        }
        return owners;
    }

    void Row(const std::vector<std::string>& header, const std::vector<std::string>& cells, std::string& running,
             const Place& place) {
        const std::string kind = header.empty() ? "" : header[0];
        static const std::set<std::string> kNameColumns = {"Function", "Method", "Function / method",
                                                           "function", "Field",  "Global"};
        size_t column = 0;
        const bool globalsTable = kind == "Global";
        if (kind == "Class") {
            const std::vector<std::string> spans = Spans(cells[0]);
            running = spans.empty() ? cells[0] : spans[0];
            m_out.owners.emplace(running, place);
            column = 1;
        } else if (kind.size() > 2 && kind.front() == '`' && kind.back() == '`') {
            running = kind.substr(1, kind.size() - 2);
            m_out.owners.emplace(running, place);
        } else if (!kNameColumns.count(kind)) {
            return;
        }
        if (column >= cells.size()) return;
        const std::vector<std::string> spans = Spans(cells[column]);
        if (spans.empty()) m_out.errors.push_back(place.Text() + ": a row without a name in backticks");
        std::vector<std::string> names;
        for (const std::string& span : spans) {
            std::smatch m;
            if (!std::regex_match(span, m, kEntry)) {
                m_out.errors.push_back(place.Text() + ": `" + span + "` is not a script name");
                continue;
            }
            std::string owner = globalsTable ? "" : running;
            const std::string prefix = m[1];
            if (!prefix.empty()) {
                const bool variable = std::islower(static_cast<unsigned char>(prefix[0])) && !m_bound.isName(prefix);
                if (!variable) {
                    owner = prefix;
                    running = prefix;
                    m_out.owners.emplace(prefix, place);
                }
            }
            if (owner.empty() && !globalsTable) {
                m_out.errors.push_back(place.Text() + ": `" + span + "` has no class or table to belong to");
                continue;
            }
            m_out.names.emplace(std::make_pair(owner, m[3].str()), place);
            names.push_back(owner.empty() ? m[3].str() : owner + "." + m[3].str());
        }
        // The modes a global is bound in: "yes"/"true" or "no" in the columns so named.
        if (globalsTable && names.size() == 1) {
            std::optional<bool> patch, game;
            for (size_t i = 1; i < header.size() && i < cells.size(); ++i) {
                const bool yes = cells[i] == "yes" || cells[i] == "true";
                if (!yes && cells[i] != "no") continue;
                if (header[i] == "Patch mode") patch = yes;
                if (header[i] == "Game mode") game = yes;
            }
            if (patch && game) m_out.modes.push_back({names[0].substr(0, names[0].find('.')), *patch, *game, place});
        }
    }

    const Bound& m_bound;
    Documented& m_out;
};

// ------------------------------------------------------------------ the game, started

class ScriptReference : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.write("PatchScene.lua", "function Update() return START_GAME and 1 or 0 end");
        m_dir.write("main.lua", "IN_GAME = true");
        ve::FileUtils::getInstance()->setPackagePath(m_dir.path());
        ve::FileUtils::getInstance()->setWritablePath(m_dir.path() + "writable/");
        ve::FileUtils::createDirectories(m_dir.path() + "writable/");
        vorn::SetVersionServerUrl("http://127.0.0.1:9/version.php");  // refused at once
        std::string error;
        m_context = ve::gl::GLContext::create(640, 360, &error);
        ASSERT_TRUE(m_context) << error;
    }
    void TearDown() override {
        VornPatcher::GetInstance()->WaitForPatchThread();
        ve::ScriptEngineManager::getInstance()->removeScriptEngine();
        delete ve::Application::sharedApplication();
        ve::Director::destroyInstance();
        ve::AutoreleasePool::current().drain();
        ve::GLView::sharedView()->reset();
    }
    static lua_State* InstalledState() {
        ve::ScriptEngine* engine = ve::ScriptEngineManager::getInstance()->getScriptEngine();
        return engine ? engine->getLuaState() : nullptr;
    }
    static bool IsTrue(lua_State* L, const char* global) {
        lua_getglobal(L, global);
        const bool yes = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return yes;
    }

    // Both states as the game makes them.
    Bound StartTheGame() {
        Bound bound;
        vorn_on_surface_created();
        vorn_on_surface_changed(640, 360);
        ve::Director* director = ve::Director::getInstance();
        director->mainLoop(1.0f / 30);
        lua_State* L = InstalledState();
        EXPECT_NE(L, nullptr) << "no patch-mode state";
        if (!L) return bound;
        Collect(L, kPatchMode, bound);
        lua_pushboolean(L, 1);
        lua_setglobal(L, "START_GAME");
        for (int i = 0; i < 3 && !IsTrue(InstalledState(), "IN_GAME"); ++i) director->mainLoop(1.0f / 30);
        L = InstalledState();
        EXPECT_TRUE(L && IsTrue(L, "IN_GAME")) << "game mode did not start";
        if (!L) return bound;
        lua_pushnil(L);
        lua_setglobal(L, "IN_GAME");  // the test's own
        Collect(L, kGameMode, bound);
        for (const char* mine : {"IN_GAME", "START_GAME", "Update"}) {
            bound.globals.erase(mine);
            bound.inMode[kPatchMode].erase(mine);
            bound.inMode[kGameMode].erase(mine);
        }
        return bound;
    }

    vorn::test::TempDir m_dir;
    std::unique_ptr<ve::gl::GLContext> m_context;
};

Documented ReadPages(const Bound& bound) {
    Documented doc;
    PageReader reader(bound, doc);
    for (size_t i = 0; i < std::size(kPages); ++i)
        reader.Read(kPages[i], vorn::test::readText(std::string(VORN_SOURCE_DIR) + "/" + kPages[i]), i < kClassPages);
    return doc;
}

bool ConstantLike(const std::string& name) {
    static const std::regex pattern("^(k[A-Z][A-Za-z0-9]*|[A-Z][a-z][A-Za-z0-9]*_[A-Za-z0-9]+)$");
    return std::regex_match(name, pattern);
}

TEST_F(ScriptReference, EveryBoundNameIsDocumentedAndEveryDocumentedNameIsBound) {
    const Bound bound = StartTheGame();
    ASSERT_FALSE(bound.classes.empty());
    const Documented doc = ReadPages(bound);
    for (const std::string& e : doc.errors) ADD_FAILURE() << e;

    auto internal = [](const std::string& owner, const std::string& name) {
        return kInternals.count(owner.empty() ? name : owner + "." + name) > 0;
    };
    auto documented = [&](const std::string& owner, const std::string& name) {
        return doc.names.count({owner, name}) > 0;
    };
    std::vector<std::string> missing, stale;

    for (const auto& [cls, info] : bound.classes) {
        if (!doc.owners.count(cls) && !internal("", cls)) missing.push_back("class " + cls);
        for (const std::string& m : info.own) {
            if (internal(cls, m)) continue;
            const std::vector<std::string> chain = bound.chain(cls);
            if (std::none_of(chain.begin(), chain.end(), [&](const std::string& c) { return documented(c, m); }))
                missing.push_back(cls + "." + m);
        }
    }
    for (const auto& [table, keys] : bound.tables) {
        if (!doc.owners.count(table) && !bound.standard.count(table) && !internal("", table))
            missing.push_back("table " + table);
        for (const std::string& k : keys)
            if (!documented(table, k) && !internal(table, k)) missing.push_back(table + "." + k);
    }
    for (const auto& [name, type] : bound.globals) {
        if (internal("", name)) continue;
        const bool ok =
            type == "number" ? doc.spanNames.count(name) > 0 : documented("", name) || doc.owners.count(name);
        if (!ok) missing.push_back(name + " (" + type + ")");
    }

    for (const auto& [key, where] : doc.names)
        if (!bound.has(key.first, key.second))
            stale.push_back((key.first.empty() ? "" : key.first + ".") + key.second + " (" + where.Text() + ")");
    for (const auto& [owner, where] : doc.owners)
        if (!bound.isName(owner)) stale.push_back(owner + " (" + where.Text() + ")");
    for (const auto& [name, where] : doc.spanNames)
        if (ConstantLike(name) && !bound.isName(name)) stale.push_back(name + " (" + where.Text() + ")");

    for (const auto& claim : doc.modes) {
        EXPECT_EQ(bound.inMode[kPatchMode].count(claim.name) > 0, claim.patch)
            << claim.name << " in patch mode (" << claim.where.Text() << ")";
        EXPECT_EQ(bound.inMode[kGameMode].count(claim.name) > 0, claim.game)
            << claim.name << " in game mode (" << claim.where.Text() << ")";
    }

    std::string list;
    for (const std::string& m : missing) list += "  missing: " + m + "\n";
    for (const std::string& s : stale) list += "  not bound: " + s + "\n";
    EXPECT_TRUE(missing.empty() && stale.empty()) << missing.size() << " bound names the reference lacks, "
                                                  << stale.size() << " names it gives that nothing binds:\n"
                                                  << list;
}

}  // namespace
