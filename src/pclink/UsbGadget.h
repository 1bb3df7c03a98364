#pragma once

#include <cstdint>

// The USB device driver's function interface (gadgetfs, its own POSIX threads). Callbacks run
// on the driver's threads.
extern "C" {

typedef void (*UsbGadgetCallback)(void);
typedef void (*UsbGadgetReceiveCallback)(uint16_t count, const char *bytes);

// 0 started, 1 failed.
int usbGadgetStart(const char *serial, UsbGadgetCallback onConnect);
void usbGadgetStop(void);
// Writes the bytes to the bulk IN endpoint when it is open; 0.
int usbGadgetWrite(const char *bytes, int length);

void usbGadgetSetReceiveCallback(UsbGadgetReceiveCallback callback);
void usbGadgetClearReceiveCallback(UsbGadgetReceiveCallback callback);
void usbGadgetSetDisconnectCallback(UsbGadgetCallback callback);
void usbGadgetClearDisconnectCallback(UsbGadgetCallback callback);
void usbGadgetSetSetupCallback(UsbGadgetCallback callback);
void usbGadgetClearSetupCallback(UsbGadgetCallback callback);
void usbGadgetSetSuspendCallback(UsbGadgetCallback callback);
void usbGadgetClearSuspendCallback(UsbGadgetCallback callback);
}
