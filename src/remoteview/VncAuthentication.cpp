/*
 * Computes the response a viewer should give to a VNC challenge and compares it with the one
 * received. The password becomes a DES key, the challenge is encrypted with it in ECB mode, and
 * check() compares the bytes. Any failure on the way gives an empty result, which check() treats
 * as a refusal.
 */
#include "remoteview/VncAuthentication.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

namespace {

// Single DES lives in OpenSSL 3's legacy provider. It is loaded, together with the default
// provider, into a library context of our own so that the process-wide context stays as the
// rest of the program expects it. Made once and kept until the process ends.
struct DesCipher {
    OSSL_LIB_CTX *context = nullptr;
    EVP_CIPHER *cipher = nullptr;

    DesCipher()
    {
        context = OSSL_LIB_CTX_new();
        if (!context)
            return;
        OSSL_PROVIDER_load(context, "legacy");
        OSSL_PROVIDER_load(context, "default");
        // Null when no loaded provider offers the cipher; expectedResponse() then returns nothing
        // and every check fails.
        cipher = EVP_CIPHER_fetch(context, "DES-ECB", nullptr);
    }
};

const EVP_CIPHER *desEcb()
{
    // A local static is initialised once, even when several threads arrive together.
    static const DesCipher *des = new DesCipher;
    return des->cipher;
}

// Mirrors a byte: 0x61 becomes 0x86.
quint8 reversedBits(quint8 b)
{
    quint8 r = 0;
    for (int i = 0; i < 8; ++i) {
        if (b & (1u << i))
            r |= quint8(0x80u >> i);
    }
    return r;
}

} // namespace

// VNC takes each password byte with its bits reversed. Bytes after the eighth are ignored, and a
// shorter password is filled up with zeros.
QByteArray VncAuthentication::desKey(const QByteArray &password)
{
    QByteArray key(8, '\0');
    for (int i = 0; i < 8 && i < password.size(); ++i)
        key[i] = char(reversedBits(quint8(password.at(i))));
    return key;
}

QByteArray VncAuthentication::expectedResponse(const QByteArray &challenge,
                                               const QByteArray &password)
{
    const EVP_CIPHER *cipher = desEcb();
    // Without padding, DES handles whole blocks of 8 bytes only.
    if (!cipher || challenge.isEmpty() || challenge.size() % 8 != 0)
        return QByteArray();
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return QByteArray();
    const QByteArray key = desKey(password);
    // One block of spare room, as OpenSSL may ask for more output space than the input's length.
    QByteArray out(challenge.size() + 8, '\0');
    int written = 0;
    const bool ok = EVP_EncryptInit_ex(ctx, cipher, nullptr,
                                       reinterpret_cast<const unsigned char *>(key.constData()), nullptr) == 1
        && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1
        && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &written,
                             reinterpret_cast<const unsigned char *>(challenge.constData()),
                             challenge.size()) == 1
        && written == challenge.size();
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return QByteArray();
    out.resize(written);
    return out;
}

bool VncAuthentication::check(const QByteArray &challenge, const QByteArray &password,
                              const QByteArray &response)
{
    const QByteArray expected = expectedResponse(challenge, password);
    // The sizes must match first, because the comparison reads that many bytes from both.
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return !expected.isEmpty() && expected.size() == response.size()
        && CRYPTO_memcmp(expected.constData(), response.constData(), size_t(expected.size())) == 0;
}
