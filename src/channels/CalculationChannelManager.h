#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "inputs/CalcChannelMetaData.h"

class AbstractChannel;

// Formula engine of the two calculated channels (index 0 is CALC-1, index 1 CALC-2).
// Compiles each channel's formula, resamples the input channels' blocks onto the channel's
// output grid, evaluates the formula per grid point and hands the results, as a sample frame in
// the co-processor's layout, to the sensor detection's sample entry.
//
// Threads: everything runs on the GUI thread. engineMutex (not recursive) serialises the
// sample path against the slots. Lock order, the same on every path: an input channel's mutex,
// then engineMutex, then the calculated (output) channel's mutex. The block path takes them in
// that order (input channel processing a block -> onInputSamples -> sample entry -> output
// channel); the slots decide under engineMutex which input channels to attach or detach and set
// their sink and feed (each under that channel's own mutex) only after releasing it. The block
// path finds its way through flat tables built when the configuration changes: no map lookup
// per block or grid point. Plain arithmetic formulas are evaluated over stretches of points
// through ExprTk's vector operations, every other formula point by point. ExprTk stays inside
// the .cpp.
class CalculationChannelManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int ChannelCount = 2;
    static constexpr int InputSlotCount = 3;
    static constexpr int RingCapacity = 10000;
    // Longest formula text taken for compilation (UTF-8 bytes); the presets are a few dozen.
    static constexpr int MaxFormulaLength = 1024;
    // int/diff constructs nested deeper than this are refused.
    static constexpr int MaxInnerNesting = 4;

    // Finds a channel of the channel list by id (null when there is none).
    using ChannelLookup = std::function<AbstractChannel *(const QUuid &)>;
    // The sensor detection's sample entry: one frame in the layout of method id 16. The
    // receiving channel may rewrite the samples in place.
    using SampleEntry = std::function<void(int size, uint8_t *payload)>;

    explicit CalculationChannelManager(QObject *parent = nullptr);
    ~CalculationChannelManager() override;

    void setChannelLookup(ChannelLookup lookup);
    void setSampleEntry(SampleEntry entry);

    // Entry of the sample path, called from an input channel's block processing.
    bool onInputSamples(uint64_t timestamp, const QUuid &inputId, uint8_t dataType, uint32_t period,
                        const int16_t *samples, uint64_t count, AbstractChannel *channel);
    // Restarts the time grids of the configured channels.
    void resetTime();

    // Stored configuration, read by the template writer ("CALC-1", "CALC-2").
    int formulaTypeByName(const QString &name) const;
    double factorByName(const QString &name) const;
    void inputItemsByName(const QString &name, QVector<QString> &names) const;
    QString channelUuidText(int n) const;

    // JSON error list of the channel's last failed compilation; empty when it compiled.
    std::string errorJson(int channelIndex) const;
    // The formula text as given to ExprTk (error positions refer to it).
    std::string rewrittenFormula(int channelIndex) const;
    // The channel's formula is evaluated a stretch of points at a time; false: point by point
    // (formulas outside the plain arithmetic chains, Volume, a variable without its input).
    bool evaluatesInBlocks(int channelIndex) const;
    // The channel takes no blocks (set by setChannelInErr, a refused formula or period).
    bool isChannelInErr(int channelIndex) const;
    // Time of the next calculated sample of the channel, microseconds.
    uint64_t timeBase(int channelIndex) const;
    // Evaluates the channel's compiled formula for given input values (three per point, CH1 to
    // CH3 in slot order) without touching the sample path; false for an unknown index.
    bool evaluateFormula(int channelIndex, const double *inputs, int points, double *results);
    // The same through the formula's block form, as the sample path evaluates it; false when
    // the formula has none (it is evaluated point by point).
    bool evaluateFormulaInBlocks(int channelIndex, const double *inputs, int points,
                                 double *results);

public slots:
    void addExpression(int channelIndex, CalcChannelMetaData item);
    void removeChannel(int channelIndex);
    void restartChannel(int channelIndex, CalcChannelMetaData item);
    void setChannelInErr(QUuid id);

signals:
    // The engine refused the channel's configuration (its formula does not compile or its
    // output period is not positive). Emitted after the engine's lock is released; the sensor
    // detection connects it to its calculated-channel-in-error slot.
    void calculationChannelRefused(QUuid id);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
