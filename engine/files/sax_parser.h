#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ve {

struct SaxAttribute {
    std::string name;
    std::string value;
};
using SaxAttributes = std::vector<SaxAttribute>;

// The value of the attribute `name`, or null.
const std::string* findAttribute(const SaxAttributes& attributes, const std::string& name);

// Receives the parse events. Text between two tags arrives in one call (entities decoded),
// whitespace included, just before the next start or end tag.
class SaxDelegate {
public:
    virtual ~SaxDelegate() = default;
    virtual void startElement(const std::string& name, const SaxAttributes& attributes) = 0;
    virtual void endElement(const std::string& name) = 0;
    virtual void text(const std::string& /*chars*/) {}
};

// A thin layer over expat for the engine's XML files (property lists, effects, animations).
// One parser per document. Failures are results: malformed XML, or a delegate calling stop().
class SaxParser {
public:
    explicit SaxParser(SaxDelegate& delegate);
    SaxParser(const SaxParser&) = delete;
    SaxParser& operator=(const SaxParser&) = delete;

    bool parse(const char* data, size_t size);
    bool parse(const std::string& xml) { return parse(xml.data(), xml.size()); }
    // Reads `name` through FileUtils (so patched copies win).
    bool parseFile(const std::string& name);

    // From inside a callback: end the parse; parse() then returns false with this reason.
    void stop(const std::string& reason);

    // "line N: reason" after a failed parse.
    const std::string& error() const { return m_error; }
    // Line of the event being delivered (1-based); 0 outside a parse.
    unsigned long currentLine() const;

private:
    struct Callbacks;
    friend struct Callbacks;
    void flushText();

    SaxDelegate& m_delegate;
    void* m_expat = nullptr;  // the XML_Parser during parse()
    std::string m_text;
    std::string m_error;
    std::string m_stopReason;
    bool m_stopped = false;
};

}  // namespace ve
