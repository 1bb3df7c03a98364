/*
 * Formats the active channels for live views and makes those views read them again at intervals.
 * The timer triggers refresh, which emits dataChanged for the changing roles; the views then call
 * data, which reads the channel at that moment, so no values are stored here. setList ties the
 * timer to a list, and setRefreshing stops and restarts it. A change of the decimal mark refreshes
 * the same roles at once.
 */
#include "channels/ChannelsDataModel.h"

#include "Util/Common/DisplayNumbers.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"

#include <QQmlEngine>
#include <QTimer>

#include <limits>

namespace {
// The two ends of the double range serve as marks for over and under range and are shown as text,
// never as numbers.
constexpr double kMaxDouble = std::numeric_limits<double>::max();
constexpr double kLowestDouble = std::numeric_limits<double>::lowest();
const QString kInErr = QStringLiteral("InErr");
const QString kOFL = QStringLiteral("OFL");
const QString kUFL = QStringLiteral("UFL");
} // namespace

QString ChannelsDataModel::inErrText()
{
    return kInErr;
}

ChannelsDataModel::ChannelsDataModel(QObject *parent)
    : ActiveChannelsListModel(parent)
    , m_timer(new QTimer(this))
{
    // The timer is only configured here; setList starts it, as m_refreshing is true from the
    // outset.
    m_timer->setInterval(kRefreshIntervalMs);
    connect(util::decimalMarkNotifier(), &util::DecimalMarkNotifier::changed, this,
            &ChannelsDataModel::refresh);
}

void ChannelsDataModel::registerQmlType()
{
    qmlRegisterType<ChannelsDataModel>("qov2.qmlcomponents", 1, 0, "ChannelsDataModel");
}

void ChannelsDataModel::setList(managers::ChannelsManager *list)
{
    // Removes the timeout connection of an earlier list. Without this, a second call would make
    // every tick refresh twice.
    m_timer->disconnect(this);
    ActiveChannelsListModel::setList(list);
    if (list)
        connect(m_timer, &QTimer::timeout, this, &ChannelsDataModel::refresh);
    if (m_refreshing)
        m_timer->start();
}

void ChannelsDataModel::setRefreshing(bool on)
{
    if (m_refreshing == on)
        return;
    m_refreshing = on;
    if (on) {
        // The view shows again: its values at once, then every tick.
        if (m_list)
            refresh();
        m_timer->start();
    } else {
        m_timer->stop();
    }
    emit refreshingChanged();
}

bool ChannelsDataModel::ticking() const
{
    return m_timer->isActive();
}

void ChannelsDataModel::refresh()
{
    // An empty model has no last row, and index(-1, 0) would be invalid.
    const int rows = rowCount();
    if (rows <= 0)
        return;
    // Names, descriptions, units and colours are left out, so a tick does not make the views read
    // them again.
    emit dataChanged(index(0, 0), index(rows - 1, 0),
                     {InstantValueRole, MinValueRole, MaxValueRole, FullScaleRole, IsUFLRole,
                      IsOFLRole});
}

QString ChannelsDataModel::formatValue(double v, int decimals, int width)
{
    // Pads on the left but never cuts: a text of 3 characters at width 7 gets four spaces, and a
    // longer text stays whole.
    return util::displayNumber(v, decimals).rightJustified(width, QLatin1Char(' '));
}

QString ChannelsDataModel::textColorFor(const QString &colour)
{
    // The match is exact, including lower case. These are the light entries of the
    // ChannelColourPool palette, so a light colour added there must be added here too, or its text
    // turns white.
    static const QStringList light{QStringLiteral("#d0cece"), QStringLiteral("#b4c7e7"),
                                   QStringLiteral("#ffe699"), QStringLiteral("#f3b183"),
                                   QStringLiteral("#ffc003"), QStringLiteral("#feff00")};
    return light.contains(colour, Qt::CaseSensitive) ? QStringLiteral("black")
                                                     : QStringLiteral("white");
}

QString ChannelsDataModel::shortName(const QString &name)
{
    // "ABCDEF" becomes "AEF"; a name of up to four characters keeps only its first.
    return name.left(1) + name.mid(4);
}

QVariant ChannelsDataModel::data(const QModelIndex &index, int role) const
{
    if (!m_list || !index.isValid())
        return QVariant();
    AbstractChannel *c = m_list->activeChannelAt(index.row());
    if (!c)
        return QVariant();

    auto limitText = [c](double v) -> QString {
        // The error state is tested first, so the stored number is not shown while the channel has
        // no valid value.
        if (c->isInErr())
            return kInErr;
        if (v >= kMaxDouble)
            return kOFL;
        if (v <= kLowestDouble)
            return kUFL;
        return formatValue(v, c->decimalPlaces(), 0);
    };

    switch (role) {
    case NameRole: return c->name();
    case ShortNameRole: return shortName(c->name());
    case DescriptionRole: return c->description();
    case InstantValueRole: {
        if (c->isInErr())
            return kInErr;
        double v = c->displayValue();
        if (v >= kMaxDouble)
            return kOFL;
        if (v <= kLowestDouble)
            return kUFL;
        // Reached only by real readings: the range marks have returned above, so the filter is not
        // handed an extreme double.
        c->filterValue(v);
        return formatValue(v, c->decimalPlaces(), 7);
    }
    case MinValueRole: return limitText(c->displayMin());
    case MaxValueRole: return limitText(c->displayMax());
    // The channel's own text is the peers' form; the tile shows the screen's.
    case FullScaleRole: return util::displayNumberText(c->fullScaleText());
    case UnitRole: return c->unitName();
    case ColorRole: return c->colour();
    case TextColorRole: return textColorFor(c->colour());
    // Uses the same limits as the value text, so the flag is set when that text reads UFL, and is
    // false while InErr is shown.
    case IsUFLRole: return !c->isInErr() && c->displayValue() <= kLowestDouble;
    case IsOFLRole: return !c->isInErr() && c->displayValue() >= kMaxDouble;
    default: return QVariant();
    }
}

QHash<int, QByteArray> ChannelsDataModel::roleNames() const
{
    // QML delegates bind to these names, so renaming one breaks the bindings without a compile
    // error.
    return {{NameRole, "name"},           {ShortNameRole, "shortName"},
            {DescriptionRole, "description"}, {InstantValueRole, "instantValue"},
            {MinValueRole, "minValue"},   {MaxValueRole, "maxValue"},
            {FullScaleRole, "fullScale"}, {UnitRole, "unit"},
            {ColorRole, "color"},         {TextColorRole, "textColor"},
            {IsUFLRole, "isUFL"},         {IsOFLRole, "isOFL"}};
}
