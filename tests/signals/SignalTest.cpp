/*
 * Connects small recording receivers to QMXSignals::Signal, emits, and compares what they recorded
 * with the expected text. Most ordering tests share one pattern: a Receiver logs its letter in a
 * Script, then runs the action stored for that letter, which may disconnect, connect, destroy or
 * throw while the emission is still going. RingFixture supplies four such receivers, and a second
 * emission shows the state the first one left behind. The remaining tests cover argument
 * conversion and binding, copies against references, and heap use measured through
 * AllocationCounter, whose counts are compared as differences around the code under test.
 */
#include "signals/QMXSignals.h"
#include "tests/signals/AllocationCounter.h"
#include "vector/KYRChecked.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using QMXSignals::Signal;

// Receivers that log a letter when called and then run the script's action for them. The action is
// copied out first: it may destroy this receiver, other receivers or the signal.
struct Script
{
    std::string log;
    // Indexed by letter, so slot 0 belongs to 'A' and slot 7 to 'H'. An empty slot means the
    // receiver just logs.
    std::array<std::function<void()>, 8> actions;
};

struct Receiver : QMXSignals::Trackable
{
    Receiver (Script& s, char n) : script (&s), name (n) {}

    // The letter is logged before the action runs, so a receiver that destroys itself still shows
    // up in the log. No member may be read after action(), because this object can be gone by
    // then.
    void onEmit (int)
    {
        auto action = script->actions[size_t (name - 'A')];
        script->log += name;
        if (action)
            action();
    }

    // Not owned. The Script has to outlive every call to the receiver, which is why RingFixture
    // declares its script first.
    Script* script;
    char name;
};

// Four receivers A..D connected in that order to one signal.
struct RingFixture
{
    RingFixture()
    {
        for (char n = 'A'; n <= 'D'; ++n)
        {
            // The optional builds the receiver in place, so the address given to connect stays
            // valid until reset(), and a test can end one receiver's life at an exact moment.
            receivers[size_t (n - 'A')].emplace (script, n);
            signal->connect (&*receivers[size_t (n - 'A')], &Receiver::onEmit);
        }
    }

    // Returns the letters of one emission. A null signal gives an empty log, so the helper can
    // still be called after an action has destroyed the signal.
    std::string emitAndTakeLog()
    {
        script.log.clear();
        if (signal)
            signal->emit (1);
        // The log lives in the fixture and not in the signal, so it can still be read when the
        // signal was destroyed during emit.
        return script.log;
    }

    // Members are destroyed in reverse order: receivers first, then the signal, then the script
    // they point to.
    Script script;
    std::unique_ptr<Signal<void (int)>> signal = std::make_unique<Signal<void (int)>>();
    std::array<std::optional<Receiver>, 4> receivers;
};

TEST (SignalTest, CallsInConnectionOrderAfterTheDefaultCallback)
{
    std::string log;
    Signal<void (int)> signal ([&] (int v) { log += "default" + std::to_string (v) + " "; });
    Script script;
    Receiver c (script, 'C'), a (script, 'A'), b (script, 'B');
    signal.connect (&c, &Receiver::onEmit);
    signal.connect (&a, &Receiver::onEmit);
    signal.connect (&b, &Receiver::onEmit);
    // C is connected twice and gets one call per connection, so the log is CABC and not CAB.
    signal.connect (&c, &Receiver::onEmit);

    signal.emit (5);
    EXPECT_EQ (log, "default5 ");
    EXPECT_EQ (script.log, "CABC");
}

TEST (SignalTest, DisconnectingDuringEmissionSkipsRemovedLinksAndKeepsTheRest)
{
    struct Case
    {
        char actor;
        // Receivers the actor's action resets, in this order. The order matters because removing
        // the next link before or after the current one takes the walk through different states.
        std::vector<char> destroyed;
        const char* firstEmission;
        const char* secondEmission;
    };
    const Case cases[] = {
        { 'B', { 'B' }, "ABCD", "ACD" },           // itself
        { 'B', { 'B', 'C' }, "ABD", "AD" },        // itself, then the link the walk goes to next
        { 'B', { 'C', 'B' }, "ABD", "AD" },        // the next link, then itself
        { 'B', { 'C' }, "ABD", "ABD" },            // the next link only
        { 'B', { 'B', 'C', 'D' }, "AB", "A" },     // itself and every later link
        { 'C', { 'A', 'B', 'C', 'D' }, "ABC", "" }, // everything
        { 'D', { 'D' }, "ABCD", "ABC" },           // the last link itself
        { 'A', { 'D', 'C' }, "AB", "AB" },         // later links, in reverse order
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("actor ") + c.actor + ", destroyed " + std::string (c.destroyed.begin(), c.destroyed.end()));
        RingFixture f;
        // The action empties this list on its first run, so an actor that survives does nothing
        // more in the second emission. With actor B destroying only C, the first log is ABD, and B
        // is called again in the second, giving ABD once more.
        std::vector<char> once = c.destroyed;
        f.script.actions[size_t (c.actor - 'A')] = [&f, &once] {
            auto victims = std::exchange (once, {});
            for (char n : victims)
                f.receivers[size_t (n - 'A')].reset();
        };
        EXPECT_EQ (f.emitAndTakeLog(), c.firstEmission);
        EXPECT_EQ (f.emitAndTakeLog(), c.secondEmission);
    }
}

