/*
 * Holds the view state in plain members that outlast the signals announcing them. Each setter
 * hands its member, the new value and its change signal to assign, which stores first and then
 * emits, with no comparison and no range check.
 */
#include "app/ChannelsView.h"

ChannelsView::ChannelsView(QObject *parent)
    : QObject(parent)
{
}

void ChannelsView::setChannelsViewCurrentIndex(int value)
{
    // The index is stored before the signal goes out, so a slot that reads the getter already sees
    // the new one.
    assign(m_channelsViewCurrentIndex, value, &ChannelsView::channelsViewCurrentIndexChanged);
}

void ChannelsView::setComboBox4TileChannelView(bool value)
{
    assign(m_comboBox4TileChannelView, value, &ChannelsView::comboBox4TileChannelViewChanged);
}

void ChannelsView::setComboBox9TileChannelView(bool value)
{
    assign(m_comboBox9TileChannelView, value, &ChannelsView::comboBox9TileChannelViewChanged);
}

void ChannelsView::setOptionListVertical4TileChannelView(bool value)
{
    // Leaves the reset list's flag alone: a caller that wants just one of the two lists open sets
    // both.
    assign(m_optionListVertical4TileChannelView, value, &ChannelsView::optionListVertical4TileChannelViewChanged);
}

void ChannelsView::setOptionListVerticalReset4TileChannelView(bool value)
{
    assign(m_optionListVerticalReset4TileChannelView, value, &ChannelsView::optionListVerticalReset4TileChannelViewChanged);
}

void ChannelsView::setOptionListVertical9TileChannelView(bool value)
{
    assign(m_optionListVertical9TileChannelView, value, &ChannelsView::optionListVertical9TileChannelViewChanged);
}

void ChannelsView::setOptionListVerticalReset9TileChannelView(bool value)
{
    assign(m_optionListVerticalReset9TileChannelView, value, &ChannelsView::optionListVerticalReset9TileChannelViewChanged);
}

void ChannelsView::setOptionListVerticalCurveView(bool value)
{
    assign(m_optionListVerticalCurveView, value, &ChannelsView::optionListVerticalCurveViewChanged);
}

void ChannelsView::setOptionListVerticalResetCurveView(bool value)
{
    assign(m_optionListVerticalResetCurveView, value, &ChannelsView::optionListVerticalResetCurveViewChanged);
}
