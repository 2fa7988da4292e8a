/*
 * Checks, on one thread, the handover of records from a writer to a reader. Changes go into a
 * staged record through a handle that commits when it is destroyed, or through getStaged followed
 * by commit; read returns the latest committed record, or null before the first commit.
 */
#include "gui/core/KYRDataMover.h"

#include <gtest/gtest.h>

namespace
{
struct Record
{
    int number = 0;
    float level = 0.0f;
};

TEST (DataMover, NothingCommittedReadsNull)
{
    KYRDataMover<Record> mover;
    EXPECT_EQ (mover.read(), nullptr);
    EXPECT_EQ (mover.read(), nullptr);
}

TEST (DataMover, TwoCommitsThenOneReadGiveTheSecond)
{
    KYRDataMover<Record> mover;
    {
        auto w = mover.write();
        w->number = 1;
        w->level = 0.5f;
    }
    // The handle is a temporary, so it commits at the end of this statement.
    mover.write()->number = 2;
    const Record* r = mover.read();
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->number, 2);
    EXPECT_EQ (r->level, 0.5f); // the staged copy keeps fields that a later writer did not touch
}

TEST (DataMover, ReadWithoutCommitReturnsTheSameRecord)
{
    KYRDataMover<Record> mover;
    mover.write()->number = 7;
    const Record* first = mover.read();
    const Record* second = mover.read();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_EQ (second->number, 7);

    mover.write()->number = 8;
    const Record* third = mover.read();
    // A new commit must arrive in another slot, leaving the record the reader held before
    // untouched by the writer.
    EXPECT_NE (third, first);
    EXPECT_EQ (third->number, 8);
}

TEST (DataMover, WriterCommitsOnlyOnceAndAMovedFromWriterDoesNothing)
{
    KYRDataMover<Record> mover;
    {
        auto w = mover.write();
        w->number = 3;
        // Declared later, the new handle is destroyed first and commits; the emptied one then has
        // nothing to do.
        auto moved = std::move (w);
        moved->number = 4;
    }
    const Record* r = mover.read();
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->number, 4);
    EXPECT_EQ (mover.read(), r);
}

TEST (DataMover, ExplicitCommitPublishesTheStagedCopy)
{
    KYRDataMover<Record> mover;
    mover.getStaged().number = 11;
    mover.commit();
    EXPECT_EQ (mover.read()->number, 11);
}
} // namespace
