#pragma once
// QMXSignals: typed signal/slot wiring. A Signal owns its connections and calls every connected
// function synchronously, in connection order; a receiver derives from Trackable so that whichever
// of the two dies first ends the connection cleanly.
//
// Lifetime model: a signal keeps its callbacks in a circular ring of reference-counted links. An
// emission pins the link it stands on. A link taken out of the ring keeps its own next pointer and
// a reference on that next link, so a walk standing on a removed link always reaches live memory,
// whatever the callback disconnected or destroyed (including the signal itself). Emission
// allocates nothing beyond the copies of by-value arguments.

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// The signal's N-th argument in a bind expression (std::bind forwards it like std::placeholders::_N).
template <int N>
struct ArgPlaceholder
{
};

template <int N>
struct std::is_placeholder<ArgPlaceholder<N>> : std::integral_constant<int, N>
{
};

namespace QMXSignals
{
namespace Lib
{
// Base of every connection, so that receivers can hold connections of any signature.
class ConnectionBase
{
public:
    virtual ~ConnectionBase() = default;
    virtual void disconnect() = 0;
    virtual bool isConnected() const noexcept = 0;
};

// One node of a signal's callback ring.
template <typename Sig>
struct SignalLink
{
    explicit SignalLink (std::function<Sig> f, int initialCount) : function (std::move (f)), refCount (initialCount) {}

    SignalLink* next = nullptr;
    SignalLink* prev = nullptr;
    std::function<Sig> function;
    int refCount = 0;
    // Set once the link has left the ring; a removed link skips its callback and holds a reference
    // on `next` until it is freed.
    bool removed = false;

    void addRef() noexcept { ++refCount; }

    // Drops one reference; frees the link at zero, then drops the reference it held on its successor
    // (iteratively, so a long chain of removed links does not recurse).
    static void release (SignalLink* link) noexcept
    {
        while (link != nullptr && --link->refCount == 0)
        {
            SignalLink* heldNext = link->removed ? link->next : nullptr;
            delete link;
            link = heldNext;
        }
    }

    // Takes the link out of the ring, keeping its own next/prev so a walk standing on it can go on.
    static void unlink (SignalLink* link) noexcept
    {
        if (link->next != nullptr)
            link->next->prev = link->prev;
        if (link->prev != nullptr)
            link->prev->next = link->next;
        link->removed = true;
        if (link->next != nullptr)
            link->next->addRef();
        // The callback object is destroyed when the link is freed, never while it may be running.
        release (link);
    }
};

template <typename Result>
struct CollectorDefault;

// The void collector: every emission calls every function and returns nothing.
template <>
struct CollectorDefault<void>
{
    using CollectorResult = void;
};

template <typename Collector, typename Sig>
struct CollectorInvocation;

// Calls one function for the emission loop and says whether to go on (always, for void).
template <typename Collector, typename... Args>
struct CollectorInvocation<Collector, void (Args...)>
{
    template <typename... Passed>
    static bool invoke (Collector&, const std::function<void (Args...)>& function, Passed&... args)
    {
        // Each by-value parameter of the function is copied from the emission's arguments here,
        // so no callback sees another's changes.
        function (args...);
        return true;
    }
};

template <typename Sig, typename Collector>
class ProtoSignal;

template <typename Collector, typename... Args>
class ProtoSignal<void (Args...), Collector> : private CollectorInvocation<Collector, void (Args...)>
{
public:
    using Sig = void (Args...);
    using Link = SignalLink<Sig>;

    explicit ProtoSignal (const std::function<Sig>& defaultCallback = {})
    {
        if (defaultCallback)
        {
            ensureRing();
            ring->function = defaultCallback;
        }
    }

    ProtoSignal (const ProtoSignal&) = delete;
    ProtoSignal& operator= (const ProtoSignal&) = delete;

    ~ProtoSignal()
    {
        if (ring == nullptr)
            return;
        while (ring->next != ring)
            Link::unlink (ring->next);
        Link* head = ring;
        ring = nullptr;
        Link::release (head);
        Link::release (head);
    }

    // Calls every connected function in connection order. Only local state is touched once the
    // first callback has run: a callback may destroy this signal. A connection made by a callback is
    // reached later in the same emission, except when that callback first ended its own connection and
    // was the last one: its kept successor is the head, so the new one is first called next time.
    void emit (Args... args)
    {
        if (ring == nullptr)
            return;

        struct Pin
        {
            Link* link;
            ~Pin() { Link::release (link); }
        };

        Collector collector;
        Link* const head = ring;
        head->addRef();
        Pin current { head };

        for (;;)
        {
            Link* l = current.link;
            if (! l->removed && l->function)
                CollectorInvocation<Collector, Sig>::invoke (collector, l->function, args...);

            Link* n = l->next;
            n->addRef();
            current.link = n;
            Link::release (l);
            if (n == head)
                break;
        }
    }

protected:
    void ensureRing()
    {
        if (ring != nullptr)
            return;
        ring = new Link ({}, 2);
        ring->next = ring;
        ring->prev = ring;
    }

    // Inserts a new link before the head, so it runs after every older one.
    Link* insertLink (std::function<Sig> callback)
    {
        auto link = std::make_unique<Link> (std::move (callback), 1);
        ensureRing();
        Link* l = link.release();
        l->prev = ring->prev;
        l->next = ring;
        ring->prev->next = l;
        ring->prev = l;
        return l;
    }

