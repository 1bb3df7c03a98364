/*
 * Checks a signature in stages: PEM text becomes an RSA key, Base64 text becomes the signature's
 * bytes, and both go with the message into an OpenSSL digest verification. verify() chains the
 * stages and turns a failure in one into false: without a key nothing is decoded, and an empty
 * signature is never checked. Owning pointers free the OpenSSL objects on early returns.
 */
#include "storage/SignatureVerifier.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <limits>

void SignatureVerifier::KeyDeleter::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

namespace {
struct BioDeleter
{
    // Frees every BIO linked behind the given one, so owning the head of a chain is enough.
    void operator()(BIO *bio) const { BIO_free_all(bio); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

struct DigestContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
} // namespace

SignatureVerifier::Key SignatureVerifier::readPublicKey(const QByteArray &pem)
{
    if (pem.isEmpty())
        return Key();
    Bio bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    if (!bio)
        return Key();
    Key key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // Archives are signed with RSA only.
    if (key && !EVP_PKEY_is_a(key.get(), "RSA"))
        key.reset();
    return key;
}

QByteArray SignatureVerifier::base64Decode(const QByteArray &text)
{
    int padding = 0;
    for (int i = text.size() - 1; i >= 0 && (text.at(i) == '=' || text.at(i) == '\n' || text.at(i) == '\r'); --i)
        padding += text.at(i) == '=' ? 1 : 0;
    // Four characters carry three bytes: "QUJDRA==" has 8 characters, 2 of them padding, so 8 * 3
    // / 4 - 2 = 4 bytes. Line breaks count as characters here, which makes this an upper limit;
    // the bytes really read settle the length.
    const int bound = qMax(0, text.size() * 3 / 4 - padding);
    if (bound == 0)
        return QByteArray();
    Bio source(BIO_new_mem_buf(text.constData(), text.size()));
    BIO *filter = BIO_new(BIO_f_base64());
    if (!source || !filter) {
        // BIO_free accepts null and source frees itself, so it does not matter which of the two is
        // missing.
        BIO_free(filter);
        return QByteArray();
    }
    // The chain owns the filter and the source from here on.
    BIO *chain = BIO_push(filter, source.release());
    Bio owner(chain);
    QByteArray out(bound, '\0');
    int total = 0;
    while (total < bound) {
        const int n = BIO_read(chain, out.data() + total, bound - total);
        if (n <= 0)
            break;
        total += n;
    }
    out.truncate(total);
    return out;
}

SignatureVerifier::Outcome SignatureVerifier::verifyDigest(EVP_PKEY *key, const QByteArray &signature,
                                                           const QByteArray &message)
{
    Outcome outcome;
    if (!key)
        return outcome;
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context
        || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1
        || EVP_DigestVerifyUpdate(context.get(), message.constData(), size_t(message.size())) != 1)
        return outcome;
    const int final = EVP_DigestVerifyFinal(
        context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
        size_t(signature.size()));
    // OpenSSL answers 1 for a match and 0 for a signature that does not verify; a negative value
    // means the check itself failed.
    outcome.callSucceeded = final >= 0;
    outcome.authentic = final == 1;
    return outcome;
}

bool SignatureVerifier::verify(const QByteArray &pem, const QByteArray &message,
                               const QByteArray &signatureText)
{
    Key key = readPublicKey(pem);
    const QByteArray signature = key ? base64Decode(signatureText) : QByteArray();
    const Outcome outcome = signature.isEmpty() ? Outcome() : verifyDigest(key.get(), signature, message);
    // A refused signature leaves its reasons on the thread's error queue; they are not wanted.
    ERR_clear_error();
    return outcome.callSucceeded && outcome.authentic;
}
