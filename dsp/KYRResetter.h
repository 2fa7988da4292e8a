#pragma once
// KYRResetter: the per-graph registry of blocks that forget their history when the graph is reset.
// KYRResettable: base of every such block; it registers on construction and unregisters on destruction.

#include <memory>
#include <vector>

class KYRResettable;

class KYRResetter
{
public:
    KYRResetter() = default;
    KYRResetter (const KYRResetter&) = delete;
    KYRResetter& operator= (const KYRResetter&) = delete;

    // Calls reset on every registered object, in registration order.
    void resetAll();

    // Registered objects, oldest first (not owning).
    const std::vector<KYRResettable*>& getRegistered() const noexcept { return mRegistered; }

private:
    friend class KYRResettable;

    void add (KYRResettable* object);
    void remove (KYRResettable* object) noexcept;

    std::vector<KYRResettable*> mRegistered;
};

class KYRResettable
{
public:
    explicit KYRResettable (std::shared_ptr<KYRResetter> resetter);

    // A copy is a block of its own: it registers with the same registry.
    KYRResettable (const KYRResettable& other);
    KYRResettable& operator= (const KYRResettable& other);

    virtual ~KYRResettable();
    virtual void reset() = 0;

    const std::shared_ptr<KYRResetter>& getResetter() const noexcept { return mResetter; }

protected:
    std::shared_ptr<KYRResetter> mResetter;
};
