#pragma once
// MeterMessaging: carries meter data from a DSP graph (audio thread, once per block) to the editor's
// displays (render thread). One lock-free ring per subscribed meter; the producer never allocates or
// locks, the render thread delivers queued entries to the subscribers' callbacks under a mutex.

#include "dsp/AtomicFIFODataStore.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/MeterData.h"
#include "dsp/MeterKey.h"
#include "dsp/QMSketchAudioParams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class MeterMessaging
{
public:
    using Callback = std::function<void (const MeterData&)>;
    using AudioPayload = SharedMeterTypes::KYRAudioBufferMeter<float>;
    using ArrayPayload = SharedMeterTypes::DataArray<float>;

    static constexpr unsigned numSubIds = 20;

    MeterMessaging (unsigned numMeters, unsigned depth);
    ~MeterMessaging();

    MeterMessaging (const MeterMessaging&) = delete;
    MeterMessaging& operator= (const MeterMessaging&) = delete;

    // Render thread, while the transport is closed. Both throw std::out_of_range for a meter id at or
    // above the transport's meter count.
    void subscribeAudioBuffer (unsigned meterId, Callback callback, unsigned numChannels, unsigned blockSize);
    // A display's subscription: room for the audio facts' processing block size.
    void subscribeAudioBuffer (unsigned meterId, Callback callback, const unsigned& numChannels,
                               const QMSketchAudioParams& params);
    void subscribeDataArray (unsigned meterId, Callback callback, unsigned numValues);

    void open() noexcept { mClosed.store (false, std::memory_order_release); }

    bool hasSubscriptions() const noexcept { return mActive.load (std::memory_order_acquire); }

    // Audio thread. fill writes one payload of type Payload in place. Returns true when an entry was
    // stored; false when nothing is subscribed, the transport is closed, the subscription's payload is
    // of another type, or the ring is full (which sets the overflow flag).
    template <typename Payload, typename Fill>
    bool publish (unsigned meterId, unsigned subId, Fill&& fill) noexcept;

    // Audio thread: the first n samples of source (at most the subscriber's block size).
    bool publishAudio (unsigned meterId, unsigned subId, const KYRAudioBuffer<float>& source, unsigned n) noexcept
    {
        return publish<AudioPayload> (meterId, subId, [&] (AudioPayload& p) { p.assign (source, n); });
    }

    // Audio thread: up to the subscriber's number of values.
    bool publishValues (unsigned meterId, unsigned subId, const float* values, unsigned count) noexcept
    {
        return publish<ArrayPayload> (meterId, subId, [&] (ArrayPayload& p) { p.assign (values, count); });
    }

    // Render thread: delivers the queued entries to the callbacks (after an overflow only the newest
    // entry of each ring). A callback that throws is counted and skipped: the other callbacks still get
    // the entry, the entry is dropped all the same, and the other rings are delivered.
    void dispatch();

    // Callback calls that threw since construction (render thread; shown by the sketch host).
    uint64_t getCallbackFailures() const noexcept { return mCallbackFailures.load (std::memory_order_relaxed); }

    // Render thread: ends every subscription and closes the transport; queued entries stay in their rings.
    void clearSubscriptions();

    unsigned getNumMeters() const noexcept { return mNumMeters; }
    unsigned getDepth() const noexcept { return mDepth; }
    bool hasOverflow() const noexcept { return mOverflow.load (std::memory_order_acquire); }

private:
    using SubscribedFlags = std::array<std::atomic<uint8_t>, numSubIds>;

    // Counts producers inside publish, so a replaced ring is freed only once none can still hold it.
    struct PublishScope
    {
        explicit PublishScope (std::atomic<uint32_t>& c) noexcept : counter (c) { counter.fetch_add (1, std::memory_order_seq_cst); }
        ~PublishScope() { counter.fetch_sub (1, std::memory_order_release); }
        std::atomic<uint32_t>& counter;
    };

    void checkMeterId (unsigned meterId) const;
    // The common path of the two subscribe calls; shape is the payload's constructor arguments.
    template <typename Payload, typename... Shape>
    void subscribe (unsigned meterId, Callback callback, Shape... shape);
    // Installs store for key, retiring the ring it replaces.
    void installStore (const MeterKey& key, std::unique_ptr<DataStore> store);
    void addCallback (const MeterKey& key, Callback callback);
    void markSubscribed (unsigned meterId);
    void freeRetiredStores() noexcept;
    void deliver (std::vector<Callback>& callbacks, const MeterData& entry) noexcept;
    unsigned slotIndex (unsigned meterId, unsigned subId) const noexcept { return meterId * numSubIds + subId; }

    std::unordered_map<MeterKey, std::unique_ptr<DataStore>> mStores;
    // Callbacks per key in subscription order.
    std::unordered_map<MeterKey, std::vector<Callback>> mCallbacks;
    std::vector<SubscribedFlags> mSubscribed;
    uint32_t mDepth;
    uint32_t mNumMeters;
    std::atomic<bool> mOverflow { false };
    std::atomic<bool> mActive { false };
    std::atomic<bool> mClosed { true };
    std::mutex mMutex;
    std::atomic<uint64_t> mCallbackFailures { 0 };

    // What the producer reads: the ring of each key (owned by mStores), indexed by slotIndex.
    std::vector<std::atomic<DataStore*>> mLiveStores;
    std::atomic<uint32_t> mPublishing { 0 };
    // Replaced rings that a producer may still have been filling when they were replaced.
    std::vector<std::unique_ptr<DataStore>> mRetired;
};

template <typename Payload, typename Fill>
bool MeterMessaging::publish (unsigned meterId, unsigned subId, Fill&& fill) noexcept
{
    if (! mActive.load (std::memory_order_acquire) || mClosed.load (std::memory_order_acquire))
        return false;
    if (meterId >= mNumMeters || subId >= numSubIds
        || mSubscribed[meterId][subId].load (std::memory_order_acquire) == 0)
        return false;

    PublishScope scope (mPublishing);
    DataStore* store = mLiveStores[slotIndex (meterId, subId)].load (std::memory_order_seq_cst);
    if (store == nullptr || store->getKind() != Payload::kind)
        return false;

    if (! static_cast<AtomicFIFODataStore<Payload>*> (store)->push (fill))
    {
        mOverflow.exchange (true, std::memory_order_acq_rel);
        return false;
    }
    return true;
}
