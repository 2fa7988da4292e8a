#include "dsp/MeterMessaging.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

MeterMessaging::MeterMessaging (unsigned numMeters, unsigned depth)
    : mSubscribed (numMeters), mDepth (depth), mNumMeters (numMeters), mLiveStores (numMeters * numSubIds)
{
    mStores.reserve (numMeters * numSubIds);
    mCallbacks.reserve (numMeters);
    for (unsigned m = 0; m < numMeters; ++m)
        for (unsigned s = 0; s < numSubIds; ++s)
            mStores.emplace (MeterKey { m, s }, nullptr);
}

MeterMessaging::~MeterMessaging()
{
    std::lock_guard<std::mutex> lock (mMutex);
    mActive.store (false, std::memory_order_release);
    mClosed.store (true, std::memory_order_release);
}

void MeterMessaging::checkMeterId (unsigned meterId) const
{
    if (meterId >= mNumMeters)
        throw std::out_of_range ("MeterMessaging: meter id out of range");
}

template <typename Payload, typename... Shape>
void MeterMessaging::subscribe (unsigned meterId, Callback callback, Shape... shape)
{
    checkMeterId (meterId);
    freeRetiredStores();
    const MeterKey key { meterId, 0 };

    // A ring of the same payload shape is kept: a producer may be filling it right now.
    const DataStore* current = mStores.at (key).get();
    const bool reusable = current != nullptr && current->getKind() == Payload::kind
                          && static_cast<const AtomicFIFODataStore<Payload>*> (current)->payload (0).hasShape (shape...);
    if (! reusable)
        installStore (key, std::make_unique<AtomicFIFODataStore<Payload>> (mDepth, shape...));

    addCallback (key, std::move (callback));
    markSubscribed (meterId);
}

void MeterMessaging::subscribeAudioBuffer (unsigned meterId, Callback callback, unsigned numChannels, unsigned blockSize)
{
    subscribe<AudioPayload> (meterId, std::move (callback), numChannels, blockSize);
}

void MeterMessaging::subscribeAudioBuffer (unsigned meterId, Callback callback, const unsigned& numChannels,
                                           const QMSketchAudioParams& params)
{
    subscribeAudioBuffer (meterId, std::move (callback), numChannels,
                          static_cast<unsigned> (std::max (params.dspBlockSize, std::int32_t { 1 })));
}

void MeterMessaging::subscribeDataArray (unsigned meterId, Callback callback, unsigned numValues)
{
    subscribe<ArrayPayload> (meterId, std::move (callback), numValues);
}

void MeterMessaging::installStore (const MeterKey& key, std::unique_ptr<DataStore> store)
{
    mRetired.reserve (mRetired.size() + 1);   // so that retiring below cannot fail

    std::unique_ptr<DataStore>& owner = mStores.at (key);
    // Producers entering publish from here on see the new ring.
    mLiveStores[slotIndex (key.meterId, key.subId)].store (store.get(), std::memory_order_seq_cst);
    std::unique_ptr<DataStore> old = std::exchange (owner, std::move (store));

    if (old != nullptr)
        mRetired.push_back (std::move (old));
    freeRetiredStores();
}

void MeterMessaging::freeRetiredStores() noexcept
{
    // No producer inside publish now means none still holds a ring that was replaced before this point.
    if (! mRetired.empty() && mPublishing.load (std::memory_order_seq_cst) == 0)
        mRetired.clear();
}

void MeterMessaging::addCallback (const MeterKey& key, Callback callback)
{
    mCallbacks[key].push_back (std::move (callback));
}

void MeterMessaging::markSubscribed (unsigned meterId)
{
    mSubscribed[meterId][0].store (1, std::memory_order_release);
    mActive.store (true, std::memory_order_release);
}

void MeterMessaging::dispatch()
{
    std::lock_guard<std::mutex> lock (mMutex);
    freeRetiredStores();

    if (! mActive.load (std::memory_order_acquire))
        return;

    const bool overflow = mOverflow.load (std::memory_order_acquire);

    for (auto& [key, callbacks] : mCallbacks)
    {
        if (callbacks.empty())
            continue;
        DataStore* store = mStores.at (key).get();
        if (store == nullptr)
            continue;

        const uint32_t n = store->size();
        for (uint32_t pass = 0; pass < n && ! store->isEmpty(); ++pass)
        {
            // after an overflow only the newest entry of each ring is worth showing
            if (! overflow || store->size() == 1)
                deliver (callbacks, *store->front());
            store->pop();
        }
    }

    if (overflow)
        mOverflow.store (false, std::memory_order_release);
}

void MeterMessaging::deliver (std::vector<Callback>& callbacks, const MeterData& entry) noexcept
{
    // One display failing (a wrong payload cast) must not starve the others, nor stall its own ring by
    // leaving the entry at the front: meter data is lossy, so the entry is simply not shown there.
    for (auto& callback : callbacks)
    {
        try
        {
            callback (entry);
        }
        catch (...)
        {
            mCallbackFailures.fetch_add (1, std::memory_order_relaxed);
        }
    }
}

void MeterMessaging::clearSubscriptions()
{
    for (auto& flags : mSubscribed)
        for (auto& flag : flags)
            flag.store (0, std::memory_order_release);

    mCallbacks.clear();

    mActive.store (false, std::memory_order_release);
    mClosed.store (true, std::memory_order_release);
    freeRetiredStores();
}
