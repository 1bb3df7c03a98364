#pragma once

// Waits until the simulated interrupt controller has dealt with every interrupt raised so far:
// it takes them in order, so a probe interrupt raised behind them runs only once each of them
// has been handled or dropped. Lets a test assert that an interrupt reached nothing without
// sleeping for a guessed time.

#include "platform/Metal.h"

#include <QtTest>

#include <atomic>

namespace interruptprobe {

constexpr int kProbeIrq = 127;

inline bool drained(int timeoutMs = 5000)
{
    static std::atomic<bool> ran;
    ran = false;
    if (platform::metal_irq_register(kProbeIrq, [](int, void *) {
            ran = true;
            return platform::METAL_IRQ_HANDLED;
        }, nullptr) != 0)
        return false;
    platform::metal_irq_enable(kProbeIrq);
    platform::simhw::raiseIrq(kProbeIrq);
    const bool done = QTest::qWaitFor([] { return ran.load(); }, timeoutMs);
    platform::metal_irq_unregister(kProbeIrq);
    return done;
}

} // namespace interruptprobe
