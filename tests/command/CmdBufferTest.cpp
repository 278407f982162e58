// The command buffer: allocation, clamped indexing, deep copy and move.

#include <gtest/gtest.h>

#include <utility>

#include "Command/Cmd.h"

// Runs Cmd through its sizes, indexing, copying and moving. Results are mostly read through
// Data(), the raw pointer, because operator[] clamps its index and could hide a write that landed
// on the wrong byte.
TEST(CmdBuffer, SizeZeroOrLessIsEmpty)
{
    for (int size : {0, -1, -100}) {
        Cmd cmd(size);
        EXPECT_TRUE(cmd.IsEmpty()) << size;
        EXPECT_EQ(cmd.GetLen(), 0) << size;
        EXPECT_EQ(cmd.Data(), nullptr) << size;
    }
}

TEST(CmdBuffer, NewBufferIsZeroFilled)
{
    Cmd cmd(32);
    ASSERT_FALSE(cmd.IsEmpty());
    EXPECT_EQ(cmd.GetLen(), 32);
    for (int i = 0; i < cmd.GetLen(); ++i)
        EXPECT_EQ(cmd.Data()[i], 0) << i;
    EXPECT_EQ(static_cast<unsigned char*>(cmd), cmd.Data());
}

TEST(CmdBuffer, IndexIsClampedToTheBuffer)
{
    Cmd cmd(4);
    cmd[-1] = 0xA1;
    cmd[4] = 0xB4;
    EXPECT_EQ(cmd.Data()[0], 0xA1);
    EXPECT_EQ(cmd.Data()[3], 0xB4);
    // With four bytes, an index below 0 lands on byte 0 and one above 3 on byte 3, so 1000
    // overwrites the 0xB4 written through index 4.
    cmd[1000] = 0xC4;
    cmd[-1000] = 0xC0;
    cmd[2] = 0x22;
    EXPECT_EQ(cmd.Data()[0], 0xC0);
    EXPECT_EQ(cmd.Data()[2], 0x22);
    EXPECT_EQ(cmd.Data()[3], 0xC4);
    EXPECT_EQ(cmd.Data()[1], 0x00);
}

TEST(CmdBuffer, CopyIsDeepAndIndependent)
{
    Cmd original(3);
    original[0] = 1;
    original[1] = 2;
    original[2] = 3;
    Cmd copy(original);
    ASSERT_EQ(copy.GetLen(), 3);
    EXPECT_NE(copy.Data(), original.Data());
    copy[0] = 9;
    original[2] = 7;
    EXPECT_EQ(original.Data()[0], 1);
    EXPECT_EQ(copy.Data()[2], 3);
    EXPECT_EQ(copy.Data()[1], 2);

    Cmd empty(0);
    Cmd emptyCopy(empty);
    EXPECT_TRUE(emptyCopy.IsEmpty());
}

TEST(CmdBuffer, MoveTakesTheBuffer)
{
    Cmd source(5);
    source[4] = 0x55;
    unsigned char* bytes = source.Data();
    Cmd moved(std::move(source));
    EXPECT_EQ(moved.Data(), bytes);
    EXPECT_EQ(moved.GetLen(), 5);
    EXPECT_EQ(moved[4], 0x55);
    // The source has to give up its pointer and length, or two objects would hold the same buffer.
    // Reading it after the move is deliberate.
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(source.GetLen(), 0);
}
