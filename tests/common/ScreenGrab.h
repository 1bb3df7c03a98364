#pragma once

#include <QString>

class QQuickItem;

// Saves the window an item is shown in as build/screens/<name>.png; false when nothing could be
// grabbed or written. Offscreen the window's own grab is empty, the screen's is not.
bool grabToScreens(QQuickItem *item, const QString &name);
