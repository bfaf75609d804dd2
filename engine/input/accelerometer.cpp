/*
 * Keeps one lazily created dispatcher that passes each reading to its delegates; after
 * destroyInstance() the next getInstance() starts with none.
 */
#include "engine/input/accelerometer.h"

namespace ve {

namespace {
AccelerometerDispatcher* g_accelerometer = nullptr;
}

AccelerometerDispatcher* AccelerometerDispatcher::getInstance() {
    if (!g_accelerometer) g_accelerometer = new AccelerometerDispatcher();
    return g_accelerometer;
}

void AccelerometerDispatcher::destroyInstance() {
    delete g_accelerometer;
    g_accelerometer = nullptr;
}

void AccelerometerDispatcher::setDelegate(AccelerometerDelegate* delegate) {
    // Clearing first also drops `delegate` if it was registered; add() ignores null, so null
    // leaves the list empty.
    m_delegates.clear();
    m_delegates.add(delegate);
}

void AccelerometerDispatcher::didAccelerate(const Acceleration& acceleration) {
    m_delegates.forEach([&acceleration](AccelerometerDelegate* d) { d->didAccelerate(acceleration); });
}

}  // namespace ve
