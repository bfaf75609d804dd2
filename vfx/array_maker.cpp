/*
 * Grows a tree of containers while the parser reports tags and text. m_stateStack records the
 * nesting of both container kinds together, while the dict and array stacks each find the
 * enclosing container of their own kind. Start tags set m_state, which tells text() what to do
 * with the characters that follow, and end tags clear it.
 */
#include "vfx/array_maker.h"

#include "engine/base/value_objects.h"

ArrayMaker::~ArrayMaker() {
    // Only the roots are released, so a caller that keeps part of the tree beyond the maker's life
    // must hold its own reference.
    ve::safeRelease(m_rootArray);
    ve::safeRelease(m_rootDict);
}

void ArrayMaker::addToContainer(ve::Ref* object) {
    const State container = m_stateStack.empty() ? State::kDict : m_stateStack.back();
    if (container == State::kArray) {
        if (m_curArray) m_curArray->add(object);
    } else if (m_curDict) {
        m_curDict->set(m_curKey, object);
    }
}

template <class Container>
void ArrayMaker::openContainer(Container*& root, Container*& current, std::vector<Container*>& stack, State kind) {
    Container* c = Container::create();
    if (!root) {
        root = c;
        c->retain();
    }
    // Must run before `current` changes, or the new container would be added to itself instead of
    // its parent.
    if (!m_stateStack.empty()) addToContainer(c);
    current = c;
    stack.push_back(c);
    m_stateStack.push_back(kind);
    m_state = kind;
}

template <class Container>
void ArrayMaker::closeContainer(Container*& current, std::vector<Container*>& stack) {
    m_stateStack.pop_back();
    stack.pop_back();
    // With array A holding dict D holding array B, closing B makes A the current array again,
    // while the state stack's top is D's, so the next value goes into D.
    current = stack.empty() ? nullptr : stack.back();
}

void ArrayMaker::startElement(const std::string& name, const ve::SaxAttributes&) {
    const bool dict = name == "dict", array = name == "array";
    if (dict || array) {
        // With 256 containers open, the next is only counted. The count pairs skipped start and
        // end tags, so a skipped end tag cannot close a container that is really open.
        if (m_skippedDepth > 0 || m_stateStack.size() >= kMaxDepth) {
            ++m_skippedDepth;
            m_state = State::kNone;
            return;
        }
        if (dict)
            openContainer(m_rootDict, m_curDict, m_dictStack, State::kDict);
        else
            openContainer(m_rootArray, m_curArray, m_arrayStack, State::kArray);
        return;
    }
    if (m_skippedDepth > 0)
        m_state = State::kNone;
    else if (name == "key")
        m_state = State::kKey;
    else if (name == "integer")
        m_state = State::kInteger;
    else if (name == "real")
        m_state = State::kReal;
    else if (name == "string")
        m_state = State::kString;
    else
        m_state = State::kNone;
}

void ArrayMaker::text(const std::string& chars) {
    switch (m_state) {
        case State::kKey: m_curKey = chars; break;
        case State::kInteger:
        case State::kReal:
        case State::kString: addToContainer(ve::StringObject::create(chars)); break;
        default: break;
    }
}

void ArrayMaker::endElement(const std::string& name) {
    // Cleared first, so whitespace between elements is not taken for a value.
    m_state = State::kNone;
    const bool dict = name == "dict", array = name == "array";
    if ((dict || array) && m_skippedDepth > 0) {
        --m_skippedDepth;
        return;
    }
    if (m_skippedDepth > 0) return;
    if (dict && !m_dictStack.empty()) {
        closeContainer(m_curDict, m_dictStack);
    } else if (array && !m_arrayStack.empty()) {
        closeContainer(m_curArray, m_arrayStack);
    } else if (name == "true" || name == "false") {
        addToContainer(ve::StringObject::create(name == "true" ? "1" : "0"));
    }
}
