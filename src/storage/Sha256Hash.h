#pragma once

#include <QByteArray>

#include <memory>

class QIODevice;
typedef struct evp_md_ctx_st EVP_MD_CTX;

// SHA-256 through OpenSSL, which uses the processor's hashing instructions where it has them:
// firmware archives are hundreds of megabytes, hashed once for their signature and once while
// they are unpacked. One object per thread.
class Sha256Hash
{
public:
    Sha256Hash();
    ~Sha256Hash();

    void addData(const QByteArray &bytes);
    // Hashes what the device holds from its position to its end; false when reading failed.
    bool addData(QIODevice *device);
    // The 32-byte digest of everything added; the object is spent afterwards.
    QByteArray result();

private:
    struct ContextDeleter
    {
        void operator()(EVP_MD_CTX *context) const;
    };
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> m_context;
    bool m_ok = false;
};
