/*
 * Tests register access through an I/O region and its hooks, interrupts raised by the simulated
 * hardware, the opening of a device, and the mapping of a physical address for remoteproc. The
 * interrupt tests raise an interrupt themselves and learn from file-scope atomics that a handler
 * ran, since it may run on another thread. Each of them resets the atomic it waits on before it
 * registers its handler, and each uses an interrupt number of its own.
 */
#include "InterruptProbe.h"
#include "platform/Metal.h"
#include "platform/MetalIoRegion.h"
#include "platform/Remoteproc.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<int> g_calls{0};
std::atomic<int> g_lastIrq{-1};

int countingHandler(int irq, void *)
{
    // The number is stored before the count goes up, so a test that has seen the new count also
    // reads the number belonging to it.
    g_lastIrq = irq;
    ++g_calls;
    return platform::METAL_IRQ_HANDLED;
}

std::atomic<bool> g_slowStarted{false};

// Reports its start, then sets the flag behind arg only 150 ms later. The flag must outlive the
// handler.
int slowHandler(int, void *arg)
{
    g_slowStarted = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    static_cast<std::atomic<bool> *>(arg)->store(true);
    return platform::METAL_IRQ_HANDLED;
}
} // namespace

class TestMetalLayer : public QObject
{
    Q_OBJECT
private slots:
    void registerAccessAndHooks();
    void interruptPendingWhileDisabled();
    void unregisterWaitsForRunningHandler();
    void deviceOpenNeedsInitAndDevice();
    void mmapFillsOpenAddress();
};

void TestMetalLayer::registerAccessAndHooks()
{
    platform::MetalIoRegion r(0x1000, 16);
    QList<QPair<int, quint32>> writes;
    r.setWriteHook([&](std::size_t off, std::uint32_t v) { writes.append({int(off), v}); });
    r.write32(4, 0xA1B2C3D4);
    QCOMPARE(r.read32(4), 0xA1B2C3D4u);
    // Bytes lie low byte first: 0xA1B2C3D4 at offset 4 is D4 C3 B2 A1, so offset 5 reads C3 and
    // the write to offset 6 clears B2.
    QCOMPARE(r.read8(5), quint8(0xC3));
    r.write8(6, 0x00);
    QCOMPARE(r.read32(4), 0xA100C3D4u);
    r.write32(16, 1); // outside: ignored
    r.write32(2, 1);  // unaligned: ignored
    // One call from the first write32 and one from write8; the ignored writes do not reach the
    // hook.
    QCOMPARE(writes.size(), 2);
    // A hook that returns false leaves the read to the stored value, as offset 4 shows below.
    r.setReadHook([](std::size_t off, std::uint32_t &v) {
        if (off != 8)
            return false;
        v = 7;
        return true;
    });
    QCOMPARE(r.read32(8), 7u);
    QCOMPARE(r.read32(4), 0xA100C3D4u);
    QCOMPARE(r.offsetOfPhysical(0x100F), 15LL);
    QCOMPARE(r.offsetOfPhysical(0x1010), -1LL);
}

void TestMetalLayer::interruptPendingWhileDisabled()
{
    const int irq = 90;
    g_calls = 0;
    QCOMPARE(platform::metal_irq_register(irq, &countingHandler, nullptr), 0);
    platform::simhw::raiseIrq(irq); // registered but not yet enabled: kept
    QVERIFY(interruptprobe::drained());
    QCOMPARE(g_calls.load(), 0);
    platform::metal_irq_enable(irq);
    QTRY_COMPARE(g_calls.load(), 1);
    QCOMPARE(g_lastIrq.load(), irq);
    platform::simhw::raiseIrq(irq);
    QTRY_COMPARE(g_calls.load(), 2);
    QCOMPARE(platform::metal_irq_unregister(irq), 0);
    platform::simhw::raiseIrq(irq); // nobody listens: lost
    QVERIFY(interruptprobe::drained());
    QCOMPARE(g_calls.load(), 2);
}

void TestMetalLayer::unregisterWaitsForRunningHandler()
{
    const int irq = 91;
    std::atomic<bool> done{false};
    g_slowStarted = false;
    QCOMPARE(platform::metal_irq_register(irq, &slowHandler, &done), 0);
    platform::metal_irq_enable(irq);
    platform::simhw::raiseIrq(irq);
    QTRY_VERIFY(g_slowStarted.load()); // the handler runs now
    // The handler writes into the local variable done, so unregistering must not return while it
    // still runs.
    QCOMPARE(platform::metal_irq_unregister(irq), 0);
    QVERIFY(done.load());
}

void TestMetalLayer::deviceOpenNeedsInitAndDevice()
{
    auto dev = std::make_shared<platform::metal_device>();
    dev->name = "test.dev";
    dev->bus = "platform";
    dev->regions.push_back(std::make_shared<platform::MetalIoRegion>(0x5000, 0x100));
    platform::simhw::registerDevice(dev);
    platform::metal_device *opened = nullptr;
    QVERIFY(platform::metal_device_open("platform", "test.dev", &opened) != 0); // before init
    platform::metal_init({});
    QCOMPARE(platform::metal_device_open("platform", "test.dev", &opened), 0);
    QCOMPARE(opened, dev.get());
    QVERIFY(platform::metal_device_open("platform", "other.dev", &opened) != 0);
    platform::metal_device_close(opened);
    platform::metal_finish();
    platform::simhw::unregisterDevice("platform", "test.dev");
}

void TestMetalLayer::mmapFillsOpenAddress()
{
    platform::MetalIoRegion region(0x42F00000, 0x1000);
    platform::remoteproc rproc;
    platform::remoteproc_mem mem;
    mem.pa = mem.da = 0x42F00000;
    mem.size = 0x1000;
    mem.io = &region;
    rproc.mems.push_back(&mem);
    // Only pa is given; da is filled in from the entry, where pa and da start at the same address.
    std::uint64_t pa = 0x42F00070, da = platform::METAL_BAD_PHYS;
    platform::MetalIoRegion *io = nullptr;
    void *v = platform::remoteproc_mmap(&rproc, &pa, &da, 112, 0, &io);
    QCOMPARE(v, region.virt(0x70));
    QCOMPARE(da, std::uint64_t(0x42F00070));
    QCOMPARE(io, &region);
    // 0xFF0 plus 112 (0x70) is 0x1060, beyond the 0x1000 bytes.
    pa = 0x42F00FF0;
    QVERIFY(!platform::remoteproc_mmap(&rproc, &pa, &da, 112, 0, &io)); // runs off the end
}

QTEST_GUILESS_MAIN(TestMetalLayer)
#include "tst_metallayer.moc"
