# The headers every test unit parses, precompiled once per build folder (QOVII_PCH): parsing
# Qt's headers took most of a test unit's compile time. Only headers from outside the project,
# so that a changed project header does not rebuild every test.
set(QOVII_PCH_TESTS
    <QObject> <QString> <QStringList> <QByteArray> <QVariant> <QVector> <QList> <QMap> <QHash>
    <QPointer> <QTimer> <QThread> <QMutex> <QCoreApplication> <QMetaType> <QDateTime> <QUuid>
    <QFile> <QFileInfo> <QDir> <QSaveFile> <QJsonObject> <QJsonArray> <QJsonDocument>
    <QAbstractListModel> <QQmlEngine> <QQmlContext> <QQmlComponent> <QQuickItem> <QQuickWindow>
    <QGuiApplication> <QtTest> <QSignalSpy>
    <cstdint> <cstddef> <cstring> <cmath> <limits> <memory> <vector> <string> <functional>
    <algorithm> <atomic> <mutex> <thread>)
