#pragma once

#include <cstdint>

// The USB device driver (gadgetfs): the instrument appears to a PC as a vendor-specific device
// with one bulk IN and one bulk OUT endpoint. It runs its own POSIX threads: endpoint 0 (events
// and control requests), the bulk sink (telegrams from the PC) and a heartbeat watchdog.
// Callbacks run on those threads: connect and receive on the bulk-sink thread, setup and
// suspend on the endpoint-0 thread, disconnect on the endpoint-0 or the watchdog thread.
// Diagnostics go to standard error.
extern "C" {

typedef void (*UsbGadgetCallback)(void);
typedef void (*UsbGadgetReceiveCallback)(uint16_t count, const char *bytes);

// 0 started, 1 failed. A null serial number is "370". A second start replaces the first.
int usbGadgetStart(const char *serial, UsbGadgetCallback onConnect);
// Ends the driver's threads (waiting for a telegram in hand to be worked) and closes its files.
void usbGadgetStop(void);
// Writes the bytes to the bulk IN endpoint in one call when it is open; 0. Calls from several
// threads are written one at a time.
int usbGadgetWrite(const char *bytes, int length);

void usbGadgetSetReceiveCallback(UsbGadgetReceiveCallback callback);
void usbGadgetClearReceiveCallback(UsbGadgetReceiveCallback callback);
void usbGadgetSetDisconnectCallback(UsbGadgetCallback callback);
void usbGadgetClearDisconnectCallback(UsbGadgetCallback callback);
void usbGadgetSetSetupCallback(UsbGadgetCallback callback);
void usbGadgetClearSetupCallback(UsbGadgetCallback callback);
void usbGadgetSetSuspendCallback(UsbGadgetCallback callback);
void usbGadgetClearSuspendCallback(UsbGadgetCallback callback);

// String descriptor id (language 0x0409) into buffer (at least 256 bytes): its length, or a
// negative error number for an unknown index or a text that is not valid UTF-8 of the Basic
// Multilingual Plane.
int usbGadgetGetString(int id, uint8_t *buffer);

// Tests: the watchdog's period (5000 ms); takes effect at the next start.
void usbGadgetSetWatchdogPeriod(int milliseconds);

// One watchdog check: the connection ends unless a heartbeat came since the last check. The
// watchdog runs it once a period; tests run it themselves to end a period when they choose.
void usbGadgetCheckHeartbeat(void);
}
