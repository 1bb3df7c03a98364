/*
 * Checks the password side of the VNC login: the DES key made from a password, the response to a
 * challenge, and the throttle that refuses an address after failed logins. Responses are compared
 * with those of the openssl tool, so a mistake shared by the code's own functions cannot hide. The
 * throttle takes the time as an argument, which lets the tests walk through long refusals without
 * waiting.
 */
#include "remoteview/LoginThrottle.h"
#include "remoteview/VncAuthentication.h"

#include <QProcess>
#include <QtTest>

// The viewer's answer to a challenge, computed by the openssl command-line tool.
static QByteArray opensslDesEcb(const QByteArray &key, const QByteArray &data)
{
    // A tool that is missing, hangs or fails gives an empty array, which the caller's check for 16
    // bytes turns into a failed test.
    QProcess p;
    // The 16-byte challenge is exactly two DES blocks, and -nopad keeps openssl from adding a
    // third. OpenSSL has single DES in its legacy provider, and naming a provider stops the
    // default one from loading by itself, so both are named.
    p.start("openssl", {"enc", "-des-ecb", "-nopad", "-K", QString::fromLatin1(key.toHex()),
                        "-provider", "legacy", "-provider", "default"});
    if (!p.waitForStarted(30000))
        return QByteArray();
    p.write(data);
    // openssl reads its input up to the end; with the channel left open it would wait for more and
    // not finish.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

class TestVncAuthentication : public QObject
{
    Q_OBJECT

private slots:
    void keyAndResponse_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("keyHex");
        // VNC reverses the bits of each password byte: "a" is 0x61 = 01100001, which becomes
        // 10000110 = 0x86. Zero bytes fill the key up to 8.
        QTest::newRow("1 byte") << QByteArray("a") << QByteArray("8600000000000000");
        QTest::newRow("7 bytes") << QByteArray("Kolm482") << QByteArray("d2f636b62c1c4c00");
        QTest::newRow("8 bytes") << QByteArray("abcdefgh") << QByteArray("8646c626a666e616");
        QTest::newRow("12 bytes cut to 8") << QByteArray("abcdefghijkl") << QByteArray("8646c626a666e616");
        QTest::newRow("empty") << QByteArray() << QByteArray("0000000000000000");
    }

    void keyAndResponse()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, keyHex);
        QCOMPARE(VncAuthentication::desKey(password).toHex(), keyHex);

        const QByteArray challenge = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const QByteArray expected = opensslDesEcb(QByteArray::fromHex(keyHex), challenge);
        QCOMPARE(expected.size(), 16);
        QCOMPARE(VncAuthentication::expectedResponse(challenge, password).toHex(), expected.toHex());
        QVERIFY(VncAuthentication::check(challenge, password, expected));
    }

    void wrongResponsesAreRefused()
    {
        const QByteArray challenge = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
        const QByteArray right = VncAuthentication::expectedResponse(challenge, "Kolm482");
        QCOMPARE(right.size(), 16);

        QByteArray flipped = right;
        // One wrong bit in the last byte is enough to refuse, so the second DES block is compared
        // to its end.
        flipped[15] = char(flipped.at(15) ^ 0x01);
        QVERIFY(!VncAuthentication::check(challenge, "Kolm482", flipped));
        // The first block alone is right but too short; a comparison over the length received
        // would let it pass.
        QVERIFY(!VncAuthentication::check(challenge, "Kolm482", right.left(8)));
        // The last characters, 0x32 and 0x33, differ in one bit. Reversed they are 4c and cc, so
        // the difference falls on a key bit that DES uses and not on the parity bit.
        QVERIFY(!VncAuthentication::check(challenge, "Kolm483", right));
        QVERIFY(!VncAuthentication::check(challenge, "Kolm482", QByteArray()));
    }

    // Failed logins of one address at given times: refused after the allowed failures, each
    // further failure doubling the refusal up to the bound; a success or a long quiet forgets.
    void throttleRefusesDoublesAndForgets()
    {
        LoginThrottle throttle;
        LoginThrottle::Limits limits;
        limits.failures = 3;
        limits.firstRefusal = 1000;
        limits.longestRefusal = 3000;
        limits.forgetAfter = 60000;
        throttle.setLimits(limits);
        const QHostAddress peer("192.0.2.7"), other("192.0.2.8");
        const QHostAddress mapped("::ffff:192.0.2.7"); // the same peer through an IPv6 socket

        throttle.failed(peer, 0);
        // Counts for the same peer, so the failure at 20 is the third and starts the refusal. Kept
        // apart, the two forms would give a guesser twice the attempts.
        throttle.failed(mapped, 10);
        QCOMPARE(throttle.refusedFor(peer, 10), qint64(0));
        throttle.failed(peer, 20);
        QCOMPARE(throttle.refusedFor(peer, 20), qint64(1000));
        // The refusal runs from 20 to 1020, which leaves 500 at 520 and nothing at 1020 itself.
        QCOMPARE(throttle.refusedFor(mapped, 520), qint64(500));
        QCOMPARE(throttle.refusedFor(other, 20), qint64(0));
        QCOMPARE(throttle.refusedFor(peer, 1020), qint64(0));
        throttle.failed(peer, 1100);
        QCOMPARE(throttle.refusedFor(peer, 1100), qint64(2000));
        // Doubling 2000 would give 4000, which the limit cuts to 3000.
        throttle.failed(peer, 3100);
        QCOMPARE(throttle.refusedFor(peer, 3100), qint64(3000)); // bounded
        throttle.failed(peer, 6100);
        QCOMPARE(throttle.refusedFor(peer, 6100), qint64(3000));

        // A long quiet: the next failure counts as the first one.
        throttle.failed(peer, 6100 + 3000 + 60001);
        QCOMPARE(throttle.refusedFor(peer, 6100 + 3000 + 60001), qint64(0));

        // A success forgets at once.
        for (int i = 0; i < 3; ++i)
            throttle.failed(other, 100000 + i);
        QVERIFY(throttle.refusedFor(other, 100002) > 0);
        throttle.succeeded(other);
        QCOMPARE(throttle.refusedFor(other, 100002), qint64(0));
        // A single failure after the success is not refused, so the count was cleared along with
        // the refusal.
        throttle.failed(other, 100003);
        QCOMPARE(throttle.refusedFor(other, 100003), qint64(0));
    }

    // Failures from ever new addresses keep a bounded table, and a refused address stays
    // refused while the table is full of others.
    void throttleTableIsBounded()
    {
        LoginThrottle throttle;
        LoginThrottle::Limits limits;
        limits.failures = 2;
        // Long enough to be still running when the guesser is looked up at 10000.
        limits.firstRefusal = 1000000;
        throttle.setLimits(limits);
        const QHostAddress guesser("192.0.2.1");
        throttle.failed(guesser, 0);
        throttle.failed(guesser, 1);
        // Each address fails once, one short of the limit, so none of them is refused. They have
        // to make room among themselves and must not push out the guesser.
        for (int i = 0; i < 3 * LoginThrottle::MaxAddresses; ++i)
            throttle.failed(QHostAddress(quint32(0x0a000000 + i)), 10 + i);
        QCOMPARE(throttle.addressCount(), LoginThrottle::MaxAddresses);
        QVERIFY(throttle.refusedFor(guesser, 10000) > 0);
    }
};

// No window is needed here, and QProcess is content with a QCoreApplication.
QTEST_GUILESS_MAIN(TestVncAuthentication)
#include "tst_vncauthentication.moc"
