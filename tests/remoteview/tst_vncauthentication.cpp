#include "remoteview/VncAuthentication.h"

#include <QProcess>
#include <QtTest>

// The viewer's answer to a challenge, computed by the openssl command-line tool.
static QByteArray opensslDesEcb(const QByteArray &key, const QByteArray &data)
{
    QProcess p;
    p.start("openssl", {"enc", "-des-ecb", "-nopad", "-K", QString::fromLatin1(key.toHex()),
                        "-provider", "legacy", "-provider", "default"});
    if (!p.waitForStarted(30000))
        return QByteArray();
    p.write(data);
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
        flipped[15] = char(flipped.at(15) ^ 0x01);
        QVERIFY(!VncAuthentication::check(challenge, "Kolm482", flipped));
        QVERIFY(!VncAuthentication::check(challenge, "Kolm482", right.left(8)));
        QVERIFY(!VncAuthentication::check(challenge, "Kolm483", right));
        QVERIFY(!VncAuthentication::check(challenge, "Kolm482", QByteArray()));
    }
};

QTEST_GUILESS_MAIN(TestVncAuthentication)
#include "tst_vncauthentication.moc"
