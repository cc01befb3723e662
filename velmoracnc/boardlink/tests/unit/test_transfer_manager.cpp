// The program transfer's data side: blocks of 94 words, the modes of CreateData, and the
// checksum of the compile hashes. The handshake itself runs against the board emulator.
#include <gtest/gtest.h>

#include "LiveBoardSupport.h"
#include "vxCompileHashes.h"
#include "vxTransferManager.h"

namespace {

TEST(CompileHashes, CrcOverTheFourHashes) {
  TCompileHashes h;
  h.Init();
  EXPECT_EQ(h.CRC, 0xECBB4B55u);
  h.Init(1, 2, 3, 4);
  EXPECT_EQ(h.CRC, 0x5F16049Fu);
}

// The 95 words are one more than a block holds, so the second block carries a single word and 93
// zeros.
TEST(TransferManager, BlocksOf94WordsPaddedWithZeros) {
  Kyrel_LONG_DynArray words(95);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<int32_t>(i + 1);
  auto blocks = TTransferManager::BuildDataBlocks(words);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].front(), 1);
  EXPECT_EQ(blocks[0].back(), 94);
  EXPECT_EQ(blocks[1][0], 95);
  EXPECT_EQ(blocks[1], [] {
    Kyrel_LONG_DynArray b(94, 0);
    b[0] = 95;
    return b;
  }());
  // Exactly 94 words fill one block and must not produce a second one made of padding alone; empty
  // input gives no block at all.
  words.resize(94);
  EXPECT_EQ(TTransferManager::BuildDataBlocks(words).size(), 1u);
  EXPECT_TRUE(TTransferManager::BuildDataBlocks({}).empty());
}

TEST(TransferManager, CreateDataModes) {
  std::vector<uint32_t> words(200, 7);
  bool haveBuffer = true;
  TTransferManager t;
  EXPECT_FALSE(t.CreateData(trmFull, 0));  // no compiler buffer
  // The source captures by reference, so the test can change the words or withdraw the buffer
  // between calls; n receives the word count.
  t.SetCanonCmdBufferSource([&](uint64_t& n) -> const uint32_t* {
    n = haveBuffer ? words.size() : 0;
    return haveBuffer ? words.data() : nullptr;
  });

  ASSERT_TRUE(t.CreateData(trmFull, 0));
  EXPECT_EQ(t.TotalBlocks(), 3);
  EXPECT_EQ(t.ActiveBlock(), 1);
  EXPECT_EQ(t.Phase(), trpStandby);
  EXPECT_EQ(t.DataFull().size(), 200u);
  // 200 words are two blocks of 94 plus 12, so in block 3 index 11 is the last word and index 12
  // the first padding. Block numbers start at 1, which makes 0 and 4 out of range here.
  EXPECT_EQ(t.DataBlock(3)[11], 7);
  EXPECT_EQ(t.DataBlock(3)[12], 0);
  EXPECT_TRUE(t.DataBlock(0).empty());
  EXPECT_TRUE(t.DataBlock(4).empty());

  words.assign(300, 1);
  ASSERT_TRUE(t.CreateData(trmDynamic, 2));
  EXPECT_EQ(t.Mode(), trmDynamic);
  EXPECT_EQ(t.TotalBlocks(), 4);
  EXPECT_EQ(t.PauseBlock(), 2);
  words.assign(400, 1);
  // The pause block 9 passed with trmDynamicEnd is not kept. 400 words need five blocks, since
  // four hold only 376.
  ASSERT_TRUE(t.CreateData(trmDynamicEnd, 9));
  EXPECT_EQ(t.PauseBlock(), 0);
  EXPECT_EQ(t.TotalBlocks(), 5);
  // A dynamic call after the end of a dynamic compilation fails and clears the manager.
  EXPECT_FALSE(t.CreateData(trmDynamic, 3));
  EXPECT_EQ(t.TotalBlocks(), 0);
  EXPECT_TRUE(t.DataFull().empty());
  EXPECT_EQ(t.Mode(), trmFull);

  ASSERT_TRUE(t.CreateData(trmFull, 0));
  // An unknown mode also drops the data that the previous successful call had loaded.
  EXPECT_FALSE(t.CreateData(static_cast<TTransferMode>(7), 0));
  EXPECT_EQ(t.TotalBlocks(), 0);
  ASSERT_TRUE(t.CreateData(trmFull, 0));
  haveBuffer = false;
  EXPECT_FALSE(t.CreateData(trmFull, 0));
  EXPECT_EQ(t.TotalBlocks(), 0);
}

TEST(TransferManager, StepWithoutConnectionOnlyResetsTheProgress) {
  std::vector<uint32_t> words(10, 1);
  TTransferManager t;
  livetest::TransferFrom(t, words);
  ASSERT_TRUE(t.CreateData(trmDynamic, 4));
  livetest::TestMachineHost host;  // not connected, no facade
  TScopedKyronMachineHost scope(host);
  // The pause block 4 is reset to 0, while the one block built from the ten words stays loaded.
  t.TransferToTarget();
  EXPECT_EQ(t.Phase(), trpStandby);
  EXPECT_EQ(t.PauseBlock(), 0);
  EXPECT_EQ(t.Percent(), 0);
  EXPECT_EQ(t.TotalBlocks(), 1);
}

}  // namespace
