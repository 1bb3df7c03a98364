#pragma once

#include <QChar>
#include <QLocale>
#include <QObject>
#include <QString>

namespace util {

// Numbers shown on screen use the decimal mark of the chosen language. Files, CSV and peers keep
// their own fixed formats and never go through here. The mark is process-wide and may be read
// from any thread; it is ',' until a language is loaded (the source texts are German).
QChar decimalMark();
// Tells decimalMarkNotifier's listeners when the mark changes.
void setDecimalMark(QChar mark);
// The decimal mark of a language of the language list: its shown name ("Deutsch", "English",
// ...) or, for an installed language, its code ("fr"). Unknown names give '.'.
QChar decimalMarkOf(const QString &languageName);

// A locale for views that format numbers themselves (chart axes): the screen's decimal mark, no
// group separators.
QLocale displayLocale();

// value with decimals places and the screen's decimal mark.
QString displayNumber(double value, int decimals);
// A text holding numbers written with '.' (the peers' form) as the screen shows it.
QString displayNumberText(QString text);

// Models that keep number texts for their views refresh them when the mark changes (the views
// cache what they read). A change on another thread reaches a listener on its own thread.
class DecimalMarkNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};
DecimalMarkNotifier *decimalMarkNotifier();

} // namespace util
