#include "vfx/array_maker.h"

#include "engine/base/value_objects.h"

ArrayMaker::~ArrayMaker() {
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

void ArrayMaker::startElement(const std::string& name, const ve::SaxAttributes&) {
    const bool dict = name == "dict", array = name == "array";
    if (dict || array) {
        if (m_skippedDepth > 0 || m_stateStack.size() >= kMaxDepth) {
            ++m_skippedDepth;
            m_state = State::kNone;
            return;
        }
        if (dict) {
            ve::DictObject* d = ve::DictObject::create();
            if (!m_rootDict) {
                m_rootDict = d;
                d->retain();
            }
            if (!m_stateStack.empty()) addToContainer(d);
            m_curDict = d;
            m_dictStack.push_back(d);
            m_stateStack.push_back(State::kDict);
            m_state = State::kDict;
        } else {
            ve::ArrayObject* a = ve::ArrayObject::create();
            if (!m_rootArray) {
                m_rootArray = a;
                a->retain();
            }
            if (!m_stateStack.empty()) addToContainer(a);
            m_curArray = a;
            m_arrayStack.push_back(a);
            m_stateStack.push_back(State::kArray);
            m_state = State::kArray;
        }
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
    m_state = State::kNone;
    const bool dict = name == "dict", array = name == "array";
    if ((dict || array) && m_skippedDepth > 0) {
        --m_skippedDepth;
        return;
    }
    if (m_skippedDepth > 0) return;
    if (dict && !m_dictStack.empty()) {
        m_stateStack.pop_back();
        m_dictStack.pop_back();
        m_curDict = m_dictStack.empty() ? nullptr : m_dictStack.back();
    } else if (array && !m_arrayStack.empty()) {
        m_stateStack.pop_back();
        m_arrayStack.pop_back();
        m_curArray = m_arrayStack.empty() ? nullptr : m_arrayStack.back();
    } else if (name == "true" || name == "false") {
        addToContainer(ve::StringObject::create(name == "true" ? "1" : "0"));
    }
}
