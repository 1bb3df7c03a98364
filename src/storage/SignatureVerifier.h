#pragma once

#include <QByteArray>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

// Checks an RSA signature (PKCS #1 v1.5, SHA-256) over a message with a PEM public key, as the
// firmware update's archives are signed. Stateless; safe on any thread.
class SignatureVerifier
{
public:
    struct KeyDeleter
    {
        void operator()(EVP_PKEY *key) const;
    };
    using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

    struct Outcome
    {
        bool callSucceeded = false; // the check itself could be made
        bool authentic = false;     // and the signature matches
    };

    // A SubjectPublicKeyInfo PEM block holding an RSA key; none for anything else.
    static Key readPublicKey(const QByteArray &pem);
    // Base64 in lines (as a common encoder writes it); what the decoder delivers, empty on an
    // error.
    static QByteArray base64Decode(const QByteArray &text);
    static Outcome verifyDigest(EVP_PKEY *key, const QByteArray &signature, const QByteArray &message);
    // True only when the key is readable, the signature decodable and authentic.
    static bool verify(const QByteArray &pem, const QByteArray &message, const QByteArray &signatureText);
};
