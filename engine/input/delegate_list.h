#pragma once
#include <algorithm>
#include <vector>

namespace ve {

// An ordered list of listeners that may change while it is being called:
// a listener added during a call round waits for the next round, one removed
// during a round is not called any more. Listeners are not owned.
template <class T>
class DelegateList {
public:
    void add(T* d) {
        if (d && !contains(d)) m_items.push_back(d);
    }
    void remove(T* d) { m_items.erase(std::remove(m_items.begin(), m_items.end(), d), m_items.end()); }
    void clear() { m_items.clear(); }
    bool contains(T* d) const { return std::find(m_items.begin(), m_items.end(), d) != m_items.end(); }
    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }

    // Calls fn(d) for each listener, oldest first.
    template <class Fn>
    void forEach(Fn fn) const {
        const std::vector<T*> round = m_items;
        for (T* d : round)
            if (contains(d)) fn(d);
    }

private:
    std::vector<T*> m_items;
};

}  // namespace ve
