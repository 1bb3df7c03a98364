#pragma once

#include <QObject>

#include <functional>

// Test hook: QOVII_TEST_HOLD names a folder. A point of the program named P holds while the file
// P in that folder exists when the point is reached (it traces "held at P" once), so that an
// end-to-end test brings the program into a state at a point it chose rather than at a time it
// guessed. Without the variable every point passes at once.
namespace testholds {

// Holds the calling thread until the point's file is gone (from the first line of main on).
void holdHere(const char *point);

// Runs then at once when the point does not hold; otherwise once its file is gone, from the
// event loop of context's thread, as a file watcher reports it (after the posted calls of that
// turn).
void whenReleased(const char *point, QObject *context, std::function<void()> then);

} // namespace testholds
