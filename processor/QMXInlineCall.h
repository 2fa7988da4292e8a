#pragma once
// QMXInlineCall: a move-only callable of signature void (Arg*) whose target lives in a fixed inline
// buffer, so that storing, running and dropping a call never touches the heap. The queues keep one per
// slot; a capture larger than the buffer is refused at compile time.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

template <typename Arg, std::size_t Capacity>
class QMXInlineCall
{
public:
    QMXInlineCall() noexcept = default;
    ~QMXInlineCall() { reset(); }

    QMXInlineCall (const QMXInlineCall&) = delete;
    QMXInlineCall& operator= (const QMXInlineCall&) = delete;

    // Replaces the held call by a copy or move of f.
    template <typename F>
    void emplace (F&& f) noexcept (std::is_nothrow_constructible_v<std::decay_t<F>, F&&>)
    {
        using Target = std::decay_t<F>;
        static_assert (sizeof (Target) <= Capacity, "the call's captures do not fit the queue's inline storage");
        static_assert (alignof (Target) <= alignof (std::max_align_t), "over-aligned captures are not supported");
        static_assert (std::is_invocable_v<Target&, Arg*>, "a queued call takes the queue's argument pointer");

        reset();
        ::new (static_cast<void*> (mStorage)) Target (std::forward<F> (f));
        mInvoke = [] (void* target, Arg* arg) { (*static_cast<Target*> (target)) (arg); };
        mDestroy = [] (void* target) noexcept { static_cast<Target*> (target)->~Target(); };
    }

    bool hasCall() const noexcept { return mInvoke != nullptr; }

    void operator() (Arg* arg)
    {
        if (mInvoke != nullptr)
            mInvoke (mStorage, arg);
    }

    // Destroys the held call (and its captures).
    void reset() noexcept
    {
        if (mDestroy != nullptr)
            mDestroy (mStorage);
        mInvoke = nullptr;
        mDestroy = nullptr;
    }

private:
    alignas (std::max_align_t) unsigned char mStorage[Capacity];
    void (*mInvoke) (void*, Arg*) = nullptr;
    void (*mDestroy) (void*) noexcept = nullptr;
};
