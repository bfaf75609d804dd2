#pragma once
#include <string>
#include <vector>

#include "engine/base/ref.h"
#include "engine/files/sax_parser.h"

namespace ve {
class ArrayObject;
class DictObject;
}  // namespace ve

// Builds property-list trees (DictObject, ArrayObject, StringObject) from SAX events and,
// unlike the property-list reader, gives access to the first array of the document, wherever
// it is. Only "dict", "key", "string", "integer", "real", "array", "true" and "false" mean
// something; every other element and every attribute is ignored, so any XML document parses.
// Every scalar becomes a string: text as written, true and false as "1" and "0". Text that
// arrives outside a container, or into a dict before any key, lands under the key last read
// ("" at first) or nowhere. Containers nested deeper than kMaxDepth are skipped with all they
// hold, so a hostile file cannot build a tree that takes the stack down when it is freed.
class ArrayMaker : public ve::SaxDelegate {
public:
    static constexpr size_t kMaxDepth = 256;

    ArrayMaker() = default;
    ~ArrayMaker() override;

    // The first array and dict opened in the document (null when none); the maker holds one
    // reference on each.
    ve::ArrayObject* getRootArray() const { return m_rootArray; }
    ve::DictObject* getRootDict() const { return m_rootDict; }

    void startElement(const std::string& name, const ve::SaxAttributes& attributes) override;
    void endElement(const std::string& name) override;
    void text(const std::string& chars) override;

private:
    enum class State { kNone, kKey, kDict, kInteger, kReal, kString, kArray };

    // Adds to the innermost open container, judged by the innermost container state.
    void addToContainer(ve::Ref* object);
    // Opens a new container of one kind: the first of its kind is kept as that root, and it is
    // the innermost of its kind until its end tag closes it.
    template <class Container>
    void openContainer(Container*& root, Container*& current, std::vector<Container*>& stack, State kind);
    template <class Container>
    void closeContainer(Container*& current, std::vector<Container*>& stack);

    ve::ArrayObject* m_rootArray = nullptr;
    ve::DictObject* m_rootDict = nullptr;
    ve::DictObject* m_curDict = nullptr;
    ve::ArrayObject* m_curArray = nullptr;
    std::string m_curKey;
    State m_state = State::kNone;
    std::vector<ve::DictObject*> m_dictStack;  // the containers hold them (or the roots)
    std::vector<ve::ArrayObject*> m_arrayStack;
    std::vector<State> m_stateStack;
    size_t m_skippedDepth = 0;  // open containers below the depth limit
};
