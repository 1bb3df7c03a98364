#pragma once

#include <QObject>

// Names of the RFB 3.3 protocol shared by the client connection and the encoders.
namespace Rfb {
Q_NAMESPACE

// Where a client connection stands in the handshake.
enum ClientState {
    Protocol = 0,  // version sent, waiting for the viewer's
    Challenge = 1, // challenge sent, waiting for the 16-byte response
    Init = 2,      // authenticated, waiting for ClientInit
    Connected = 3  // ServerInit sent, client messages are read
};
Q_ENUM_NS(ClientState)

// The RFB encoding numbers. Only Raw, Tight and DesktopSize are acted on; the JPEG quality
// levels -32 to -23 are used without being members.
enum Encoding {
    Raw = 0,
    CopyRect = 1,
    RRE = 2,
    CoRRE = 4,
    Hextile = 5,
    Zlib = 6,
    Tight = 7,
    ZlibHex = 8,
    ZRLE = 16,
    JPEG = 21,
    OpenH264 = 50,
    TightPNG = -260,
    DesktopSize = -223,
    LastRect = -224,
    Cursor = -239,
    XCursor = -240,
    QEMUPointerMotionChange = -257,
    QEMUExtendedKeyEvent = -258,
    QEMUAudio = -259,
    QEMULEDState = -261,
    GII = -305,
    DesktopName = -307,
    ExtendedDesktopSize = -308,
    XVP = -309,
    Fence = -312,
    ContinuousUpdates = -313,
    CursorWithAlpha = -314,
    VMwareCursor = 0x574d5664,
    VMwareCursorState = 0x574d5665,
    VMwareCursorPosition = 0x574d5666,
    VMwareKeyRepeat = 0x574d5667,
    VMwareLEDState = 0x574d5668,
    VMwareDisplayModeChange = 0x574d5669,
    VMwareVirtualMachineState = 0x574d566a,
    ExtendedClipboard = -1063131698, // 0xc0a1e5ce as a signed 32-bit number
    Ultra = 9,
    Ultra2 = 10,
    TRLE = 15,
    HitachiZYWRLE = 17,
    H264 = 0x48323634,
    JRLE = 22
};
Q_ENUM_NS(Encoding)

// Pseudo-encodings -32 (lowest) to -23 (highest) carry the viewer's JPEG quality level 0 to 9.
constexpr int JpegQualityLevel0 = -32;
constexpr int JpegQualityLevel9 = -23;

} // namespace Rfb
