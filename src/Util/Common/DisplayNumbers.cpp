/*
 * Keeps one process-wide decimal mark in an atomic and formats screen numbers with it. Texts are
 * first made with '.', then rewritten, so a mark change affects only later calls; the notifier
 * tells holders of older texts.
 */
#include "Util/Common/DisplayNumbers.h"

#include <atomic>

namespace util {

namespace {
std::atomic<char16_t> g_mark{u','};
} // namespace

QChar decimalMark()
{
    return QChar(g_mark.load());
}

void setDecimalMark(QChar mark)
{
    // The exchange stores the new mark before the signal, so a listener reading it back gets the
    // new one; setting the same mark again signals nothing.
    if (g_mark.exchange(mark.unicode()) != mark.unicode())
        emit decimalMarkNotifier()->changed();
}

DecimalMarkNotifier *decimalMarkNotifier()
{
    static DecimalMarkNotifier notifier;
    return &notifier;
}

QChar decimalMarkOf(const QString &languageName)
{
    // The list names its factory languages in their own words, without accents.
    static const struct {
        const char *name;
        const char *locale;
    } names[] = {{"Deutsch", "de"},  {"English", "en"},  {"Espanol", "es"},
                 {"Francais", "fr"}, {"Italiano", "it"}, {"Chinese", "zh"}};
    QString code = languageName.trimmed();
    for (const auto &n : names) {
        if (code == QLatin1String(n.name)) {
            code = QLatin1String(n.locale);
            break;
        }
    }
    // An unknown code makes QLocale fall back to the C locale, which the next check catches.
    const QLocale locale(code);
    if (locale.language() == QLocale::C)
        return QLatin1Char('.');
    return locale.decimalPoint();
}

QLocale displayLocale()
{
    QLocale locale = decimalMark() == QLatin1Char(',') ? QLocale(QLocale::German, QLocale::Germany)
                                                       : QLocale::c();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString displayNumber(double value, int decimals)
{
    return displayNumberText(QString::number(value, 'f', decimals));
}

QString displayNumberText(QString text)
{
    const QChar mark = decimalMark();
    // Every '.' is replaced: with ',' the text "1.5 / 2.25" becomes "1,5 / 2,25".
    if (mark != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), mark);
    return text;
}

} // namespace util
