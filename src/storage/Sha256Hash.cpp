/*
 * Runs one OpenSSL SHA-256 digest whose success is carried in m_ok: the constructor sets it, each
 * update adds its own outcome, and result() returns the digest only while the flag still holds.
 */
#include "storage/Sha256Hash.h"

#include <QIODevice>

#include <openssl/evp.h>

void Sha256Hash::ContextDeleter::operator()(EVP_MD_CTX *context) const
{
    EVP_MD_CTX_free(context);
}

Sha256Hash::Sha256Hash()
    : m_context(EVP_MD_CTX_new())
{
    m_ok = m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) == 1;
}

Sha256Hash::~Sha256Hash() = default;

void Sha256Hash::addData(const QByteArray &bytes)
{
    m_ok = m_ok && EVP_DigestUpdate(m_context.get(), bytes.constData(), size_t(bytes.size())) == 1;
}

bool Sha256Hash::addData(QIODevice *device)
{
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device->read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            return device->atEnd();
        m_ok = m_ok && EVP_DigestUpdate(m_context.get(), buffer.constData(), size_t(n)) == 1;
    }
}

QByteArray Sha256Hash::result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_ok || EVP_DigestFinal_ex(m_context.get(), digest, &length) != 1)
        return QByteArray();
    // The context takes no more data once finalised, so clearing the flag makes later addData()
    // calls skip OpenSSL and a second result() return an empty array.
    m_ok = false;
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}