    Link* ring = nullptr;
};

// The connection a signal hands out for one connect: removes its link from the ring on disconnect.
template <typename Sig, typename Collector>
class Connection : public ConnectionBase
{
public:
    using Link = SignalLink<Sig>;

    explicit Connection (Link* l) noexcept : link (l) {}
    ~Connection() override { disconnect(); }

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    // While connected, the link is in the ring: only this connection takes it out, and the signal
    // ends every connection before it frees the ring.
    void disconnect() override
    {
        if (link == nullptr)
            return;
        Link::unlink (std::exchange (link, nullptr));
    }

    bool isConnected() const noexcept override { return link != nullptr; }

private:
    Link* link;
};

template <typename M>
struct MemberTraits;

#define QMX_SIGNALS_MEMBER_TRAITS(qualifiers)                  \
    template <typename Ret, typename C, typename... P>         \
    struct MemberTraits<Ret (C::*) (P...) qualifiers>          \
    {                                                          \
        static constexpr std::size_t arity = sizeof...(P);     \
    };
QMX_SIGNALS_MEMBER_TRAITS()
QMX_SIGNALS_MEMBER_TRAITS (const)
QMX_SIGNALS_MEMBER_TRAITS (noexcept)
QMX_SIGNALS_MEMBER_TRAITS (const noexcept)
#undef QMX_SIGNALS_MEMBER_TRAITS

} // namespace Lib

// Base of every receiver: remembers its connections and ends them when it dies.
class Trackable
{
public:
    Trackable() = default;
    // A copy is a new receiver: it owns none of the original's connections.
    Trackable (const Trackable&) {}
    Trackable& operator= (const Trackable&) { return *this; }

    virtual ~Trackable()
    {
        for (auto& weak : connections)
            if (auto connection = weak.lock())
                connection->disconnect();
        connections.clear();
    }

    void addConnection (std::weak_ptr<Lib::ConnectionBase> connection)
    {
        // Entries of signals that died are dropped before the list would grow, so a long-lived
        // receiver of many short-lived signals keeps a list bounded by its live connections.
        if (connections.size() == connections.capacity())
            std::erase_if (connections, [] (const auto& w) { return w.expired(); });
        connections.push_back (std::move (connection));
    }

private:
    std::vector<std::weak_ptr<Lib::ConnectionBase>> connections;
};

template <typename Sig, typename Collector = Lib::CollectorDefault<typename std::function<Sig>::result_type>>
struct Signal;

template <typename Collector, typename... Args>
struct Signal<void (Args...), Collector> : public Lib::ProtoSignal<void (Args...), Collector>
{
    using Sig = void (Args...);
    using Base = Lib::ProtoSignal<Sig, Collector>;
    using ConnectionType = Lib::Connection<Sig, Collector>;

    explicit Signal (const std::function<Sig>& defaultCallback = {}) : Base (defaultCallback) {}

    virtual ~Signal()
    {
        // Disconnect explicitly: a connection that someone else still holds must not keep a
        // pointer into this signal.
        for (auto& connection : connections)
            connection->disconnect();
        connections.clear();
    }

    // Connects receiver->member; the member takes the signal's first K arguments (K up to the
    // argument count, converted to its parameter types), further arguments are dropped. With bind
    // arguments the callback is std::bind (member, receiver, bound...) instead.
    template <typename R, typename M, typename... Bound>
    void connect (R* receiver, M member, Bound&&... bound)
    {
        static_assert (std::is_base_of_v<Trackable, R>, "receivers derive from QMXSignals::Trackable");
        static_assert (std::is_member_function_pointer_v<M>, "connect takes a member function");

        std::function<Sig> callback;
        if constexpr (sizeof...(Bound) == 0)
        {
            constexpr auto k = Lib::MemberTraits<M>::arity;
            static_assert (k <= sizeof...(Args), "the member takes more parameters than the signal has arguments");
            callback = bindLeading (receiver, member, std::make_index_sequence<k> {});
        }
        else
        {
            callback = std::bind (member, receiver, std::forward<Bound> (bound)...);
        }
        connectCallback (receiver, std::move (callback));
    }

private:
    template <typename R, typename M, std::size_t... I>
    static auto bindLeading (R* receiver, M member, std::index_sequence<I...>)
    {
        return std::bind (member, receiver, ArgPlaceholder<int (I) + 1> {}...);
    }

    void connectCallback (Trackable* receiver, std::function<Sig> callback)
    {
        pruneIfFull();
        Lib::SignalLink<Sig>* link = this->insertLink (std::move (callback));
        std::shared_ptr<ConnectionType> connection;
        try
        {
            connection = std::make_shared<ConnectionType> (link);
        }
        catch (...)
        {
            Lib::SignalLink<Sig>::unlink (link);
            throw;
        }
        // From here the connection owns the link: should either append below fail, the
        // connection dies on the way out and takes its link out of the ring.
        receiver->addConnection (connection);
        connections.push_back (std::move (connection));
    }

    // Disconnected entries (receiver gone or connection ended) are dropped before the list would
    // reallocate, which keeps it bounded by twice the live connections at amortised constant cost.
    void pruneIfFull()
    {
        if (connections.size() == connections.capacity())
            std::erase_if (connections, [] (const auto& c) { return ! c->isConnected(); });
    }

    std::vector<std::shared_ptr<Lib::ConnectionBase>> connections;
};

} // namespace QMXSignals