TEST (SignalTest, ConnectionMadeDuringEmissionIsReachedInTheSameEmission)
{
    // A is the first link and D the last. D is the harder case, since the new link is added when
    // the walk has no further link waiting.
    for (char actor : { 'A', 'D' })
    {
        SCOPED_TRACE (actor);
        RingFixture f;
        Receiver late (f.script, 'E');
        // Limits the action to one connection. Without it the actor would connect E again in the
        // second emission, and the log would become ABCDEE.
        bool done = false;
        f.script.actions[size_t (actor - 'A')] = [&] {
            if (! std::exchange (done, true))
                f.signal->connect (&late, &Receiver::onEmit);
        };
        EXPECT_EQ (f.emitAndTakeLog(), "ABCDE");
        EXPECT_EQ (f.emitAndTakeLog(), "ABCDE");
    }
}

// A callback that ends its own connection and then connects a new receiver: the walk goes on from
// the removed link's kept successor, and the new link sits before the head. So the new receiver is
// reached in the same emission unless the removed link was the last one, whose successor is the head.
TEST (SignalTest, ConnectionMadeAfterDisconnectingItselfIsReachedUnlessItWasTheLastLink)
{
    struct Case
    {
        char actor;
        const char* firstEmission;
        const char* secondEmission;
    };
    const Case cases[] = {
        { 'A', "ABCDE", "BCDE" },
        { 'B', "ABCDE", "ACDE" },
        { 'D', "ABCD", "ABCE" }, // the last link: the new one waits for the next emission
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.actor);
        RingFixture f;
        Receiver late (f.script, 'E');
        bool done = false;
        f.script.actions[size_t (c.actor - 'A')] = [&f, &late, &done, actor = c.actor] {
            if (std::exchange (done, true))
                return;
            // The reset has to come before the connect: the case under test is a link added when
            // the current one is already gone. The lambda stays usable after the reset because
            // onEmit runs its own copy of it, and actor is captured by value.
            f.receivers[size_t (actor - 'A')].reset();
            f.signal->connect (&late, &Receiver::onEmit);
        };
        EXPECT_EQ (f.emitAndTakeLog(), c.firstEmission);
        EXPECT_EQ (f.emitAndTakeLog(), c.secondEmission);
    }
}

TEST (SignalTest, EmittingANeverConnectedSignalAllocatesNothing)
{
    Signal<void (int)> signal;
    Signal<void (std::string)> withArgument;
    // Taken after both signals are constructed, so whatever their constructors allocate is left
    // out. The empty string passed below needs no heap memory either.
    const auto before = AllocationCounter::newCalls();
    signal.emit (1);
    withArgument.emit (std::string());
    signal.emit (2);
    EXPECT_EQ (AllocationCounter::newCalls() - before, 0) << "an emission without connections created a ring";

    // connecting afterwards still works from scratch
    Script script;
    Receiver r (script, 'A');
    signal.connect (&r, &Receiver::onEmit);
    signal.emit (3);
    EXPECT_EQ (script.log, "A");
}

TEST (SignalTest, DestroyingTheSignalInsideItsOwnCallbackEndsTheEmissionSafely)
{
    struct Case
    {
        char actor;
        // Receivers reset before the signal itself, so the emission loses links and then its owner
        // in a single callback.
        std::vector<char> destroyedFirst;
        const char* log;
    };
    const Case cases[] = {
        { 'A', {}, "A" },
        { 'B', { 'B' }, "AB" },      // its own receiver first, then the signal
        { 'B', { 'C', 'D' }, "AB" }, // the following receivers, then the signal
        { 'D', {}, "ABCD" },         // the last callback
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.actor);
        RingFixture f;
        f.script.actions[size_t (c.actor - 'A')] = [&f, victims = c.destroyedFirst] {
            for (char n : victims)
                f.receivers[size_t (n - 'A')].reset();
            // This runs inside the emit call of the very signal it destroys. The walk must stop
            // there without touching the signal again, so with actor B neither C nor D is logged.
            f.signal.reset();
        };
        EXPECT_EQ (f.emitAndTakeLog(), c.log);
        EXPECT_EQ (f.signal, nullptr);
    }
}

