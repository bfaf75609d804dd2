/*
 * Drives an event-based XML parser with a delegate that writes down what it is told, then compares
 * the record with the expected sequence. The delegate can also end a parse from inside a callback,
 * by asking the parser to stop or by throwing, and the tests check that no event follows and that
 * the parser reports why. Parser and delegate refer to each other, which the fixture sets up.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/files/file_utils.h"
#include "engine/files/sax_parser.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes every event as one line; can be told to stop or throw at a given element.
class Recorder : public ve::SaxDelegate {
public:
    ve::SaxParser* parser = nullptr;
    std::string stopAt;
    std::string throwAt;
    std::vector<std::string> events;

    void startElement(const std::string& name, const ve::SaxAttributes& attributes) override {
        std::string line = "start " + name;
        for (const auto& a : attributes) line += " " + a.name + "=" + a.value;
        events.push_back(line);
        // The event is recorded before this, so after a stop or a throw the last entry is the
        // start of the element that caused it. stop returns to the handler, which runs on to its
        // end.
        if (name == stopAt) parser->stop("stopped at " + name);
        if (name == throwAt) throw std::runtime_error("boom");
    }
    void endElement(const std::string& name) override { events.push_back("end " + name); }
    void text(const std::string& chars) override { events.push_back("text [" + chars + "]"); }
};

struct SaxTest : ::testing::Test {
    // Must be declared before parser: members are built in this order and the parser is given a
    // reference to it. The constructor then supplies the pointer back, which stop needs.
    Recorder recorder;
    ve::SaxParser parser{recorder};
    SaxTest() { recorder.parser = &parser; }
};

TEST_F(SaxTest, EventsComeInDocumentOrderWithTextInOnePiece) {
    const std::string xml =
        "<anim name=\"walk\" fps='24'>"
        "<frame i=\"1\" tag=\"a&amp;b\"/>"
        "one &amp; two<![CDATA[<three>]]>&#x41;"
        "<frame i=\"2\">x</frame>"
        "</anim>";
    ASSERT_TRUE(parser.parse(xml)) << parser.error();
    // The entity, the CDATA section and the character reference &#x41;, an "A", are joined with
    // the text around them into one event, sent before the next element starts.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{
                                   "start anim name=walk fps=24",
                                   "start frame i=1 tag=a&b",
                                   "end frame",
                                   "text [one & two<three>A]",
                                   "start frame i=2",
                                   "text [x]",
                                   "end frame",
                                   "end anim",
                               }));
}

TEST_F(SaxTest, FindAttribute) {
    ve::SaxAttributes attrs = {{"x", "1"}, {"y", ""}};
    // An attribute with an empty value is still found; a null pointer means only that the name is
    // absent.
    ASSERT_NE(ve::findAttribute(attrs, "y"), nullptr);
    EXPECT_EQ(*ve::findAttribute(attrs, "x"), "1");
    EXPECT_EQ(ve::findAttribute(attrs, "z"), nullptr);
}

TEST_F(SaxTest, StopEndsTheParseAndNoEventFollows) {
    recorder.stopAt = "bad";
    EXPECT_FALSE(parser.parse("<a>\n<b/>\n<bad/>\n<c/>\n</a>"));
    EXPECT_EQ(parser.error(), "line 3: stopped at bad");
    EXPECT_EQ(recorder.events.back(), "start bad");  // not even the empty element's end
}

TEST_F(SaxTest, ExceptionInADelegateIsAFailure) {
    recorder.throwAt = "b";
    // The exception must not leave parse: it becomes a false result and an error text, and neither
    // the "t" nor the later elements are reported.
    EXPECT_FALSE(parser.parse("<a><b>t</b><c/></a>"));
    EXPECT_NE(parser.error().find("handler failed"), std::string::npos) << parser.error();
    EXPECT_EQ(recorder.events.back(), "start b");
}

TEST_F(SaxTest, MalformedXmlIsAFailureAndTheParserCanBeReused) {
    EXPECT_FALSE(parser.parse("<a>\n<b></a>"));
    EXPECT_EQ(parser.error(), "line 2: mismatched tag");
    // The length of 8 keeps the zero byte in the text; without it the string would end after "<a>"
    // and test a different error.
    EXPECT_FALSE(parser.parse(std::string("<a>\0</a>", 8)));
    EXPECT_FALSE(parser.error().empty());

    // Events from the failed parses are still in the recorder, which the parser does not clear.
    // Its error text, by contrast, must be emptied by the next successful parse.
    recorder.events.clear();
    ASSERT_TRUE(parser.parse("<ok/>"));
    EXPECT_EQ(parser.error(), "");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start ok", "end ok"}));
}

TEST_F(SaxTest, ParseFileReadsThroughFileUtils) {
    vorn::test::TempDir dir;
    dir.write("pkg/fx.xml", "<fx/>");
    ASSERT_TRUE(ve::FileUtils::getInstance()->setPackagePath(dir.path() + "pkg"));
    ve::FileUtils::getInstance()->setPopupNotify(false);
    EXPECT_TRUE(parser.parseFile("fx.xml"));
    EXPECT_FALSE(parser.parseFile("none.xml"));
    EXPECT_EQ(parser.error(), "cannot read none.xml");
    // Destroyed so that the package under this temporary directory is not carried into later
    // tests.
    ve::FileUtils::destroyInstance();
}

}  // namespace
