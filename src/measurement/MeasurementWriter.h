#pragma once

#include "Util/Cbor/CborDirect.h"
#include "channels/AbstractChannel.h"
#include "measurement/MeasurementChannelDescription.h"
#include "measurement/MeasurementData.h"
#include "measurement/MeasurementDataFile.h"
#include "storage/NameClaims.h"
#include "measurement/RecorderChannelBuffer.h"
#include "measurement/SampleBlockRecord.h"

#include <QByteArray>
#include <atomic>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QUuid>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
struct MeasurementSaveInfo;
namespace managers {
class ChannelsManager;
}
namespace wrapper {
class List;
class Obj;
}

// The recorder. The channels hand every processed block to addData on the GUI thread; it goes
// into a ring of kRingSize entries that a 10 ms drain on the writer's own thread (the
// measurement engine's) takes into per-channel point buffers: by the start/stop method, as a
// data logger (storage rate and time, minimum and maximum, trigger with pre-trigger, ring
// memory), or as the online feed that leaves in packets for the PC link (onlineData). On save
// the buffers become the measurement file family.
//
// Threads: addData runs on the GUI thread (with the channel's mutex held); everything else runs
// on the thread the writer lives on. The two semaphores are the only link between the two
// sides of the ring. A block is taken only while a recording accepts blocks; a producer that
// finds the ring full waits in 1 ms steps, at most kRingFullWaitLimitMs, and gives up when the
// recording stops meanwhile, so the GUI thread is never held for ever.
//
// One recording at a time: start is refused until the previous recording has been reset.
class MeasurementWriter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRingSize = 1000;
    static constexpr int kDrainIntervalMs = 10;
    static constexpr int kStopDelayMs = 500;
    // A stop waits longer, by kStopDelayMs at a time, while blocks of channels that have not
    // reached the end time still come in, or while no block of any channel comes at all (a
    // loaded machine hands the last moments over late, sometimes in one burst after a pause),
    // at most this long in all. A short channel while the others deliver is gone.
    static constexpr int64_t kStopWaitLimitUs = 5000000;
    static constexpr int kRingFullWaitLimitMs = 1000;
    // All start/stop buffers together hold at most this many points.
    static constexpr int32_t kStartStopPointBudget = 2666666;
    static constexpr int64_t kMicrosPerHour = 3600000000LL;
    // What the buffers and pre-trigger rings of one recording may take together.
    static constexpr uint64_t kRecordingMemoryBudget = 256ull * 1024 * 1024;
    // How far other channels' blocks may run ahead of the trigger channel's (a late batch of
    // blocks from the co-processor); the pre-trigger rings hold that much more.
    static constexpr int64_t kTriggerLeadUs = 2000000;
    // Online feed: the intervals a PC may ask for, the points of one packet at most, and how
    // much time a packet gathers at least.
    static constexpr int64_t kOnlineMinInterval = 1000;
    static constexpr int64_t kOnlineMaxInterval = 60000000;
    static constexpr int32_t kOnlineMaxPoints = 5000;
    static constexpr int64_t kOnlineGatherMicros = 300000;
    static constexpr int kOnlinePacketHead = 14;

    using Clock = std::function<int64_t()>;

    explicit MeasurementWriter(QObject *parent = nullptr);
    ~MeasurementWriter() override;

    // The channel list; by default the one of the engine that owns the writer.
    void setChannelsManager(managers::ChannelsManager *channels) { m_channels = channels; }
    managers::ChannelsManager *channelsManager() const { return m_channels; }
    // The monotonic raw clock in µs; tests put their own.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Points of all start/stop buffers together; kStartStopPointBudget unless a test shrinks it.
    void setStartStopPointBudget(int32_t points) { m_pointBudget = points; }
    // Bytes of buffers a recording may take; kRecordingMemoryBudget unless a test shrinks it.
    void setMemoryBudget(uint64_t bytes) { m_memoryBudget = bytes; }
    // The pause between the looks of a pending stop; kStopDelayMs unless a test takes the looks
    // itself (stopDelayElapsed).
    void setStopDelayMs(int ms);

    // Producer side. count is the number of 16-bit counts, or of single-precision values for
    // format type 4.
    virtual void addData(uint64_t timestamp, QUuid id, AbstractChannel::channelFormatType format,
                         AbstractChannel::channelDataType dataType, uint32_t samplingPeriod,
                         const void *data, uint64_t count);
    // Producer side: the armed channel's trigger at timestamp, right after the block that
    // crossed. The drain splits every block it takes from now on at that time, also before the
    // writer's thread handles the trigger (triggerHappen, queued): a slow writer thread keeps
    // the blocks that come in meanwhile.
    void triggerFired(uint64_t timestamp);

    // Starts a recording from a MeasurementData: start/stop (1), data logger (2) or online feed
    // (7). False, with nothing changed and no channel attached, while another recording has not
    // been reset, for a variant without the record, for any other method, for a data logger
    // whose storage interval or time is not positive or gives a channel no point, for an online
    // interval outside kOnlineMinInterval to kOnlineMaxInterval, and when the buffers would
    // exceed the memory budget or cannot be had.
    bool start(const QVariant &data);
    // The user stop: the end time is now; the channels are detached kStopDelayMs later, or
    // once the blocks up to the end time are in (see kStopWaitLimitUs).
    void stopRecording();
    // Before a discard: completes a stop that is still pending at once.
    void finishPendingStop();
    // Before a save: a save asked for right after the stop waits for the blocks measured before
    // it that are still on their way. Stops a recording that still runs. True when the stop is
    // complete (the tail was in, or no stop was pending); otherwise the stop completes once
    // every channel that delivered has reached the end time, at the latest at the stop's own
    // bound (kStopWaitLimitUs), and stopCompleted tells the save.
    bool completeStopWhenTailIn();
    // The forced save: takes the blocks on their way for at most boundMs (the engine's thread
    // waits), until every channel has reached the end time. True when they have.
    bool awaitTail(int boundMs);
    // Every channel that delivered a block has delivered up to the end time.
    bool tailIsIn() const;
    // The forced save on an empty battery: ends the recording now without the stop delay.
    void prepareForcedStop();
    // Releases the buffers; detaches channels still attached.
    void reset();

    int maxDurationHours() const;
    void setMaxDurationHours(int hours);
    qint64 maxDurationMicros() const { return m_maxDuration.load(); }

    // Path of the data file last opened for writing, as the instrument names it.
    QString measurementName() const { return m_measurementName; }

    // Saving, in this order: openFiles, writeChannelBlocks, writeSampleBlocks, writeHeaderBlock,
    // closeFiles. Each step is skipped once a write failed; closeFiles then removes what was
    // written and returns false. Only a complete family ever carries the measurement's name.
    bool openFiles(const QVariant &saveInfo);
    void writeChannelBlocks();
    void writeSampleBlocks();
    void writeHeaderBlock(const QVariant &saveInfo);
    bool closeFiles(const QVariant &saveInfo);
    void writeSampleBlock(uint16_t channel, uint8_t flag, uint64_t timeOffset, uint32_t period,
                          const void *values, uint32_t size);
    void writeChecksumBlock();
    bool appendBlock(const uint8_t *block, uint32_t length);
    bool appendPreviewBlock(const uint8_t *block, uint32_t length);
    bool writeFailed() const { return m_writeFailed; }

    // The stored blocks besides the samples, encoded into block without a tree; false (and
    // an empty block) when one does not fit. The header is the one writeHeaderBlock stores.
    static bool encodeVersionBlock(wrapper::CborBlock &block);
    static bool encodeChannelBlock(wrapper::CborBlock &block, int index, const MeasurementChannelDescription &channel);
    bool encodeHeaderBlock(wrapper::CborBlock &block, const MeasurementSaveInfo &info) const;
    static bool encodeChecksumBlock(wrapper::CborBlock &block, uint32_t checksum);

    static std::shared_ptr<wrapper::List> newBlockList(uint8_t type);
    // The encoded tree; empty when it cannot be encoded (never a truncated block).
    static QByteArray encodeBlock(const std::shared_ptr<wrapper::Obj> &tree);

    // State, for the engine and for tests.
    bool isRecording() const { return m_recording; }
    // A data-logger recording armed whose trigger has not fired (not even on its way from the
    // producer): ending it loses nothing. The writer's thread.
    bool waitsForTrigger() const { return m_recording && m_waitingForTrigger && m_triggerTime.load() == kNoTrigger; }
    bool isRunning() const { return m_running; }
    bool isStopPending() const;
    // A recording was started and not yet reset.
    bool hasRecording() const { return m_hasRecording; }
    int method() const { return m_method; }
    QUuid measurementId() const { return m_measurementId; }
    int64_t referenceStart() const { return m_referenceStart; }
    int64_t startTime() const { return m_startTime; }
    int64_t endTime() const { return m_endTime; }
    int elapsedSeconds() const { return m_elapsedSeconds; }
    int64_t largestStoredCount() const { return m_largestStoredCount; }
    uint32_t runningChecksum() const { return m_checksum; }
    int highestCompressionLevel() const { return m_highestCompressionLevel; }
    const std::vector<std::unique_ptr<RecorderChannelBuffer>> &channelBuffers() const { return m_buffers; }
    const std::vector<QUuid> &channelIds() const { return m_bufferIds; }
    int ringWriteIndex() const { return m_writeIndex; }
    int ringReadIndex() const { return m_readIndex; }
    int ringUsed() const { return m_used.available(); }
    // Blocks given up because the ring stayed full or the recording had stopped.
    uint64_t droppedBlocks() const { return m_dropped.load(); }
    // Blocks whose producer found the ring full and had to wait for the drain.
    uint64_t ringFullWaits() const { return m_fullWaits.load(); }