TEST (SignalTest, ReceiverDestroyedBeforeTheSignalRemovesExactlyItsCallbacks)
{
    RingFixture f;
    // B now holds two links, giving A B C D B. Destroying it must remove both and leave the others
    // in order, hence ACD.
    f.signal->connect (&*f.receivers[1], &Receiver::onEmit);
    f.receivers[1].reset();
    EXPECT_EQ (f.emitAndTakeLog(), "ACD");
}

TEST (SignalTest, ReceiverOutlivesTheSignalsItWasConnectedTo)
{
    Script script;
    auto receiver = std::make_unique<Receiver> (script, 'A');
    auto first = std::make_unique<Signal<void (int)>>();
    Signal<void (int)> second;
    first->connect (receiver.get(), &Receiver::onEmit);
    second.connect (receiver.get(), &Receiver::onEmit);

    // The receiver was connected to both signals. Destroying the first must drop just that
    // connection, so the second still reaches it and logs one A.
    first.reset();
    second.emit (0);
    EXPECT_EQ (script.log, "A");

    receiver.reset();
    // The receiver is gone, so this emission adds nothing and the log keeps the single A from
    // before.
    second.emit (0);
    EXPECT_EQ (script.log, "A");
}

// The explicit values make the bound enumerator recognisable in the output: load is recorded as
// "task 7".
enum class TaskId
{
    save = 3,
    load = 7
};

struct ArgumentRecorder : QMXSignals::Trackable
{
    void none() { calls.push_back ("none"); }
    void one (int a) { calls.push_back ("one " + std::to_string (a)); }
    // Being const, this member checks that connect accepts const member functions too, and it is
    // the reason calls is mutable.
    void two (int a, float b) const { calls.push_back ("two " + std::to_string (a) + " " + std::to_string (b)); }
    // The signal carries a plain std::string, so this parameter checks conversion to a class type
    // as well as between numbers.
    void three (int a, float b, KYRChecked<std::string> c)
    {
        calls.push_back ("three " + std::to_string (a) + " " + std::to_string (b) + " " + c.get());
    }
    void flagged (bool flag, unsigned a) { calls.push_back ("flagged " + std::to_string (flag) + " " + std::to_string (a)); }
    void task (TaskId id) { calls.push_back ("task " + std::to_string (int (id))); }

    mutable std::vector<std::string> calls;
};

TEST (SignalTest, MembersTakeTheLeadingArgumentsConvertedToTheirParameterTypes)
{
    ArgumentRecorder r;
    Signal<void (unsigned int, float, std::string)> signal;
    signal.connect (&r, &ArgumentRecorder::none);
    signal.connect (&r, &ArgumentRecorder::one);
    signal.connect (&r, &ArgumentRecorder::two);
    signal.connect (&r, &ArgumentRecorder::three);

    // 4294967295 is the largest 32-bit unsigned value and becomes -1 as an int. std::to_string
    // prints 0.5f with six decimals. Each member takes as many leading arguments as it has
    // parameters, so none() ignores all three.
    signal.emit (4294967295u, 0.5f, "text");
    EXPECT_EQ (r.calls, (std::vector<std::string> { "none", "one -1", "two -1 0.500000", "three -1 0.500000 text" }));
}

TEST (SignalTest, BindArgumentsAreFixedValuesAndStandardPlaceholders)
{
    ArgumentRecorder r;
    Signal<void (unsigned int)> signal;
    signal.connect (&r, &ArgumentRecorder::flagged, true, std::placeholders::_1);
    // No placeholder is bound, so the emitted 9 is dropped and the member gets the fixed value
    // alone.
    signal.connect (&r, &ArgumentRecorder::task, TaskId::load);

    Signal<void (unsigned int, unsigned int)> pair;
    // The second placeholder skips the first emitted argument: pair.emit (1, 2) records "flagged 0
    // 2".
    pair.connect (&r, &ArgumentRecorder::flagged, false, std::placeholders::_2);

    signal.emit (9);
    pair.emit (1, 2);
    EXPECT_EQ (r.calls, (std::vector<std::string> { "flagged 1 9", "task 7", "flagged 0 2" }));
}

struct ModalSettings
{
    std::map<std::string, int> values;
};

