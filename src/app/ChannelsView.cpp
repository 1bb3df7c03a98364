#include "app/ChannelsView.h"

ChannelsView::ChannelsView(QObject *parent)
    : QObject(parent)
{
}

void ChannelsView::setChannelsViewCurrentIndex(int value)
{
    m_channelsViewCurrentIndex = value;
    emit channelsViewCurrentIndexChanged();
}

void ChannelsView::setComboBox4TileChannelView(bool value)
{
    m_comboBox4TileChannelView = value;
    emit comboBox4TileChannelViewChanged();
}

void ChannelsView::setComboBox9TileChannelView(bool value)
{
    m_comboBox9TileChannelView = value;
    emit comboBox9TileChannelViewChanged();
}

void ChannelsView::setOptionListVertical4TileChannelView(bool value)
{
    m_optionListVertical4TileChannelView = value;
    emit optionListVertical4TileChannelViewChanged();
}

void ChannelsView::setOptionListVerticalReset4TileChannelView(bool value)
{
    m_optionListVerticalReset4TileChannelView = value;
    emit optionListVerticalReset4TileChannelViewChanged();
}

void ChannelsView::setOptionListVertical9TileChannelView(bool value)
{
    m_optionListVertical9TileChannelView = value;
    emit optionListVertical9TileChannelViewChanged();
}

void ChannelsView::setOptionListVerticalReset9TileChannelView(bool value)
{
    m_optionListVerticalReset9TileChannelView = value;
    emit optionListVerticalReset9TileChannelViewChanged();
}

void ChannelsView::setOptionListVerticalCurveView(bool value)
{
    m_optionListVerticalCurveView = value;
    emit optionListVerticalCurveViewChanged();
}

void ChannelsView::setOptionListVerticalResetCurveView(bool value)
{
    m_optionListVerticalResetCurveView = value;
    emit optionListVerticalResetCurveViewChanged();
}