signals:
    void recordingTimeChanged(int time);
    void measurementOnGoingStatus(bool status);
    void updateCompressionRate(int);
    // The recording ended by itself (maximum duration or storage time reached); sent once its
    // stop is complete, with every block up to the end time taken. sinceEndUs: how long before
    // the signal its end lay.
    void maxTimeElapsed(qint64 sinceEndUs);
    // The trigger of a data-logger recording has been handled: it runs. sinceFirstPointUs: how
    // long before the signal its first stored point lay (the trigger less the pre-trigger).
    void triggered(qint64 sinceFirstPointUs);
    // An online feed has started.
    void onlineStarted();
    // A save waits for the blocks on their way from before the stop.
    void awaitingTail();
    // The stop is complete: the channels are let go, no block comes any more.
    void stopCompleted();
    // One online packet, on the writer's thread.
    void onlineData(QByteArray data);

public slots:
    void processQueue();
    virtual void triggerHappen(uint64_t timestamp);
    void stopMeasurement();
    // A look of the pending stop: it waits on while blocks short of the end time still come.
    void stopDelayElapsed();

private:
    // What a recording keeps of one channel.
    struct BufferPlan
    {
        bool record = false;    // a buffer at all
        int32_t capacity = 0;
        bool extremes = true;   // minimum and maximum arrays
        int32_t pretrigger = 0; // pre-trigger ring elements
        bool rawAux = false;    // the AUX channel switches to raw samples first
        bool arm = false;       // the trigger channel
    };
    using Planner = std::function<BufferPlan(const AbstractChannel &)>;

    int64_t now() const;
    // Common start: fresh ring and lists, a new id, the plan's buffers for every IO-enabled
    // active channel; the writer is attached to them. False, with nothing attached, when a
    // planned buffer has no point or the buffers do not fit the memory.
    bool startChannels(const Planner &plan);
    void startDrain();
    bool startStartStop();
    bool startDataLogger();
    bool startOnline();
    void processStartStopBlock(const SampleBlockRecord &entry);
    void processDataLoggerBlock(const SampleBlockRecord &entry);
    void processOnlineBlock(const SampleBlockRecord &entry);
    void handleTrigger(uint64_t timestamp);
    // The buffer of the entry's channel, or null.
    RecorderChannelBuffer *bufferFor(const QUuid &id) const;
    // How a data-logger or online buffer stores: the effective interval of its channel.
    RecorderChannelBuffer::Storing storingFor(const RecorderChannelBuffer &buffer) const;
    int64_t effectiveInterval(const RecorderChannelBuffer &buffer) const;
    // When the first point the files store happened: the reference start, or for ring memory
    // that went round the start of its newest lap.
    int64_t firstStoredTime() const;
    // What the header stores as "pretriggerTime": how long before the trigger the first stored
    // point lies, not the pre-trigger asked for. The rings hold less than that when the trigger
    // comes sooner after the start (a series' restart among them), and ring memory that went
    // round has dropped its oldest points: negative when the trigger lies before the first
    // point. So the trigger's place in the file is its first point's time plus this.
    int64_t heldPretrigger() const;
    // Sends n pending points of the buffer as packets of at most kOnlineMaxPoints.
    void sendOnlinePoints(RecorderChannelBuffer &buffer, int32_t n);
    void writeStartStopSamples();
    void writeDataLoggerSamples();
    // Points the save stores of a buffer; a buffer without any gets no sample block.
    int32_t savedPoints(const RecorderChannelBuffer &buffer) const;
    // Forms the head of a sample block in the block buffer and returns where its size bytes of
    // values go; null (the save failed) for a size outside 1 to 65256.
    uint8_t *beginSampleBlock(uint16_t channel, uint8_t flag, uint64_t timeOffset,
                              uint32_t period, uint32_t size);
    void detachChannels();
    void endRecording();
    // Notes how far the entry's channel has delivered; true when that was still short of the
    // end time.
    bool noteArrival(const SampleBlockRecord &entry);
    bool anyBlockTaken() const;
    bool blocksReachTheEnd() const;
    // The drain timer's turn: the ring, then a stop a save waits for.
    void drain();
    // Both files go, whatever state they are in.
    void discardFiles();
    // Appends to both files, preview first; an empty block fails the save.
    bool appendToBoth(const wrapper::CborBlock &block);
    QString idText() const;

    managers::ChannelsManager *m_channels = nullptr;
    Clock m_clock;
    int32_t m_pointBudget = kStartStopPointBudget;
    uint64_t m_memoryBudget = kRecordingMemoryBudget;

    std::vector<SampleBlockRecord> m_ring;
    QSemaphore m_free{0};
    QSemaphore m_used{0};
    int m_writeIndex = 0; // producer's
    int m_readIndex = 0;  // consumer's
    std::atomic<bool> m_accepting{false};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_fullWaits{0};

    std::vector<std::unique_ptr<RecorderChannelBuffer>> m_buffers;
    std::vector<QUuid> m_bufferIds;
    // Every channel of the active list at the start, with its place there and what it was
    // then (for a channel gone by the save): the channels the file lists.
    struct StartChannel
    {
        QUuid id;
        int position;
        MeasurementChannelDescription description;
    };
    std::vector<StartChannel> m_startChannels;
    std::vector<QUuid> m_attached;
    MeasurementData m_data;
    QVariant m_dataVariant;
    int m_method = 0;
    QUuid m_measurementId;
    int64_t m_startTime = 0;
    int64_t m_referenceStart = 0;
    int64_t m_endTime = 0;
    int m_elapsedSeconds = 0;
    int m_toldSeconds = -1; // the recording time last told: told again only when it changes
    bool m_running = false;
    bool m_recording = false;
    bool m_forcedStop = false;
    // The end time (not a stop) ended the recording; its stop is still to be completed.
    bool m_timedEnd = false;
    // Since the last look of the pending stop a block came that was short of the end time.
    bool m_lateBlocks = false;
    // A block of any channel came since the stop's last look: the link is not silent.
    bool m_blocksInLook = false;
    // A save waits for the pending stop: it completes once the tail is in.
    bool m_stopOnTail = false;
    int64_t m_stopBegan = 0;
    // A data-logger recording armed and not yet triggered.
    bool m_waitingForTrigger = false;
    // The trigger's time once a channel fired it (kNoTrigger before), set by the producer; and
    // the parts of the blocks from it on, stored once the recording runs.
    static constexpr int64_t kNoTrigger = -1;
    std::atomic<int64_t> m_triggerTime{kNoTrigger};
    std::vector<SampleBlockRecord> m_afterTrigger;
    bool m_hasRecording = false;
    // Set from the GUI thread (settings screens, maintenance), read by the recording.
    std::atomic<qint64> m_maxDuration;
    int64_t m_largestStoredCount = 0;
    int m_highestCompressionLevel = 0;
    QTimer *m_drainTimer;
    QTimer *m_stopTimer;
    // Serialises the start and the trigger handling.
    QMutex m_mutex;

    MeasurementDataFile m_dataFile;
    MeasurementDataFile m_previewFile;
    // The name being saved is the save's from openFiles to the end of closeFiles: no upload
    // of the PC puts its files there meanwhile.
    NameClaims::Claim m_saveClaim;
    uint32_t m_checksum = 0;
    std::vector<uint8_t> m_blockBuffer;
    wrapper::CborBlock m_cbor;
    bool m_writeFailed = false;
    QString m_measurementName;
};