struct SettingsReceiver : QMXSignals::Trackable
{
    // Records the values first and then spoils its own copy, so a copy shared between callbacks
    // would show up in the next record. begin() is valid even for an empty map, because "changed"
    // has just been inserted.
    void take (ModalSettings settings)
    {
        seen.push_back (settings.values);
        settings.values["changed"] = 1;
        settings.values.begin()->second = -1;
    }
    void count (int& counter) { ++counter; }

    std::vector<std::map<std::string, int>> seen;
};

TEST (SignalTest, EachCallbackGetsItsOwnCopyOfAByValueArgument)
{
    SettingsReceiver a, b;
    Signal<void (ModalSettings)> signal;
    signal.connect (&a, &SettingsReceiver::take);
    signal.connect (&b, &SettingsReceiver::take);
    // The first receiver is connected again at the end, so its second record is taken after two
    // other calls have altered their arguments.
    signal.connect (&a, &SettingsReceiver::take);

    const ModalSettings settings { { { "alpha", 4 }, { "beta", 5 } } };
    signal.emit (settings);

    ASSERT_EQ (a.seen.size(), 2u);
    ASSERT_EQ (b.seen.size(), 1u);
    EXPECT_EQ (a.seen[0], settings.values);
    EXPECT_EQ (b.seen[0], settings.values);
    EXPECT_EQ (a.seen[1], settings.values);
}

TEST (SignalTest, ReferenceArgumentsArePassedThrough)
{
    SettingsReceiver a, b;
    Signal<void (int&)> signal;
    signal.connect (&a, &SettingsReceiver::count);
    signal.connect (&b, &SettingsReceiver::count);
    int counter = 10;
    // Both callbacks increment the caller's own variable, taking it from 10 to 12. Had each been
    // given a copy, it would still be 10.
    signal.emit (counter);
    EXPECT_EQ (counter, 12);
}

TEST (SignalTest, ExceptionFromACallbackStopsTheEmissionAndLeavesTheSignalUsable)
{
    RingFixture f;
    bool thrown = false;
    // Slot 1 is B's. It throws on its first call and does nothing later, so the second emission
    // can run through all four receivers.
    f.script.actions[1] = [&] {
        if (! std::exchange (thrown, true))
            throw std::runtime_error ("callback failed");
    };
    f.script.log.clear();
    // Calls emit directly, because the exception would leave emitAndTakeLog before it could return
    // the log.
    EXPECT_THROW (f.signal->emit (0), std::runtime_error);
    EXPECT_EQ (f.script.log, "AB");
    EXPECT_EQ (f.emitAndTakeLog(), "ABCD");
}

TEST (SignalTest, EmissionAllocatesNothing)
{
    RingFixture f;
    f.emitAndTakeLog();
    // Two emissions append eight letters. Reserving room for them keeps the log's own growth out
    // of the count, and clear() keeps that capacity.
    f.script.log.reserve (16);
    f.script.log.clear();
    const auto before = AllocationCounter::newCalls();
    f.signal->emit (3);
    f.signal->emit (4);
    EXPECT_EQ (AllocationCounter::newCalls() - before, 0);
    EXPECT_EQ (f.script.log, "ABCDABCD");
}

// Connections that ended are dropped, so memory held stays bounded by the live connections
// however many receivers (or signals) come and go.
TEST (SignalTest, ConnectionListsStayBoundedAcrossManyLifetimes)
{
    Script script;
    Receiver keeper (script, 'A');
    Signal<void (int)> signal;
    signal.connect (&keeper, &Receiver::onEmit);

    // Here the receivers are short-lived and the signal stays. churnSignals below turns this
    // round, so both ends of a connection are checked for entries left behind.
    auto churnReceivers = [&] {
        for (int i = 0; i < 2000; ++i)
        {
            Receiver shortLived (script, 'B');
            signal.connect (&shortLived, &Receiver::onEmit);
        }
    };
    auto churnSignals = [&] {
        for (int i = 0; i < 2000; ++i)
        {
            Signal<void (int)> shortLived;
            shortLived.connect (&keeper, &Receiver::onEmit);
        }
    };

    for (const auto& churn : { std::function<void()> (churnReceivers), std::function<void()> (churnSignals) })
    {
        churn();
        // The first churn lets the lists grow to their working size. The next two add 4000
        // lifetimes, so a single block left behind by each would exceed the allowed 8 by far.
        const auto afterWarmUp = AllocationCounter::liveAllocations();
        churn();
        churn();
        EXPECT_LE (AllocationCounter::liveAllocations() - afterWarmUp, 8);
    }

    script.log.clear();
    // After all the churn only the keeper is still connected to this signal, so exactly one A is
    // logged.
    signal.emit (0);
    EXPECT_EQ (script.log, "A");
}

} // namespace
