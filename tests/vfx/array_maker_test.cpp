// ArrayMaker: the trees it builds from XML, as the animation reader sees them.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/autorelease_pool.h"
#include "engine/base/value_objects.h"
#include "engine/files/sax_parser.h"
#include "vfx/array_maker.h"

namespace {

// A tree as text: dicts {key=value,...} in key order, arrays [a,b], strings "text".
std::string describe(const ve::Ref* r) {
    if (!r) return "null";
    if (auto* s = dynamic_cast<const ve::StringObject*>(r)) return '"' + s->str() + '"';
    std::string out;
    if (auto* a = dynamic_cast<const ve::ArrayObject*>(r)) {
        out = "[";
        for (size_t i = 0; i < a->count(); ++i) out += (i ? "," : "") + describe(a->objectAt(i));
        return out + "]";
    }
    // The trees are expected to hold only strings, arrays and dicts, so whatever is left here is
    // taken as a dict.
    auto* d = dynamic_cast<const ve::DictObject*>(r);
    out = "{";
    bool first = true;
    for (const std::string& k : d->keys()) {
        out += (first ? "" : ",") + k + "=" + describe(d->objectForKey(k));
        first = false;
    }
    return out + "}";
}

struct Parsed {
    bool ok;
    std::string rootArray, rootDict;
};

// The trees are turned into text while the maker and the pool still hold them; the drain
// afterwards may free them, and Parsed keeps only strings. Roots are described even when parsing
// fails, which the malformed case relies on.
Parsed parse(const std::string& xml) {
    ArrayMaker maker;
    ve::SaxParser parser(maker);
    Parsed p;
    p.ok = parser.parse(xml);
    p.rootArray = describe(maker.getRootArray());
    p.rootDict = describe(maker.getRootDict());
    ve::AutoreleasePool::current().drain();
    return p;
}

TEST(ArrayMaker, BuildsTrees) {
    struct Case {
        const char* name;
        std::string xml;
        std::string rootArray, rootDict;
    };
    // The two roots are found independently: each is the first container of its kind at any depth.
    // In the true and false case {r="1"} is therefore both an element of the root array and the
    // root dict. A key also stays in force after its value, so w replaces v under k.
    const Case cases[] = {
        {"a plain list", "<plist><array><string>a</string><integer>2</integer><real>0.5</real></array></plist>",
         R"(["a","2","0.5"])", "null"},
        {"the first array wherever it is",
         "<anim><dict><key>layers</key><array><dict><key>name</key><string>hero</string></dict></array></dict></anim>",
         R"([{name="hero"}])", R"({layers=[{name="hero"}]})"},
        {"true and false become 1 and 0", "<array><true/><false/><dict><key>r</key><true/></dict></array>",
         R"(["1","0",{r="1"}])", R"({r="1"})"},
        {"other elements and attributes mean nothing",
         "<doc x=\"1\"><array a=\"b\"><note>skip</note><string>kept</string><date>no</date></array></doc>",
         R"(["kept"])", "null"},
        {"entities are decoded, whitespace between elements ignored",
         "<array>\n  <string>fish &amp; chips</string>\n  <string> padded </string>\n</array>",
         R"(["fish & chips"," padded "])", "null"},
        {"an empty string adds nothing", "<array><string></string><string/><string>x</string></array>", R"(["x"])",
         "null"},
        {"a key repeated keeps the last value",
         "<dict><key>a</key><string>1</string><key>a</key><string>2</string></dict>", "null", R"({a="2"})"},
        {"values without a key go under the last key read (first none)",
         "<dict><string>lost</string><key>k</key><string>v</string><string>w</string></dict>", "null",
         R"({="lost",k="w"})"},
        {"text at the top level goes nowhere", "<doc><string>alone</string><array/></doc>", "[]", "null"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.xml);
        EXPECT_EQ(p.rootArray, c.rootArray) << c.name;
        EXPECT_EQ(p.rootDict, c.rootDict) << c.name;
    }
}

TEST(ArrayMaker, DeepNestingIsCutAtTheLimit) {
    std::string open, close;
    for (size_t i = 0; i < ArrayMaker::kMaxDepth + 50; ++i) open += "<array>", close += "</array>";
    // The 50 levels past the limit are skipped together with the text in them. With a limit of 3
    // the result would read [[[]]]. The second array sits beside the first, so its "after" must
    // not appear in the root.
    Parsed p = parse("<doc>" + open + "<string>deep</string>" + close + "<array><string>after</string></array></doc>");
    // Going past the limit is not a parse error: the document itself is well formed.
    ASSERT_TRUE(p.ok);
    // kMaxDepth levels are built; the deepest holds nothing (its inner arrays were skipped).
    std::string expected;
    for (size_t i = 0; i < ArrayMaker::kMaxDepth; ++i) expected += "[";
    for (size_t i = 0; i < ArrayMaker::kMaxDepth; ++i) expected += "]";
    EXPECT_EQ(p.rootArray, expected);
}

TEST(ArrayMaker, MalformedXmlKeepsWhatWasBuilt) {
    Parsed p = parse("<array><string>a</string><dict>");
    EXPECT_FALSE(p.ok);
    // The dict was opened but never closed and still shows as {}, so a container joins its parent
    // when it opens. The failure is seen in the parser's result, not in an empty tree.
    EXPECT_EQ(p.rootArray, R"(["a",{}])");
}

}  // namespace
