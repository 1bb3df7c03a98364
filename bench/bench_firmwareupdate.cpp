// The firmware update's two passes over an archive: the signature check (SHA-256 of the archive
// through the file device, then one RSA verification) beside a bare OpenSSL SHA-256 of the same
// file, and the extraction fed through a pipe by the program while it hashes, beside tar reading
// the file itself. The archive holds 32 MiB of incompressible data.
#include "BenchRatio.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"
#include "storage/UnzipSoftwareUpdateWorker.h"
#include "storage/UpdateManager.h"

#include <openssl/evp.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr qint64 kPayloadBytes = 32 * 1024 * 1024;
// Both constants are paths as the device sees them. Code here that opens the files itself maps
// them with platform::devicePath first, while verifyArchive gets them unmapped. The version in the
// names has to agree with the one in SignatureCheck and with the archive name given to the
// extraction worker.
const char kArchive[] = "/media/usb0p0/firmware_qov_v25.22.00.tar.gz";
const char kSignature[] = "/media/usb0p0/firmware_qov_v25.22.00.sig";

// Builds a temporary device root with a signed-looking archive under media/usb0p0 and an empty
// target directory. ok stays false when a step it tests fails, and each benchmark then skips with
// an error instead of timing missing files.
struct Fixture
{
    QTemporaryDir root;
    QByteArray publicKey;
    bool ok = false;

    Fixture()
    {
        // Comes before the first devicePath call, so the archive and the signature land in the
        // directories created below.
        platform::setDeviceRoot(root.path());
        platform::SystemCommandRunner::instance().setBackendOverride(1);
        QDir().mkpath(root.filePath("media/usb0p0"));
        QDir().mkpath(root.filePath("target"));
        // Removed when the constructor returns, taking the payload and the private key with it;
        // only the archive, the signature and the public key stay.
        QTemporaryDir staging;
        QFile payload(staging.filePath("payload.bin"));
        if (!payload.open(QIODevice::WriteOnly))
            return;
        QByteArray block(1024 * 1024, '\0');
        for (qint64 written = 0; written < kPayloadBytes; written += block.size()) {
            // fillRange counts 32-bit words, so a block of 1048576 bytes takes 262144 of them.
            // Random bytes keep gzip from shrinking the payload, so the archive stays close to 32
            // MiB.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()),
                                                  block.size() / 4);
            payload.write(block);
        }
        // Flushes the buffered tail to disk before tar reads the file.
        payload.close();
        QProcess::execute("tar", {"-czf", platform::devicePath(QString::fromLatin1(kArchive)), "-C",
                                  staging.path(), "payload.bin"});
        QProcess::execute("openssl", {"genpkey", "-algorithm", "RSA", "-pkeyopt",
                                      "rsa_keygen_bits:2048", "-out", staging.filePath("key")});
        QProcess key;
        key.start("openssl", {"pkey", "-in", staging.filePath("key"), "-pubout"});
        // The key arrives on the child's standard output, which is complete only once openssl has
        // ended.
        key.waitForFinished();
        publicKey = key.readAllStandardOutput();
        // A signature of the right form that does not match: the check does all its work.
        QByteArray signature(256, '\0');
        // 64 words of 4 bytes give 256 bytes, the length of a signature made with a 2048-bit key.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(signature.data()), 64);
        QFile sig(platform::devicePath(QString::fromLatin1(kSignature)));
        // The signature is stored as Base64 text, 344 characters for 256 bytes. The && chain stops
        // at the first failure, so nothing is written without a public key.
        ok = !publicKey.isEmpty() && sig.open(QIODevice::WriteOnly)
            && sig.write(signature.toBase64()) > 0
            && QFile::exists(platform::devicePath(QString::fromLatin1(kArchive)));
    }
};

// The static is built on the first call, by whichever benchmark runs first, and then shared, so a
// filtered run still gets its archive. The benchmarks call it ahead of their loops, which keeps
// the set-up out of the timing.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Size of the compressed archive, not of the payload, so the byte rates of checking and extracting
// refer to the same input.
qint64 archiveSize()
{
    return QFileInfo(platform::devicePath(QString::fromLatin1(kArchive))).size();
}

void BM_SignatureCheck(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.ok) {
        state.SkipWithError("no archive");
        return;
    }
    // Prefix, version and suffix together spell the file name in kArchive.
    const managers::UpdateManager::SignatureCheck check{"firmware_qov_v", "25.22.00", ".tar.gz",
                                                        f.publicKey};
    for (auto _ : state)
        benchmark::DoNotOptimize(managers::UpdateManager::verifyArchive(
            check, QString::fromLatin1(kArchive), QString::fromLatin1(kSignature)));
    state.SetBytesProcessed(state.iterations() * archiveSize());
}

// Reference: OpenSSL's SHA-256 over the file read in 1 MiB pieces.
void BM_BareSha256(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.ok) {
        state.SkipWithError("no archive");
        return;
    }
    const QByteArray path = platform::devicePath(QString::fromLatin1(kArchive)).toLocal8Bit();
    std::vector<unsigned char> buffer(1024 * 1024);
    for (auto _ : state) {
        std::FILE *file = std::fopen(path.constData(), "rb");
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        size_t n;
        // The last read is usually shorter than the buffer, so n bytes are hashed rather than
        // buffer.size(); a return of 0 ends the loop.
        while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
            EVP_DigestUpdate(context, buffer.data(), n);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        EVP_MD_CTX_free(context);
        std::fclose(file);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

void BM_ExtractionThroughPipe(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.ok) {
        state.SkipWithError("no archive");
        return;
    }
    for (auto _ : state) {
        // A new worker for each pass. The directory and the file name joined give kArchive, and
        // /target is the same destination the bare tar run uses.
        managers::UnzipSoftwareUpdateWorker worker(nullptr, nullptr,
                                                   QStringLiteral("/media/usb0p0/"),
                                                   QStringLiteral("/target"),
                                                   QStringLiteral("firmware_qov_v25.22.00.tar.gz"));
        worker.extractFiles();
    }
    state.SetBytesProcessed(state.iterations() * archiveSize());
}

// Reference: tar reading the archive file itself.
void BM_BareTar(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.ok) {
        state.SkipWithError("no archive");
        return;
    }
    // Each pass unpacks payload.bin over the copy left by the pass before, so the target does not
    // grow with the iteration count.
    for (auto _ : state)
        QProcess::execute("tar", {"-xzf", platform::devicePath(QString::fromLatin1(kArchive)), "-C",
                                  platform::devicePath(QStringLiteral("/target"))});
    state.SetBytesProcessed(state.iterations() * archiveSize());
}

} // namespace

BENCHMARK(BM_SignatureCheck)->Unit(benchmark::kMillisecond)->Apply(benchratio::shortest);
BENCHMARK(BM_BareSha256)->Unit(benchmark::kMillisecond)->Apply(benchratio::shortest);
BENCHMARK(BM_ExtractionThroughPipe)->Unit(benchmark::kMillisecond)->Apply(benchratio::shortest);
BENCHMARK(BM_BareTar)->Unit(benchmark::kMillisecond)->Apply(benchratio::shortest);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The list of benchmark pairs to compare is empty here; the result still decides the exit
    // code.
    const bool met = benchratio::runAndReport(argc, argv, {});
    benchmark::Shutdown();
    return met ? 0 : 1;
}
