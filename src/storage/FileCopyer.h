#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QThread;

namespace managers {

// Moves the files of the internal folders "/Measurements", "/Templates" and "/Media" to the
// folders of the same name on the stick, numbering a name that is taken there ("Bild(2).png",
// "a(1).b.c", "README(1)"); the files of one measurement keep one common number. Made for one
// move: started by its thread, it deletes itself and the thread when done.
//
// Runs on its thread; uses full paths only (the working directory is the GUI thread's).
class FileCopyer : public QObject
{
    Q_OBJECT

public:
    // Numbered names tried for a name that is taken.
    static constexpr int kMaxNumber = 999;

    explicit FileCopyer(QThread *thread);

    // The name a file gets with clash number n (0: its own name).
    static QString numberedName(const QString &fileName, int n);
    // Moves the plain files of a folder; true when every one arrived. Measurement families
    // (the data file and its companions) move under one number when familySuffixes is given.
    static bool moveFolder(const QString &source, const QString &destination,
                           const QStringList &familySuffixes = {});

signals:
    void finished(bool status);

public slots:
    void run();

private:
    const QString m_internalRoot;
    const QString m_usbRoot;
    const QString m_internalMeasurements;
    const QString m_internalTemplates;
    const QString m_internalMedia;
    const QString m_usbMeasurements;
    const QString m_usbTemplates;
    const QString m_usbMedia;
};

} // namespace managers
