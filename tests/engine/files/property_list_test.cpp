/*
 * Feeds property list text to the parser and checks the resulting value tree, the reasons given
 * for refused input, and the conversion of that tree into reference-counted objects. Most
 * documents are built in memory; a few go through the file singleton, so those tests set a package
 * first and destroy the instance at the end. Tests that create objects drain the autorelease pool
 * last, after the final use of the bare pointers they were given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/autorelease_pool.h"
#include "engine/base/value_objects.h"
#include "engine/files/file_utils.h"
#include "engine/files/property_list.h"
#include "tests/support/temp_dir.h"

using ve::PlistValue;
using Type = ve::PlistValue::Type;

namespace {

// Puts the body inside the complete XML header and doctype, so documents made here also test that
// the parser gets past those. The malformed cases below pass bare <plist> text instead.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// Several callers leave error null, so the parser has to accept a null pointer there.
bool parse(const std::string& text, PlistValue& out, std::string* error = nullptr) {
    return ve::parsePropertyList(text.data(), text.size(), out, error);
}

TEST(PropertyList, ReadsEveryType) {
    const std::string doc = plist(R"(<dict>
  <key>zeta</key><string>fish &amp; chips &#xE9;</string>
  <key>count</key><integer> -42 </integer>
  <key>big</key><integer>9007199254740993</integer>
  <key>ratio</key><real>1.5</real>
  <key>exp</key><real>-2e3</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>when</key><date>2013-04-01T12:00:00Z</date>
  <key>blob</key><data>
    SGVs
    bG8=
  </data>
  <key>list</key><array><integer>1</integer><dict><key>k</key><string>v</string></dict><array/></array>
  <key>none</key><dict/>
  <key>blank</key><string/>
  <key>alpha</key><string>  kept as written  </string>
</dict>)");
    PlistValue root;
    std::string error;
    ASSERT_TRUE(parse(doc, root, &error)) << error;
    ASSERT_EQ(root.type(), Type::Dict);
    // The keys must come back in document order. The document starts with zeta and ends with alpha
    // so that a sorted container would be noticed.
    EXPECT_EQ(root.keys(), (std::vector<std::string>{"zeta", "count", "big", "ratio", "exp", "on", "off", "when",
                                                     "blob", "list", "none", "blank", "alpha"}));
    EXPECT_EQ(root.get("zeta").type(), Type::String);
    EXPECT_EQ(root.get("zeta").asString(), "fish & chips \xc3\xa9");
    EXPECT_EQ(root.get("count").type(), Type::Integer);
    // The blanks around -42 in the document are dropped for numbers, whereas the string under
    // alpha keeps its own.
    EXPECT_EQ(root.get("count").asInt(), -42);
    // This is 2^53 + 1, the first positive whole number a double cannot hold; converted through
    // one it would end in 992.
    EXPECT_EQ(root.get("big").asInt(), 9007199254740993LL);  // not squeezed through a double
    EXPECT_EQ(root.get("ratio").type(), Type::Real);
    EXPECT_DOUBLE_EQ(root.get("ratio").asDouble(), 1.5);
    EXPECT_DOUBLE_EQ(root.get("exp").asDouble(), -2000);
    EXPECT_EQ(root.get("on").type(), Type::Boolean);
    EXPECT_TRUE(root.get("on").asBool());
    // The fallback passed is true, so the false can only come from the stored value.
    EXPECT_FALSE(root.get("off").asBool(true));
    EXPECT_EQ(root.get("when").type(), Type::Date);
    EXPECT_EQ(root.get("when").asString(), "2013-04-01T12:00:00Z");
    EXPECT_EQ(root.get("blob").type(), Type::Data);
    // The base64 text is spread over two indented lines, so white space inside it must be skipped.
    // Eight characters, one of them padding, give five bytes.
    EXPECT_EQ(std::string(root.get("blob").bytes().begin(), root.get("blob").bytes().end()), "Hello");

    const PlistValue& list = root.get("list");
    ASSERT_EQ(list.type(), Type::Array);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.at(0).asInt(), 1);
    EXPECT_EQ(list.at(1).get("k").asString(), "v");
    EXPECT_TRUE(list.at(2).isArray());
    EXPECT_EQ(list.at(2).size(), 0u);
    // An index past the end yields a null value instead of failing, so lookups can be chained
    // without checking sizes first.
    EXPECT_TRUE(list.at(3).isNull());

    EXPECT_TRUE(root.get("none").isDict());
    EXPECT_EQ(root.get("none").size(), 0u);
    EXPECT_EQ(root.get("blank").type(), Type::String);
    EXPECT_EQ(root.get("blank").asString(), "");
    EXPECT_EQ(root.get("alpha").asString(), "  kept as written  ");
    // find and get differ on an absent key: find returns a null pointer, get a value whose
    // isNull() is true.
    EXPECT_EQ(root.find("absent"), nullptr);
    EXPECT_TRUE(root.get("absent").isNull());
}

TEST(PropertyList, RepeatedKeyKeepsItsPlaceAndTakesTheLastValue) {
    PlistValue root;
    ASSERT_TRUE(parse(plist("<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
                            "<key>a</key><integer>3</integer></dict>"),
                      root));
    // The second "a" replaces 1 with 3 but adds no key, so "a" still stands before "b".
    EXPECT_EQ(root.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(root.get("a").asInt(), 3);
}

TEST(PropertyList, ConversionsEffectFilesRelyOn) {
    struct Case {
        PlistValue value;
        double asDouble;
        int64_t asInt;
        bool asBool;
    } cases[] = {
        {PlistValue::string("2.5"), 2.5, 2, true},  {PlistValue::string("0"), 0, 0, false},
        {PlistValue::string("true"), -1, -1, true},  // not a number: the fallbacks
        {PlistValue::string("abc"), -1, -1, false}, {PlistValue::real(-3.75), -3.75, -3, true},
        {PlistValue::real(1e300), 1e300, -1, true},  // no integer value
        {PlistValue::integer(7), 7, 7, true},       {PlistValue::boolean(true), 1, 1, true},
        {PlistValue::array(), -1, -1, false},
    };
    // The fallback of -1 marks the conversions that have no result, such as an array read as a
    // number. Reals and numeric text lose their fraction towards zero: -3.75 gives -3, not -4.
    // Text is judged separately as a boolean, so "true" counts as true although it has no numeric
    // value.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.value.asDouble(-1), c.asDouble);
        EXPECT_EQ(c.value.asInt(-1), c.asInt);
        EXPECT_EQ(c.value.asBool(false), c.asBool);
    }
}

TEST(PropertyList, MalformedInputFailsWithAReason) {
    struct Case {
        // A std::string because the last row is built at run time from 300 repeated characters.
        std::string text;
        const char* reason;
    } cases[] = {
        {"", "no element found"},
        {"<plist><dict><key>a</key>", "no element found"},
        {"<plist><array><string>x</array></plist>", "mismatched tag"},
        {"<dict></dict>", "root element is <dict>"},
        {"<plist></plist>", "empty <plist>"},
        {"<plist><string>a</string><string>b</string></plist>", "more than one value"},
        {"<plist><dict><key>a</key></dict></plist>", "key \"a\" has no value"},
        {"<plist><dict><string>x</string></dict></plist>", "without a <key>"},
        {"<plist><dict><key>a</key><key>b</key></dict></plist>", "<key> follows <key>"},
        {"<plist><key>a</key></plist>", "<key> outside <dict>"},
        {"<plist><array><key>a</key></array></plist>", "<key> outside <dict>"},
        {"<plist><string><string>x</string></string></plist>", "<string> inside <string>"},
        {"<plist><foo/></plist>", "unknown element <foo>"},
        {"<plist><array>loose text</array></plist>", "text outside a value"},
        {"<plist><integer>12x</integer></plist>", "bad <integer>"},
        {"<plist><integer></integer></plist>", "bad <integer>"},
        {"<plist><integer>99999999999999999999</integer></plist>", "bad <integer>"},
        {"<plist><real></real></plist>", "bad <real>"},
        {"<plist><real>1.5.5</real></plist>", "bad <real>"},
        {"<plist><true>yes</true></plist>", "<true> must be empty"},
        {"<plist><data>@@@@</data></plist>", "bad base64"},
        {"<plist><data>QUJD=QQ==</data></plist>", "bad base64"},
        {"<plist><data>QUJDR</data></plist>", "bad base64"},
        {std::string(300, '<'), "not well-formed"},
    };
    for (const Case& c : cases) {
        // Starts with a value so that the isNull check below proves a failed parse clears the
        // output and leaves nothing old or half built in it.
        PlistValue out = PlistValue::string("stale");
        std::string error;
        EXPECT_FALSE(parse(c.text, out, &error)) << c.text;
        // The reason is searched for anywhere in the message, because a line number stands in
        // front of it.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
        EXPECT_TRUE(out.isNull()) << c.text;
    }
}

TEST(PropertyList, ErrorsNameTheLine) {
    PlistValue out;
    std::string error;
    EXPECT_FALSE(parse("<plist>\n<dict>\n<key>a</key>\n<integer>x</integer>\n</dict>\n</plist>", out, &error));
    EXPECT_EQ(error.rfind("line 4: ", 0), 0u) << error;
}

TEST(PropertyList, DeepNestingIsRefusedNotACrash) {
    std::string open, close;
    // Every tag is matched, so the text is well-formed and only a limit on depth can refuse it.
    for (int i = 0; i < 100000; ++i) {
        open += "<array>";
        close += "</array>";
    }
    PlistValue out;
    std::string error;
    EXPECT_FALSE(parse("<plist>" + open + close + "</plist>", out, &error));
    EXPECT_NE(error.find("nesting too deep"), std::string::npos) << error;

    // Within the limit is fine.
    open.resize(7 * 200);
    // An opening tag has 7 characters and a closing one 8, so the two cuts leave 200 whole tags of
    // each kind and the text stays balanced.
    close.resize(8 * 200);
    ASSERT_TRUE(parse("<plist>" + open + close + "</plist>", out, &error)) << error;
    EXPECT_TRUE(out.isArray());
}

TEST(PropertyList, ReadsThroughFileUtils) {
    vorn::test::TempDir dir;
    dir.write("pkg/fx/spark.plist", plist("<dict><key>duration</key><real>0.25</real></dict>"));
    dir.write("pkg/fx/bad.plist", plist("<dict><key>duration</key></dict>"));
    ASSERT_TRUE(ve::FileUtils::getInstance()->setPackagePath(dir.path() + "pkg"));
    ve::FileUtils::getInstance()->setPopupNotify(false);

    PlistValue v;
    std::string error;
    ASSERT_TRUE(ve::readPropertyList("fx/spark.plist", v, &error)) << error;
    EXPECT_DOUBLE_EQ(v.get("duration").asDouble(), 0.25);

    EXPECT_FALSE(ve::readPropertyList("fx/none.plist", v, &error));
    // A file that cannot be read has no line to report, so the message holds just the name; a
    // parse error puts the name before the line number.
    EXPECT_EQ(error, "cannot read fx/none.plist");
    EXPECT_FALSE(ve::readPropertyList("fx/bad.plist", v, &error));
    EXPECT_EQ(error.rfind("fx/bad.plist: line ", 0), 0u) << error;
    ve::FileUtils::destroyInstance();
}

TEST(PropertyList, BecomesObjectsWithEveryScalarAsText) {
    const std::string doc = plist(R"(<dict>
  <key>frame</key><integer>15</integer>
  <key>big</key><integer>-9007199254740993</integer>
  <key>alpha</key><real>0.1</real>
  <key>whole</key><real>45.0</real>
  <key>tiny</key><real>1e-300</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>name</key><string>spark.png</string>
  <key>when</key><date>2013-04-01T12:00:00Z</date>
  <key>blob</key><data>SGk=</data>
  <key>KeyFrames</key><array><dict><key>x</key><real>-2.5</real></dict><string>second</string></array>
</dict>)");
    PlistValue root;
    ASSERT_TRUE(parse(doc, root));
    // The RefPtr keeps the whole tree alive. dict and frames below are bare pointers into it.
    ve::RefPtr<ve::Ref> tree = ve::toObjectTree(root);
    auto* dict = dynamic_cast<ve::DictObject*>(tree.get());
    ASSERT_NE(dict, nullptr);
    struct Case {
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"frame", "15"}, {"big", "-9007199254740993"}, {"alpha", "0.1"},  // the shortest text of the double
        {"whole", "45"}, {"tiny", "1e-300"},           {"on", "1"},
        {"off", "0"},    {"name", "spark.png"},        {"when", "2013-04-01T12:00:00Z"},
        {"blob", "Hi"},
    };
    // Each scalar is stored as text: a true becomes "1", 45.0 loses its fraction, the large
    // integer keeps all its digits, and data appears as its decoded bytes, not as base64.
    for (const Case& c : cases) EXPECT_EQ(dict->stringForKey(c.key), c.text) << c.key;
    auto* frames = dict->get<ve::ArrayObject>("KeyFrames");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->count(), 2u);
    ASSERT_NE(frames->at<ve::DictObject>(0), nullptr);
    // The number makes a round trip, from the real -2.5 to text and back through floatValue.
    EXPECT_FLOAT_EQ(frames->at<ve::DictObject>(0)->get<ve::StringObject>("x")->floatValue(), -2.5f);
    EXPECT_EQ(frames->at<ve::StringObject>(1)->str(), "second");
    EXPECT_EQ(frames->at<ve::DictObject>(1), nullptr) << "a string is no dict";
    // Typed lookups give null both for an index past the end and for an object of another type,
    // while stringForKey gives an empty string for a missing key.
    EXPECT_EQ(frames->objectAt(2), nullptr);
    EXPECT_EQ(dict->get<ve::ArrayObject>("frame"), nullptr);
    EXPECT_EQ(dict->stringForKey("missing"), "");
    // The tree is given up before the pool is drained. From here on dict and frames must not be
    // used.
    tree = {};
    ve::AutoreleasePool::current().drain();
}

TEST(PropertyList, StringObjectsReadNumbersAsStrtodAndAtoiDo) {
    struct Case {
        const char* text;
        double real;
        int integer;
    };
    // Reading stops at the first character that does not fit, so "1e3" is 1000 as a double but 1
    // as an int, and " 7px" is 7 for both. Values beyond int end at its limits. The lowest is
    // written as a subtraction because 2147483648 is itself no int.
    const Case cases[] = {
        {"15", 15, 15},
        {"0.5", 0.5, 0},
        {"-1.75", -1.75, -1},
        {" 7px", 7, 7},
        {"", 0, 0},
        {"abc", 0, 0},
        {"1e3", 1000, 1},
        {"99999999999", 99999999999.0, 2147483647},
        {"-99999999999", -99999999999.0, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        // Nothing here deletes the object; the drain after the loop comes once the last pointer
        // has been used.
        ve::StringObject* s = ve::StringObject::create(c.text);
        EXPECT_DOUBLE_EQ(s->doubleValue(), c.real) << '"' << c.text << '"';
        EXPECT_EQ(s->intValue(), c.integer) << '"' << c.text << '"';
    }
    ve::AutoreleasePool::current().drain();
}

TEST(PropertyList, DictionaryFilesNeedADictAtTheRoot) {
    vorn::test::TempDir dir;
    dir.write("pkg/fx/ok.plist", plist("<dict><key>FPS</key><integer>30</integer></dict>"));
    dir.write("pkg/fx/list.plist", plist("<array><string>a</string></array>"));
    dir.write("pkg/fx/text.plist", "FPS = 30\n");
    ASSERT_TRUE(ve::FileUtils::getInstance()->setPackagePath(dir.path() + "pkg"));
    ve::FileUtils::getInstance()->setPopupNotify(false);
    std::string error;
    ve::DictObject* ok = ve::readDictionaryFile("fx/ok.plist", &error);
    ASSERT_NE(ok, nullptr) << error;
    EXPECT_EQ(ok->stringForKey("FPS"), "30");
    // All failures return null and name the file, whether the root has the wrong type, the text is
    // no XML or the file is missing. For broken XML only the prefix is compared, as the rest is
    // the parser's wording.
    EXPECT_EQ(ve::readDictionaryFile("fx/list.plist", &error), nullptr);
    EXPECT_EQ(error, "fx/list.plist: the root is not a <dict>");
    EXPECT_EQ(ve::readDictionaryFile("fx/text.plist", &error), nullptr);
    EXPECT_EQ(error.rfind("fx/text.plist: ", 0), 0u) << error;
    EXPECT_EQ(ve::readDictionaryFile("fx/none.plist", &error), nullptr);
    EXPECT_EQ(error, "cannot read fx/none.plist");
    // ok comes from the pool's care, so it must not be touched after this.
    ve::AutoreleasePool::current().drain();
    ve::FileUtils::destroyInstance();
}

}  // namespace
