#pragma once
// KYRDataMover<T>: three-slot triple buffer that hands whole records from one writer thread to one
// reader thread without locks or waiting. The writer edits a staged copy and commits it; the reader
// always gets the newest complete record, and never one that is being written.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

template <typename T>
class KYRDataMover
{
public:
    // Edits the staged record; commits when it goes out of scope, so several fields change under one commit.
    class Writer
    {
    public:
        Writer (T* d, std::function<void()> commitFn) : data (d), mCommit (std::move (commitFn)) {}
        Writer (Writer&& other) noexcept : data (other.data), mCommit (std::exchange (other.mCommit, nullptr)) {}
        Writer (const Writer&) = delete;
        Writer& operator= (const Writer&) = delete;
        Writer& operator= (Writer&&) = delete;

        ~Writer()
        {
            if (mCommit)
                mCommit();
        }

        T* operator->() const noexcept { return data; }
        T& operator*() const noexcept { return *data; }

        T* data;

    private:
        std::function<void()> mCommit;
    };

    KYRDataMover() = default;
    KYRDataMover (const KYRDataMover&) = delete;
    KYRDataMover& operator= (const KYRDataMover&) = delete;

    // writer thread
    Writer write() { return Writer (&staged, [this] { commit(); }); }

    // writer thread: publishes a copy of the staged record
    void commit() noexcept
    {
        slots[back] = staged;
        // the slot index and the "fresh" bit travel in one word, so a commit can never land between
        // the reader's test of freshness and its exchange of the slot
        const std::uint32_t old = middle.exchange (back | freshBit);
        back = old & indexMask;
    }

    // reader thread: the newest committed record; the previous one again when nothing new was
    // committed; null before the first commit
    T* read() noexcept
    {
        if ((middle.load() & freshBit) == 0)
            return current.load();
        const std::uint32_t old = middle.exchange (front);
        front = old & indexMask;
        T* newest = &slots[front];
        current.store (newest);
        return newest;
    }

    // the record the writer edits (writer thread only)
    T& getStaged() noexcept { return staged; }

private:
    static constexpr std::uint32_t indexMask = 3;
    static constexpr std::uint32_t freshBit = 4;

    std::array<T, 3> slots {};
    std::uint32_t front = 2;                      // reader's slot
    std::uint32_t back = 0;                       // writer's slot
    std::atomic<std::uint32_t> middle { 1 };      // exchanged slot index | fresh bit
    std::atomic<T*> current { nullptr };          // last record handed to the reader
    T staged {};
};
