#pragma once
#include "engine/base/ref.h"
#include "touch/vorn_touch_handler.h"

// Told when a proxy's subject has completed a touch.
class VornTouchProxyListener {
public:
    virtual ~VornTouchProxyListener() = default;
    virtual void subjectTouched() = 0;
};

// The integer a script listener hands to its function.
constexpr int kVornTouchProxySubjectTouched = 0;

// A listener that calls a script function with kVornTouchProxySubjectTouched.
class VornTouchProxyScriptListener : public ve::Ref, public VornTouchProxyListener {
public:
    // `scriptHandler`: script function reference, 0 for none. The listener owns it.
    explicit VornTouchProxyScriptListener(int scriptHandler) : m_scriptHandler(scriptHandler) {}
    void subjectTouched() override;
    int getScriptHandler() const { return m_scriptHandler; }

protected:
    // Drops the script function reference.
    ~VornTouchProxyScriptListener() override;

private:
    int m_scriptHandler;
};

// A handler that forwards one touch at a time to a subject handler and tells its listener
// when the subject has ended a touch it claimed. Its own target is never set.
// Holds one reference each on the subject's object, the listener's object and the
// forwarded touch.
class VornTouchProxy : public ve::Ref, public VornTouchHandler {
public:
    static VornTouchProxy* proxyWithSubject(ve::Ref* subject);
    static VornTouchProxy* proxyWithSubjectAndListener(ve::Ref* subject, ve::Ref* listener);
    bool initWithSubject(ve::Ref* subject);
    bool initWithSubjectAndListener(ve::Ref* subject, ve::Ref* listener);

    // The subject's object, or null.
    ve::Ref* getSubject() const { return VornTouchHandler::objectOf(m_subject); }
    // Objects that are no VornTouchHandler count as null.
    void setSubject(ve::Ref* object);
    ve::Ref* getListener() const { return dynamic_cast<ve::Ref*>(m_listener); }
    // Objects that are no VornTouchProxyListener count as null.
    void setListener(ve::Ref* object);

    // Makes a script listener for `scriptHandler` the listener (the proxy holds its only reference).
    void registerScriptListener(int scriptHandler);
    void unregisterScriptListener() { setListener(nullptr); }

    // The touch being forwarded, or null.
    ve::Touch* getTouch() const { return m_touch; }

    bool touchBegan(ve::Touch* touch, ve::Event* event) override;
    bool touchMoved(ve::Touch* touch, ve::Event* event) override;
    bool touchEnded(ve::Touch* touch, ve::Event* event) override;
    bool touchCancelled(ve::Touch* touch, ve::Event* event) override;

protected:
    VornTouchProxy() = default;
    // Releases the touch without telling the subject, then the subject and the listener.
    ~VornTouchProxy() override;

private:
    void dropTouch();

    VornTouchHandler* m_subject = nullptr;
    VornTouchProxyListener* m_listener = nullptr;
    ve::Touch* m_touch = nullptr;
};
