#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace managers {

// Moves the files of the internal folders "/Measurements", "/Templates" and "/Media" to the
// folders of the same name on the stick, numbering a name that is taken there ("Bild(2).png",
// "a(1).b.c", "README(1)"). Made for one move: started by its thread, it deletes itself and the
// thread when done.
//
// Every name the move writes is its own while it does (NameClaims, Writer::Move): the internal
// one from before the copy until the internal files went, the one on the stick from its choice
// until the file is there. A name another writer holds is taken on the stick and stays for the
// next move internally. Nothing the move puts on the stick replaces a file: a name taken in any
// letter case (the stick is FAT) is numbered on, or its file stays internal.
//
// The stick is another file system, so every file is copied: a cut (a pull, the power) may
// come between any two steps, and what it leaves is finished or undone by the next move.
// - A measurement moves as one unit, as a save writes it: every piece is copied to a temporary
//   of the move's own on the stick ("X.dwco.tmp<pid>_<n>", a name no other writer makes) and
//   synced, the temporaries are renamed into place with the data file last (the lists key on
//   it), and only then the internal pieces go, the data file first. The stick's repair at mount
//   (MeasurementSaveRecovery) removes the move's temporaries a cut left; pieces of one
//   recording on both sides (same bytes where both hold a piece, and together whole, the
//   indexes' ids alike) are joined under the stick's name by the next move, never numbered.
//   Internal pieces without their data file whose other half is not on this stick stay
//   internal and keep their name taken.
// - Any other file is copied to a hidden temporary (an upload's form), synced and renamed; the
//   same bytes on the stick under its name or under a numbered one taken before the first free
//   name are a copy whose move was cut before its source went.
// Per recording the move syncs each copy once, the stick's folder once after the renames (and
// before the data file's where the file system keeps no order: FAT) and the internal folder once
// after the data file went: a flash stick syncs slowly.
//
// Runs on its thread; uses full paths only (the working directory is the GUI thread's).
class FileCopyer : public QObject
{
    Q_OBJECT

public:
    // Numbered names tried for a name that is taken.
    static constexpr int kMaxNumber = 999;

    struct Outcome
    {
        // Files and measurements now on the stick and gone from internal storage.
        int moved = 0;
        // Pieces of a measurement whose data file is on another stick: they wait for it; and
        // files whose name another writer had: they wait for the next move.
        int waiting = 0;
        // Everything else arrived.
        bool complete = true;
    };
    // Whether the stick the move began on is still mounted.
    using StickCheck = std::function<bool()>;
    // On the move's thread, before an internal file whose bytes are on the stick goes (a
    // recording's data file, a template, a picture): true once no list shows it any more;
    // false keeps the file internal (the move ends unfinished, the next one completes it).
    using ListRelease = std::function<bool(const QString &path)>;

    // On the GUI thread, while the stick is mounted: the move writes only onto this mount.
    // stop, when given and set, ends the move before its next file as a pulled stick would.
    explicit FileCopyer(QThread *thread, std::shared_ptr<const std::atomic_bool> stop = {});

    // The name a file gets with clash number n (0: its own name).
    static QString numberedName(const QString &fileName, int n);
    // Moves the plain files of a folder (host paths), measurement families as units when
    // measurements is set. Stops once stickThere answers false; the destination is made (one
    // level) only while it answers true.
    static Outcome moveFolder(const QString &source, const QString &destination,
                              bool measurements = false, const StickCheck &stickThere = {},
                              const ListRelease &release = {});
    // The three folders of internal storage to those of the stick (roots as host paths), always
    // all three and in this order: measurements, templates, media.
    static Outcome moveStorage(const QString &internalRoot, const QString &stickRoot,
                               const StickCheck &stickThere = {}, const ListRelease &release = {});
    // Whether the internal folders hold a file to move.
    static bool hasFilesToMove();

    // Before the thread starts: how the lists let go of what leaves internal storage.
    void setListRelease(ListRelease release) { m_release = std::move(release); }

signals:
    void finished(bool complete, int moved);

public slots:
    void run();

private:
    const QString m_internalRoot;
    const QString m_usbRoot;
    StickCheck m_stickThere;
    ListRelease m_release;
};

} // namespace managers
