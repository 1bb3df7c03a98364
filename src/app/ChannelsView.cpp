#include "app/ChannelsView.h"

ChannelsView::ChannelsView(QObject *parent)
    : QObject(parent)
{
}
