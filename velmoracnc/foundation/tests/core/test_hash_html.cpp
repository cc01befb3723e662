/*
 * Checks the six 32-bit hashes over memory and over files, and the helpers that build HTML
 * captions. GetFileHash picks its hash by a kind number from 0 to 5, and the file tests compare
 * its result with fixed values or with the memory functions over the same bytes. The caption tests
 * use a fake label that counts its updates, so no window is needed.
 */
#include "TestSupport.h"
#include "vxHTMLUtils.h"
#include "vxSFHash.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Hashes, PublishedReferenceValues) {
  // Published check values of the algorithms over fixed strings.
  const char* a = "a";
  const char* foobar = "foobar";
  EXPECT_EQ(HashFNV1(a, 1), 0x050C5D7Eu);
  EXPECT_EQ(HashFNV1a(a, 1), 0xE40C292Cu);
  EXPECT_EQ(HashFNV1(foobar, 6), 0x31F0B262u);
  EXPECT_EQ(HashFNV1a(foobar, 6), 0xBF9CF968u);
  EXPECT_EQ(HashOneAtATime(a, 1), 0xCA2E9442u);
  const char* fox = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(HashOneAtATime(fox, static_cast<int32_t>(std::strlen(fox))), 0x519E91F5u);
  // DJB2 starts from 5381 and, for each byte, multiplies by 33 and adds the byte.
  EXPECT_EQ(HashDJB2(a, 1), 5381u * 33u + 'a');
  EXPECT_EQ(HashDJB2("ab", 2), (5381u * 33u + 'a') * 33u + 'b');
  EXPECT_EQ(HashDJB2Xor(a, 1), ((5381u << 5) ^ 5381u) ^ 'a');
  EXPECT_EQ(HashSDBM(a, 1), 97u);
  EXPECT_EQ(HashSDBM("ab", 2), 97u * 65599u + 98u);
  // Bytes are unsigned, arithmetic wraps at 32 bits.
  const unsigned char high[] = {0xFF, 0x80};
  // Read as signed, 0xFF would add -1 instead of 255 and change the hash.
  EXPECT_EQ(HashDJB2(high, 2), (5381u * 33u + 255u) * 33u + 128u);
  // Empty input gives the seed (kind 5: the final step of 0).
  EXPECT_EQ(HashDJB2(a, 0), 5381u);
  // A negative length counts as empty input.
  EXPECT_EQ(HashDJB2Xor(a, -1), 5381u);
  EXPECT_EQ(HashFNV1(a, 0), 2166136261u);
  EXPECT_EQ(HashFNV1a(a, 0), 2166136261u);
  EXPECT_EQ(HashSDBM(a, 0), 0u);
  EXPECT_EQ(HashOneAtATime(a, 0), 0u);
}

TEST(Hashes, FileHash) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("bg.png"));
  ASSERT_TRUE(WriteBytes(path, "foobar"));
  uint32_t h = 1;
  ASSERT_TRUE(GetFileHash(path, h, 3));
  EXPECT_EQ(h, 0xBF9CF968u);
  // Without a kind the file is hashed with DJB2.
  ASSERT_TRUE(GetFileHash(path, h));
  EXPECT_EQ(h, HashDJB2("foobar", 6));
  const QString empty = dir.filePath(QStringLiteral("empty"));
  ASSERT_TRUE(WriteBytes(empty, QByteArray()));
  ASSERT_TRUE(GetFileHash(empty, h, 2));
  EXPECT_EQ(h, 2166136261u);
  // A missing file and the unknown kind 6 both fail, and the caller's value must stay 7.
  h = 7;
  EXPECT_FALSE(GetFileHash(dir.filePath(QStringLiteral("missing")), h, 0));
  EXPECT_FALSE(GetFileHash(path, h, 6));
  EXPECT_EQ(h, 7u);
}

TEST(Hashes, AFileLargerThanOneReadHashesAsItsBytesDo) {
  // The file is read a piece at a time; every kind, the one-at-a-time hash with its final mix included, gives the
  // hash of the whole content.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("large.ngc"));
  QByteArray bytes;
  for (int i = 0; bytes.size() < 3 * 1024 * 1024 + 17; ++i) bytes += QByteArray::number(i * 7919) + '\n';
  ASSERT_TRUE(WriteBytes(path, bytes));
  // The order is that of the kind numbers, so the index is the kind: 0 is HashDJB2 and 5 is
  // HashOneAtATime.
  uint32_t (*const hashes[])(const void*, int32_t) = {HashDJB2,  HashDJB2Xor, HashFNV1,
                                                      HashFNV1a, HashSDBM,    HashOneAtATime};
  for (uint8_t kind = 0; kind < 6; ++kind) {
    uint32_t h = 0;
    ASSERT_TRUE(GetFileHash(path, h, kind));
    EXPECT_EQ(h, hashes[kind](bytes.constData(), static_cast<int32_t>(bytes.size()))) << int(kind);
  }
}

namespace {

// Has just the three methods the caption helpers call, and counts the writes and repaints.
struct TFakeLabel {
  QString Text;
  int Sets = 0;
  int Repaints = 0;
  QString text() const { return Text; }
  void setText(const QString& T) {
    Text = T;
    ++Sets;
  }
  void repaint() { ++Repaints; }
};

}  // namespace

TEST(HTMLCaptions, FontTagAndChangedTextOnly) {
  // The colour keeps red in its lowest byte, so 255 becomes #ff0000.
  EXPECT_EQ(HTMLFontTag(QString(), 255, 8, fsBold), QStringLiteral("<FONT color=\"#ff0000\" size=\"8\"><B>"));
  // An empty name, clNone, a size of 0 and no style each leave their part out of the tag.
  EXPECT_EQ(HTMLFontTag(QString(), clNone, 0, 0), QStringLiteral("<FONT>"));
  // A size of -1 is left out as well, and the style tags come in a fixed order, italic before
  // underline.
  EXPECT_EQ(HTMLFontTag(QStringLiteral("Arial"), 0x00FF00, -1, fsUnderline | fsItalic),
            QStringLiteral("<FONT name=\"Arial\" color=\"#00ff00\"><I><U>"));

  TFakeLabel label;
  SetHTMLabelText(QStringLiteral("<B>Idle</B>"), &label, true);
  EXPECT_EQ(label.Sets, 1);
  EXPECT_EQ(label.Repaints, 1);
  SetHTMLabelText(QStringLiteral("<B>Idle</B> \r\n"), &label, true);  // equal once trimmed
  EXPECT_EQ(label.Sets, 1);
  EXPECT_EQ(label.Repaints, 1);
  // Trimming serves the comparison alone: the leading space reaches the label. With false the text
  // is set without a repaint, so that count stays at 1.
  SetHTMLStaticText(QStringLiteral(" <B>Run</B>"), &label, false);
  EXPECT_EQ(label.Text, QStringLiteral(" <B>Run</B>"));  // set as given
  EXPECT_EQ(label.Repaints, 1);
  // A null label must be accepted and do nothing.
  SetHTMLabelText(QStringLiteral("x"), static_cast<TFakeLabel*>(nullptr), true);
}
