/*
 * Registers and drops driver callbacks in four atomic slots, so a set and a clear may meet from
 * different threads without tearing a pointer. No code here calls a stored callback; start, stop
 * and write touch none of the slots, and start and write answer with fixed results.
 */
#include "pclink/UsbGadget.h"

#include <atomic>

// Stands in for the gadget driver on machines without a USB device controller: it keeps the
// callbacks it is given, never connects and sends nothing.
namespace {
std::atomic<UsbGadgetReceiveCallback> s_receive{nullptr};
std::atomic<UsbGadgetCallback> s_disconnect{nullptr};
std::atomic<UsbGadgetCallback> s_setup{nullptr};
std::atomic<UsbGadgetCallback> s_suspend{nullptr};

// Empties the slot only while it still holds this callback. If A was registered and B replaced it,
// a late clear for A leaves B in place.
template <typename T>
void clearIfSame(std::atomic<T> &slot, T callback)
{
    slot.compare_exchange_strong(callback, nullptr);
}
} // namespace

extern "C" {

// The connect callback is neither kept nor run, whatever the result.
int usbGadgetStart(const char *, UsbGadgetCallback)
{
    return 1;
}

void usbGadgetStop(void) {}

int usbGadgetWrite(const char *, int)
{
    return 0;
}

void usbGadgetSetReceiveCallback(UsbGadgetReceiveCallback callback) { s_receive = callback; }
void usbGadgetClearReceiveCallback(UsbGadgetReceiveCallback callback) { clearIfSame(s_receive, callback); }
void usbGadgetSetDisconnectCallback(UsbGadgetCallback callback) { s_disconnect = callback; }
void usbGadgetClearDisconnectCallback(UsbGadgetCallback callback) { clearIfSame(s_disconnect, callback); }
void usbGadgetSetSetupCallback(UsbGadgetCallback callback) { s_setup = callback; }
void usbGadgetClearSetupCallback(UsbGadgetCallback callback) { clearIfSame(s_setup, callback); }
void usbGadgetSetSuspendCallback(UsbGadgetCallback callback) { s_suspend = callback; }
void usbGadgetClearSuspendCallback(UsbGadgetCallback callback) { clearIfSame(s_suspend, callback); }
}
