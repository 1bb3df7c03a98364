#pragma once

#include <QByteArray>

// VNC authentication: the viewer proves the password by encrypting the server's 16-byte
// challenge with DES (ECB) under a key made from the password. Safe to call from any thread.
class VncAuthentication
{
public:
    static constexpr int ChallengeSize = 16;

    // The 8-byte DES key: the first 8 password bytes, each with its bit order reversed, padded
    // with zero bytes.
    static QByteArray desKey(const QByteArray &password);
    // The challenge encrypted under the password's key; empty when DES is not available.
    static QByteArray expectedResponse(const QByteArray &challenge, const QByteArray &password);
    // True when response is the expected one (compared in constant time).
    static bool check(const QByteArray &challenge, const QByteArray &password,
                      const QByteArray &response);
};
