# Headers precompiled once per build folder (QOVII_PCH): parsing Qt's headers took most of a
# unit's compile time. Only headers from outside the project: a changed project header must not
# rebuild every unit.
set(QOVII_PCH_LIBRARY
    <QObject> <QString> <QStringList> <QByteArray> <QVariant> <QVector> <QList> <QMap> <QHash>
    <QPointer> <QTimer> <QThread> <QMutex> <QCoreApplication> <QMetaType> <QDateTime> <QUuid>
    <QFile> <QFileInfo> <QDir> <QSaveFile> <QJsonObject> <QJsonArray> <QJsonDocument>
    <QAbstractListModel> <QQmlEngine> <QQuickWindow>
    <cstdint> <cstddef> <cstring> <cmath> <limits> <memory> <vector> <string> <functional>
    <algorithm> <atomic> <mutex>)
# The tests: the library's set and the test library's, the QML engine and items they load.
set(QOVII_PCH_TESTS ${QOVII_PCH_LIBRARY}
    <QtTest> <QSignalSpy> <QQmlContext> <QQmlComponent> <QQuickItem> <QGuiApplication> <thread>)
