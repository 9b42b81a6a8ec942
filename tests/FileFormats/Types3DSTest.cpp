// The chunk pool of the 3DS database: chunks stay where they were made while the pool
// grows block after block, and clearing it releases every chunk's data.
#include <gtest/gtest.h>

#include <vector>

#include "FileFormats/Types3DS.h"

using namespace vornek;

namespace {

// Data whose release is seen from outside.
struct TWatchedData3DS : TChunkData3DS {
    explicit TWatchedData3DS(int& released) : released_(released) {}
    ~TWatchedData3DS() override { ++released_; }
    int& released_;
};

// Makes count chunks in pool, each tagged with its number and holding watched data.
std::vector<TChunk3DS*> Fill(TChunkPool3DS& pool, int count, int& released)
{
    std::vector<TChunk3DS*> made;
    for (int i = 0; i < count; ++i) {
        TChunk3DS* c = pool.New();
        EXPECT_EQ(c->Tag, 0);
        EXPECT_EQ(c->Sibling, nullptr);
        EXPECT_EQ(c->Children, nullptr);
        EXPECT_EQ(c->Data, nullptr);
        c->Tag = static_cast<uint16_t>(i);
        c->Position = static_cast<uint32_t>(i) * 7;
        c->Data = std::make_unique<TWatchedData3DS>(released);
        if (!made.empty())
            made.back()->Sibling = c;
        made.push_back(c);
    }
    return made;
}

TEST(ChunkPool3DS, ChunksStayInPlaceAcrossBlocksAndClearReleasesTheirData)
{
    // Within the first block, exactly one block, and across several of growing size.
    for (int count : {1, 256, 257, 5000}) {
        SCOPED_TRACE(count);
        int released = 0;
        TChunkPool3DS pool;
        const std::vector<TChunk3DS*> made = Fill(pool, count, released);
        EXPECT_EQ(pool.Count(), size_t(count));
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(made[size_t(i)]->Tag, static_cast<uint16_t>(i));
            ASSERT_EQ(made[size_t(i)]->Position, static_cast<uint32_t>(i) * 7);
            ASSERT_EQ(made[size_t(i)]->Sibling, i + 1 < count ? made[size_t(i) + 1] : nullptr);
        }
        EXPECT_EQ(released, 0);
        pool.Clear();
        EXPECT_EQ(released, count);
        EXPECT_EQ(pool.Count(), 0u);
        // A cleared pool makes chunks again.
        Fill(pool, 300, released);
        EXPECT_EQ(pool.Count(), 300u);
    }
}

TEST(ChunkPool3DS, MovedPoolOwnsTheChunks)
{
    int released = 0;
    TChunkPool3DS pool;
    const std::vector<TChunk3DS*> made = Fill(pool, 600, released);
    TChunkPool3DS moved(std::move(pool));
    EXPECT_EQ(moved.Count(), 600u);
    EXPECT_EQ(made.back()->Tag, 599);
    TChunkPool3DS assigned;
    Fill(assigned, 10, released);
    assigned = std::move(moved);
    EXPECT_EQ(released, 10) << "the assigned pool's own chunks go first";
    EXPECT_EQ(assigned.Count(), 600u);
    assigned.Clear();
    EXPECT_EQ(released, 610);
}

} // namespace
