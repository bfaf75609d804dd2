#pragma once
#include "engine/input/delegate_list.h"

namespace ve {

// One reading of the device's accelerometer, in g, with the sensor's timestamp in seconds.
struct Acceleration {
    double x = 0, y = 0, z = 0;
    double timestamp = 0;
};

class AccelerometerDelegate {
public:
    virtual ~AccelerometerDelegate() = default;
    virtual void didAccelerate(const Acceleration& acceleration) = 0;
};

// Hands every reading to the registered delegates, oldest first. Delegates are not owned.
class AccelerometerDispatcher {
public:
    static AccelerometerDispatcher* getInstance();
    static void destroyInstance();

    void addDelegate(AccelerometerDelegate* delegate) { m_delegates.add(delegate); }
    void removeDelegate(AccelerometerDelegate* delegate) { m_delegates.remove(delegate); }
    // Makes `delegate` the only one; null leaves none.
    void setDelegate(AccelerometerDelegate* delegate);
    bool hasDelegate(AccelerometerDelegate* delegate) const { return m_delegates.contains(delegate); }
    bool hasAnyDelegate() const { return !m_delegates.empty(); }

    // How often the runner should sample, in seconds.
    void setInterval(double seconds) { m_interval = seconds; }
    double getInterval() const { return m_interval; }

    // Runner input.
    void didAccelerate(const Acceleration& acceleration);

private:
    AccelerometerDispatcher() = default;
    DelegateList<AccelerometerDelegate> m_delegates;
    double m_interval = 1.0 / 60;
};

}  // namespace ve
