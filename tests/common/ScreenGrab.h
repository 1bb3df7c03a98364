#pragma once

#include <QString>

class QQuickItem;

// Saves what the window of the item shows as build/screens/<name>.png (offscreen the software
// scene graph gives no window grab: the screen's grab stands in); false when nothing was saved.
bool grabToScreens(QQuickItem *item, const QString &name);
