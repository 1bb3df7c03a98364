/*
 * Keeps the state of the channel views as one index and eight independent open flags, exposed to
 * QML as properties. A write from QML or C++ lands in a setter, which passes through the private
 * assign template: the member changes first, then the matching signal tells the bindings to read
 * the getter again. Nothing links the flags to each other or to the index, so changing the view
 * closes no list by itself.
 */
#pragma once

#include <QObject>

// Which channel view the swipe view shows and which of its pop-up lists are open. Outlives the
// screens, so that a return to the channel views restores the last view. GUI thread only.
class ChannelsView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int channelsViewCurrentIndex READ channelsViewCurrentIndex WRITE setChannelsViewCurrentIndex NOTIFY channelsViewCurrentIndexChanged)
    Q_PROPERTY(bool comboBox4TileChannelView READ comboBox4TileChannelView WRITE setComboBox4TileChannelView NOTIFY comboBox4TileChannelViewChanged)
    Q_PROPERTY(bool comboBox9TileChannelView READ comboBox9TileChannelView WRITE setComboBox9TileChannelView NOTIFY comboBox9TileChannelViewChanged)
    Q_PROPERTY(bool optionListVertical4TileChannelView READ optionListVertical4TileChannelView WRITE setOptionListVertical4TileChannelView NOTIFY optionListVertical4TileChannelViewChanged)
    Q_PROPERTY(bool optionListVerticalReset4TileChannelView READ optionListVerticalReset4TileChannelView WRITE setOptionListVerticalReset4TileChannelView NOTIFY optionListVerticalReset4TileChannelViewChanged)
    Q_PROPERTY(bool optionListVertical9TileChannelView READ optionListVertical9TileChannelView WRITE setOptionListVertical9TileChannelView NOTIFY optionListVertical9TileChannelViewChanged)
    Q_PROPERTY(bool optionListVerticalReset9TileChannelView READ optionListVerticalReset9TileChannelView WRITE setOptionListVerticalReset9TileChannelView NOTIFY optionListVerticalReset9TileChannelViewChanged)
    Q_PROPERTY(bool optionListVerticalCurveView READ optionListVerticalCurveView WRITE setOptionListVerticalCurveView NOTIFY optionListVerticalCurveViewChanged)
    Q_PROPERTY(bool optionListVerticalResetCurveView READ optionListVerticalResetCurveView WRITE setOptionListVerticalResetCurveView NOTIFY optionListVerticalResetCurveViewChanged)

public:
    explicit ChannelsView(QObject *parent = nullptr);

    // The value last set, unchecked: the number of views is not known here.
    int channelsViewCurrentIndex() const { return m_channelsViewCurrentIndex; }
    bool comboBox4TileChannelView() const { return m_comboBox4TileChannelView; }
    bool comboBox9TileChannelView() const { return m_comboBox9TileChannelView; }
    bool optionListVertical4TileChannelView() const { return m_optionListVertical4TileChannelView; }
    bool optionListVerticalReset4TileChannelView() const { return m_optionListVerticalReset4TileChannelView; }
    bool optionListVertical9TileChannelView() const { return m_optionListVertical9TileChannelView; }
    bool optionListVerticalReset9TileChannelView() const { return m_optionListVerticalReset9TileChannelView; }
    bool optionListVerticalCurveView() const { return m_optionListVerticalCurveView; }
    bool optionListVerticalResetCurveView() const { return m_optionListVerticalResetCurveView; }

    // Each setter stores the value and always announces it.
    void setChannelsViewCurrentIndex(int value);
    // Writing the value already held still emits, so a handler that writes back to the same
    // property needs its own stop condition.
    void setComboBox4TileChannelView(bool value);
    void setComboBox9TileChannelView(bool value);
    void setOptionListVertical4TileChannelView(bool value);
    void setOptionListVerticalReset4TileChannelView(bool value);
    void setOptionListVertical9TileChannelView(bool value);
    void setOptionListVerticalReset9TileChannelView(bool value);
    void setOptionListVerticalCurveView(bool value);
    void setOptionListVerticalResetCurveView(bool value);

signals:
    // The signals carry no value; a receiver reads the getter, which already returns the new one.
    void channelsViewCurrentIndexChanged();
    void comboBox4TileChannelViewChanged();
    void comboBox9TileChannelViewChanged();
    void optionListVertical4TileChannelViewChanged();
    void optionListVerticalReset4TileChannelViewChanged();
    void optionListVertical9TileChannelViewChanged();
    void optionListVerticalReset9TileChannelViewChanged();
    void optionListVerticalCurveViewChanged();
    void optionListVerticalResetCurveViewChanged();

private:
    // T is deduced from both the member and the value, so the two must have exactly the same type;
    // passing an int for a bool member does not compile.
    template <typename T>
    void assign(T &member, T value, void (ChannelsView::*changed)())
    {
        // Must come before the emit: directly connected slots run inside it and read the member.
        member = value;
        emit(this->*changed)();
    }

    // The view shown until the first write is the one with index 1, not 0.
    int m_channelsViewCurrentIndex = 1;
    // All lists start closed.
    bool m_comboBox4TileChannelView = false;
    bool m_comboBox9TileChannelView = false;
    bool m_optionListVertical4TileChannelView = false;
    bool m_optionListVerticalReset4TileChannelView = false;
    bool m_optionListVertical9TileChannelView = false;
    bool m_optionListVerticalReset9TileChannelView = false;
    bool m_optionListVerticalCurveView = false;
    bool m_optionListVerticalResetCurveView = false;
};
