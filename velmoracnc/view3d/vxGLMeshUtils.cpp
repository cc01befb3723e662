// The edge search keeps its own flat hash table: a standard unordered map costs one allocation per entry, and a
// mesh of a million triangles has a million and a half edges.
#include "vxGLMeshUtils.h"

#include "vxCNCLogManager.h"
#include "vxGLMeshReaders.h"
#include "vxModuleInfo.h"
#include "vxRegularFile.h"
#include "vxView3DLog.h"

#include <QFile>
#include <QFileInfo>

#include <sys/mman.h>
#include <zlib.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <functional>
#include <tuple>

static_assert(std::endian::native == std::endian::little, "VMG lists are read straight into memory");
// MakeKey relies on the 12 bytes as well: it copies a point into three 32-bit words.
static_assert(sizeof(glm::vec3) == 12 && sizeof(glm::vec2) == 8, "VMG lists are read straight into memory");

namespace {

// ---- VMG sources ----

// Where the bytes of a VMG file come from, and the most that can still follow.
class TVMGSource {
 public:
  virtual ~TVMGSource() = default;
  // Gives exactly Size bytes or fails; after false the contents of Dst must not be used.
  virtual bool Read(void* Dst, size_t Size) = 0;
  // An upper bound used to reject absurd counts early. Staying within it does not promise that the
  // bytes exist, so each Read still has to be checked.
  virtual uint64_t MaxLeft() const = 0;
  // Why the last read failed.
  QString Error;
};

// Reads straight from the caller's buffer, which is not copied and must outlive the source.
class TMemorySource : public TVMGSource {
 public:
  TMemorySource(const char* Data, size_t Size) : FP(Data), FLeft(Size) {}
  bool Read(void* Dst, size_t Size) override {
    if (Size > FLeft) {
      Error = QStringLiteral("the file ends before the data its counts announce");
      return false;
    }
    // An empty read may come with a null Dst, which memcpy does not allow even for zero bytes.
    if (Size) std::memcpy(Dst, FP, Size);
    FP += Size;
    FLeft -= Size;
    return true;
  }
  uint64_t MaxLeft() const override { return FLeft; }

 private:
  const char* FP;
  size_t FLeft;
};

// Inflates one zlib stream as far as it is read, never past the cap.
class TInflateSource : public TVMGSource {
 public:
  TInflateSource(const char* Data, size_t Size, uint64_t Cap) : FCap(Cap) {
    FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data));
    // No input is handed over yet: Read feeds it in chunks, because zlib counts its input in a
    // 32-bit field while Size may be larger.
    FStream.avail_in = 0;
    FInput = Data;
    FInputLeft = Size;
    FOk = inflateInit(&FStream) == Z_OK;
    if (!FOk) Error = QStringLiteral("the zlib stream cannot be opened");
  }
  ~TInflateSource() override {
    // Only a stream that inflateInit opened may be ended.
    if (FOk) inflateEnd(&FStream);
  }
  bool Read(void* Dst, size_t Size) override {
    if (!FOk) return false;
    // FProduced never exceeds FCap, so the subtraction cannot wrap. Testing before inflating means
    // that no byte past the cap is written.
    if (Size > FCap - FProduced) {
      Error = QStringLiteral("the file inflates to more than %1 bytes").arg(FCap);
      return false;
    }
    // Set once per read: zlib moves next_out forward itself, so the loop below only renews
    // avail_out.
    FStream.next_out = static_cast<Bytef*>(Dst);
    size_t want = Size;
    while (want > 0) {
      FStream.avail_out = uInt(std::min<size_t>(want, 1u << 30));
      const uInt asked = FStream.avail_out;
      // The next chunk is handed over only when zlib has used up the last one, as overwriting
      // next_in earlier would lose unread input.
      if (FStream.avail_in == 0 && FInputLeft > 0) {
        const size_t chunk = std::min<size_t>(FInputLeft, 1u << 30);
        FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(FInput));
        FStream.avail_in = uInt(chunk);
        FInput += chunk;
        FInputLeft -= chunk;
      }
      // The stream ended in an earlier read, and there is nothing more to inflate for the bytes
      // still wanted.
      if (FEnded) {
        Error = QStringLiteral("the file ends before the data its counts announce");
        return false;
      }
      const int rc = inflate(&FStream, Z_NO_FLUSH);
      // zlib lowers avail_out by what it wrote, so the difference is the output of this turn. It
      // is subtracted before rc is judged, since the call that reports the end of the stream may
      // also deliver the last bytes.
      want -= asked - FStream.avail_out;
      if (rc == Z_STREAM_END) {
        FEnded = true;
      } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && FInputLeft > 0)) {
        // A buffer error means that zlib could make no progress. It is fatal only when no input
        // remains to be handed over.
        Error = rc == Z_BUF_ERROR ? QStringLiteral("the zlib stream is cut short")
                                  : QStringLiteral("the zlib stream is damaged");
        return false;
      }
      if (want > 0 && FEnded) {
        Error = QStringLiteral("the file ends before the data its counts announce");
        return false;
      }
    }
    FProduced += Size;
    return true;
  }
  // What the cap still allows, not what the stream holds: a count may pass this check and the read
  // still fail later.
  uint64_t MaxLeft() const override { return FCap - FProduced; }

 private:
  z_stream FStream{};
  const char* FInput = nullptr;
  size_t FInputLeft = 0;
  uint64_t FCap;
  uint64_t FProduced = 0;
  bool FOk = false;
  bool FEnded = false;
};

// ---- VMG reading ----

constexpr char VMGMagic[4] = {'G', 'L', 'F', 'F'};
constexpr uint16_t VMGVersion = 1;
// Four 32-bit counts and the mode byte: 4 * 4 + 1 = 17, the least that one mesh object takes in
// the file.
constexpr uint64_t VMGBlockHeaderSize = 17;
// Lists are read in pieces of this many bytes, so that a count that the data does not back costs no big allocation.
constexpr size_t VMGReadPiece = size_t(4) << 20;

// Puts the value together byte by byte, lowest first: 10 00 00 00 (hex) gives 16, FF FF FF FF
// gives -1. Negative counts are let through here; ReadList and the charge in ReadVMG treat them as
// zero.
bool ReadInt32(TVMGSource& S, int32_t& Value) {
  uint8_t b[4];
  if (!S.Read(b, 4)) return false;
  Value = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  return true;
}

// Reads Count elements of ElementSize bytes into List (appended), checked against what can still follow.
template <class T>
bool ReadList(TVMGSource& S, int32_t Count, std::vector<T>& List, const char* What) {
  if (Count <= 0) return true;
  // Computed in 64 bits: a count below 2^31 times a small element size cannot overflow.
  const uint64_t bytes = uint64_t(Count) * sizeof(T);
  if (bytes > S.MaxLeft()) {
    S.Error = QStringLiteral("%1 %2 announced, more than the file can hold").arg(Count).arg(QLatin1String(What));
    return false;
  }
  size_t left = size_t(Count);
  // For 12-byte points a piece is 4194304 / 12 = 349525 elements, so a list of 1000000 is read as
  // 349525, 349525 and 300950.
  const size_t piece = std::max<size_t>(1, VMGReadPiece / sizeof(T));
  while (left > 0) {
    const size_t n = std::min(left, piece);
    const size_t at = List.size();
    List.resize(at + n);
    if (!S.Read(List.data() + at, n * sizeof(T))) {
      // Drops the piece that was not filled; the pieces read before it stay in the list.
      List.resize(at);
      return false;
    }
    left -= n;
  }
  return true;
}

// Reads the header, then for each object its counts and mode, its vertices, normals and texture
// coordinates, and last its face groups. A file turned down by its header leaves the mesh as it
// was. After that the old objects are gone, and a failure leaves the mesh with whatever was read
// up to then.
bool ReadVMG(TGLFreeForm& Mesh, TVMGSource& S, QString& Error) {
  char magic[4];
  uint8_t version[2];
  int32_t objects = 0;
  if (!S.Read(magic, 4) || !S.Read(version, 2) || !ReadInt32(S, objects)) {
    Error = QStringLiteral("no mesh header: %1").arg(S.Error);
    return false;
  }
  if (std::memcmp(magic, VMGMagic, 4) != 0) {
    Error = QStringLiteral("not a mesh file of this program (no \"GLFF\" at its start)");
    return false;
  }
  const uint16_t v = uint16_t(version[0] | version[1] << 8);
  if (v != VMGVersion) {
    Error = QStringLiteral("mesh file version %1 is not supported (only %2)").arg(v).arg(VMGVersion);
    return false;
  }
  // Comes only after the magic and version checks, so that a wrong file does not empty the mesh. A
  // count of zero or less then gives an empty mesh and success.
  Mesh.ClearMeshObjects();
  bool ok = true;
  // What the mesh takes in memory, charged before it is allocated: a list of empty face groups takes far more memory
  // than file, so counts are checked against this as well as against the bytes that can follow.
  uint64_t budget = VMGMaxMemory;
  // One budget serves the whole file: each accepted charge lowers it for all later lists and
  // objects. Comparing before subtracting keeps the unsigned budget from wrapping.
  auto charge = [&](int32_t Count, uint64_t Size, const char* What) {
    if (Count <= 0) return true;
    const uint64_t bytes = uint64_t(Count) * Size;
    if (bytes <= budget) {
      budget -= bytes;
      return true;
    }
    S.Error =
        QStringLiteral("%1 %2 announced, more than a mesh may take in memory").arg(Count).arg(QLatin1String(What));
    return false;
  };
  // Each object needs at least its block header, so 1000 objects need 17000 bytes to follow.
  if (objects > 0 && uint64_t(objects) * VMGBlockHeaderSize > S.MaxLeft()) {
    Error = QStringLiteral("%1 mesh objects announced, more than the file can hold").arg(objects);
    ok = false;
  } else if (!charge(objects, sizeof(TGLMeshObject), "mesh objects")) {
    Error = S.Error;
    ok = false;
  }
  for (int32_t m = 0; ok && m < objects; ++m) {
    int32_t nv = 0, nn = 0, nt = 0, ng = 0;
    uint8_t mode = 0;
    if (!ReadInt32(S, nv) || !ReadInt32(S, nn) || !ReadInt32(S, nt) || !ReadInt32(S, ng) || !S.Read(&mode, 1)) {
      Error = QStringLiteral("mesh object %1: %2").arg(m + 1).arg(S.Error);
      ok = false;
      break;
    }
    // Tested while still a plain byte, so that no value above the known modes is cast to the
    // enumeration.
    if (mode > momFaceGroups) {
      Error = QStringLiteral("mesh object %1: unknown mode %2").arg(m + 1).arg(mode);
      ok = false;
      break;
    }
    // The object belongs to the mesh before its lists are read, so a failure further on leaves it
    // there partly filled.
    TGLMeshObject* mo = Mesh.AddMeshObject();
    mo->Mode = TGLMeshObjectMode(mode);
    // The order of the reads is the order of the lists in the file. Each charge must stand before
    // its ReadList, so that a refused count stops the chain before memory is taken.
    if (!charge(nv, sizeof(glm::vec3), "vertices") || !ReadList(S, nv, mo->Vertices, "vertices") ||
        !charge(nn, sizeof(glm::vec3), "normals") || !ReadList(S, nn, mo->Normals, "normals")) {
      Error = QStringLiteral("mesh object %1: %2").arg(m + 1).arg(S.Error);
      ok = false;
      break;
    }
    // Texture coordinates are stored as two floats each.
    if (!charge(nt, sizeof(glm::vec2), "texture coordinates") ||
        !ReadList(S, nt, mo->TexCoords, "texture coordinates")) {
      Error = QStringLiteral("mesh object %1: %2").arg(m + 1).arg(S.Error);
      ok = false;
      break;
    }
    // Every group stores at least its own 4-byte index count, even when it has no indices.
    if (ng > 0 && uint64_t(ng) * 4 > S.MaxLeft()) {
      Error =
          QStringLiteral("mesh object %1: %2 face groups announced, more than the file can hold").arg(m + 1).arg(ng);
      ok = false;
      break;
    }
    if (!charge(ng, sizeof(TGLFaceGroup), "face groups")) {
      Error = QStringLiteral("mesh object %1: %2").arg(m + 1).arg(S.Error);
      ok = false;
      break;
    }
    for (int32_t g = 0; ok && g < ng; ++g) {
      int32_t ni = 0;
      mo->FaceGroups.emplace_back();
      TGLFaceGroup& fg = mo->FaceGroups.back();
      if (!ReadInt32(S, ni) || !charge(ni, sizeof(int32_t), "indices") ||
          !ReadList(S, ni, fg.VertexIndices, "indices")) {
        Error = QStringLiteral("mesh object %1, face group %2: %3").arg(m + 1).arg(g + 1).arg(S.Error);
        ok = false;
        break;
      }
      // Indices are checked against the vertices only. The normals may be fewer, so code that
      // reads them by the same index has to check again, as ExtractTriangleList does.
      const int64_t vertexCount = int64_t(mo->Vertices.size());
      const auto bad = std::find_if(fg.VertexIndices.begin(), fg.VertexIndices.end(),
                                    [&](int32_t i) { return i < 0 || i >= vertexCount; });
      if (bad != fg.VertexIndices.end()) {
        Error = QStringLiteral("mesh object %1, face group %2: index %3 outside its %4 vertices")
                    .arg(m + 1)
                    .arg(g + 1)
                    .arg(*bad)
                    .arg(vertexCount);
        // Keeps the rule that no index left in the mesh points outside its vertices, even after a
        // failed read.
        fg.VertexIndices.clear();
        ok = false;
      }
    }
  }
  // Needed after a failure too, as the former objects were already removed.
  Mesh.MeshChanged();
  return ok;
}

// The caller decides whether the bytes are a zlib stream; the data is not probed for it. Both
// kinds then go through the same reader.
bool LoadVMGBytes(TGLFreeForm& Mesh, const char* Data, size_t Size, bool Compressed, QString& Error) {
  if (Compressed) {
    TInflateSource source(Data, Size, VMGCMaxInflatedSize);
    return ReadVMG(Mesh, source, Error);
  }
  TMemorySource source(Data, Size);
  return ReadVMG(Mesh, source, Error);
}

// ---- Edge table ----

// The 24-byte key of an edge is its two end points as stored; sides (a, b) and (b, a) are the same edge, so the
// table keys each edge once, by its ends in a fixed order of their bits.
struct TEdgeKey {
  uint64_t W[3];
  bool operator==(const TEdgeKey&) const = default;
};

// Ends are compared as unsigned words, which gives a fixed order but not a numeric one. For
// (1,0,0) and (0,0,0) the first words are 3F800000 and 0 (hex), so the ends are swapped; the
// opposite side needs no swap and gets the same key. Points match only when they are equal bit for
// bit.
TEdgeKey MakeKey(const glm::vec3& A, const glm::vec3& B) {
  uint32_t a[3], b[3];
  std::memcpy(a, &A, 12);
  std::memcpy(b, &B, 12);
  const bool swap = std::tie(a[0], a[1], a[2]) > std::tie(b[0], b[1], b[2]);
  const uint32_t* p = swap ? b : a;
  const uint32_t* q = swap ? a : b;
  return {{uint64_t(p[0]) | uint64_t(p[1]) << 32, uint64_t(p[2]) | uint64_t(q[0]) << 32,
           uint64_t(q[1]) | uint64_t(q[2]) << 32}};
}

// A 64-bit mix of the key (the finaliser of MurmurHash3 over a multiply-xor of the three words).
uint64_t HashKey(const TEdgeKey& K) {
  uint64_t h = K.W[0] * 0x9E3779B97F4A7C15ull;
  h ^= std::rotl(K.W[1] * 0xC2B2AE3D27D4EB4Full, 31);
  h ^= std::rotl(K.W[2] * 0x165667B19E3779F9ull, 17);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// Open addressing with linear probing, sized for twice the most edges there can be. A slot holds the upper half of
// its key's hash and the edge index + 1 (0: empty), so that a probe reads the edge's ends only when the halves match.
class TEdgeTable {
 public:
  explicit TEdgeTable(size_t MaxEdges) {
    // A power of two, so that a mask can replace the remainder. For 300 edges n doubles from 16 to
    // 1024 and the mask is 1023; the 8192 bytes are then rounded up to one 2 MiB page, since
    // aligned_alloc wants a multiple of the alignment.
    size_t n = 16;
    while (n < MaxEdges * 2) n <<= 1;
    // In huge pages where the system offers them: every lookup lands on a random slot, and with small pages nearly
    // every one would also miss the address cache.
    const size_t bytes = (n * sizeof(uint64_t) + HugePage - 1) / HugePage * HugePage;
    FSlots.reset(static_cast<uint64_t*>(std::aligned_alloc(HugePage, bytes)));
    // Caught in TMeshEdgesList::UpdateList, which turns it into a false result.
    if (!FSlots) throw std::bad_alloc();
    // Only a hint, so its result is not needed. It comes before the memset, which is the first to
    // touch the pages.
    madvise(FSlots.get(), bytes, MADV_HUGEPAGE);
    std::memset(FSlots.get(), 0, bytes);
    FMask = n - 1;
  }
  // Asks the memory for the slot of a key that is looked up a little later (the table is far larger than the caches).
  void Prefetch(uint64_t Hash) const { __builtin_prefetch(&FSlots[Hash & FMask]); }
  // The edge of the key of that hash, or -1; Slot and Tag receive where and how a new edge of that key is entered.
  template <class KeyOfEdge>
  int32_t Find(const TEdgeKey& Key, uint64_t h, KeyOfEdge&& EdgeKey, size_t& Slot, uint64_t& Tag) const {
    // The tag is the upper half of the hash while the starting slot comes from the low bits, so
    // keys that meet in one slot still mostly differ in their tags.
    Tag = h & ~uint64_t(0xFFFFFFFF);
    // Ends because at least half of the slots stay empty as long as no more than MaxEdges edges
    // are entered.
    for (size_t i = h & FMask;; i = (i + 1) & FMask) {
      const uint64_t s = FSlots[i];
      if (s == 0) {
        Slot = i;
        return -1;
      }
      if ((s & ~uint64_t(0xFFFFFFFF)) != Tag) continue;
      const int32_t e = int32_t(uint32_t(s) - 1);
      // Equal tags do not prove equal keys, so the real ends are compared, and on a mismatch the
      // probe goes on.
      if (EdgeKey(e) == Key) return e;
    }
  }
  // Slot and Tag must come from a Find that returned -1, with no other Put in between, or the slot
  // may be taken. Edge 0 is stored as 1 in the low half, which keeps 0 free to mean empty.
  void Put(size_t Slot, uint64_t Tag, int32_t Edge) { FSlots[Slot] = Tag | (uint64_t(uint32_t(Edge)) + 1); }

 private:
  static constexpr size_t HugePage = size_t(2) << 20;
  struct TFree {
    void operator()(uint64_t* P) const { std::free(P); }
  };
  std::unique_ptr<uint64_t[], TFree> FSlots;
  size_t FMask;
};

// Holds the log pointer for this module; it is null until SetMeshDataLog is called.
TCNCLogManager*& MeshDataLog() {
  static TCNCLogManager* log = nullptr;
  return log;
}

// Flattens the picked list to one entry per triangle corner. Vertices and normals are expanded by
// the same indices, so entry i of both results belongs to the same corner.
template <class Pick>
std::optional<std::vector<glm::vec3>> ExtractTriangleList(const TGLFreeForm* Mesh, Pick&& List) {
  if (!Mesh) return std::nullopt;
  std::vector<glm::vec3> out;
  for (int m = 0; m < Mesh->MeshObjectCount(); ++m) {
    const TGLMeshObject& mo = *Mesh->MeshObject(m);
    const std::vector<glm::vec3>& src = List(mo);
    // Plain triangles have no indices: their list is already in corner order and is copied whole.
    if (mo.Mode == momTriangles) {
      out.insert(out.end(), src.begin(), src.end());
      continue;
    }
    for (const TGLFaceGroup& g : mo.FaceGroups) {
      // An incomplete last triangle is dropped: 8 indices give 8 / 3 * 3 = 6 corners.
      const size_t n = g.VertexIndices.size() / 3 * 3;
      for (size_t i = 0; i < n; ++i) {
        const int32_t idx = g.VertexIndices[i];
        // Gives up on the whole mesh, since skipping one corner would shift all later triangles.
        if (idx < 0 || size_t(idx) >= src.size()) return std::nullopt;
        out.push_back(src[size_t(idx)]);
      }
    }
  }
  return out;
}

}  // namespace

uint8_t GetMeshFileType(const QString& FileName) {
  static const struct {
    const char* Extension;
    TMeshFileType Type;
  } types[] = {{"obj", mft_OBJ}, {"stl", mft_STL}, {"vmg", mft_VMG}, {"vmgc", mft_VMGC}};
  // Goes by the text after the last dot alone, in any letter case: "part.old.STL" is STL. The
  // contents are not looked at.
  const QString ext = QFileInfo(FileName).suffix();
  for (const auto& t : types)
    if (ext.compare(QLatin1String(t.Extension), Qt::CaseInsensitive) == 0) return t.Type;
  return mft_None;
}

// Edges are marked after a failed read too, because the mesh may have been emptied or partly
// filled by then.
bool LoadVMGData(TGLFreeForm& Mesh, const char* Data, size_t Size, bool Compressed, QString* ErrorText) {
  QString error;
  const bool ok = LoadVMGBytes(Mesh, Data, Size, Compressed, error);
  if (!ok && ErrorText) *ErrorText = error;
  if (auto* sharp = dynamic_cast<TGLFreeFormSharpEdges*>(&Mesh)) sharp->MarkEdgesForUpdate();
  return ok;
}

bool LoadVMGFile(TGLFreeForm* Mesh, const QString& FileName, QString* ErrorText) {
  auto fail = [&](const QString& Why) {
    if (ErrorText) *ErrorText = QStringLiteral("%1: %2").arg(FileName, Why);
    qCInfo(lcView3D) << "mesh file not read:" << FileName << Why;
    return false;
  };
  if (!Mesh) return fail(QStringLiteral("no mesh to read into"));
  QFile file;
  QString why;
  if (!OpenRegularFile(FileName, file, &why, kModelFileMaxSize)) return fail(why);
  const qint64 size = file.size();
  // An empty file cannot be mapped, so it goes on with a valid pointer and size 0 and is refused
  // by the header read.
  const char* data = "";
  if (size > 0) {
    // The mapping lasts only as long as the open file object, which is enough here: the reader
    // copies everything into the mesh's own lists.
    const uchar* mapped = file.map(0, size);
    if (!mapped) return fail(file.errorString());
    data = reinterpret_cast<const char*>(mapped);
  }
  QString error;
  // Only the compressed extension selects inflating; a file with any other extension is read as
  // plain VMG.
  if (!LoadVMGData(*Mesh, data, size_t(size), GetMeshFileType(FileName) == mft_VMGC, &error)) return fail(error);
  return true;
}

std::optional<std::vector<glm::vec3>> ExtractTriangleVertices(const TGLFreeForm* Mesh) {
  return ExtractTriangleList(Mesh, [](const TGLMeshObject& M) -> const std::vector<glm::vec3>& { return M.Vertices; });
}

std::optional<std::vector<glm::vec3>> ExtractTriangleNormals(const TGLFreeForm* Mesh) {
  return ExtractTriangleList(Mesh, [](const TGLMeshObject& M) -> const std::vector<glm::vec3>& { return M.Normals; });
}

// ---- Edge list ----

void TMeshEdgeNormals::Add(int32_t Corner) {
  // The first two corners are kept in the entry itself, so an edge shared by two triangles needs
  // no allocation; a third corner becomes the first element of FMore.
  if (FCount < 2)
    FInline[FCount] = Corner;
  else
    FMore.push_back(Corner);
  ++FCount;
}

void TMeshEdgesList::SetCapacity(int Value) {
  Value = std::max(0, Value);
  if (Value == FCapacity) return;
  FCapacity = Value;
  // A capacity below the count cuts entries off the end of the list.
  if (Count() > Value) {
    FItems.resize(size_t(Value));
    FItems.shrink_to_fit();
  }
  FItems.reserve(size_t(Value));
}

// Returns null for an index out of range. The pointer is good only until the list is rebuilt,
// cleared or resized.
PMeshEdgeInfo TMeshEdgesList::GetItems(int Index) {
  return Index >= 0 && Index < Count() ? &FItems[size_t(Index)] : nullptr;
}

const TMeshEdgeInfo* TMeshEdgesList::GetItems(int Index) const {
  return Index >= 0 && Index < Count() ? &FItems[size_t(Index)] : nullptr;
}

void TMeshEdgesList::Clear() {
  FItems.clear();
  FItems.shrink_to_fit();
  FCapacity = 0;
  FMesh = nullptr;
  FMeshNormals.reset();
  FMeshVertices.reset();
}

// Running out of memory, in the table or in the lists, ends as an empty list and false instead of
// an exception in the caller.
bool TMeshEdgesList::UpdateList(const TGLFreeForm* Mesh) {
  try {
    return BuildList(Mesh);
  } catch (const std::bad_alloc& e) {
    qCWarning(lcView3D) << "sharp edges: not enough memory for the edges of a mesh:" << e.what();
    Clear();
    return false;
  }
}

// Walks all triangle sides and looks each one up by its end points: an unknown side makes a new
// edge, a known one only adds its corner to that edge. Two triangles with a common side have 6
// sides and give 5 edges, one of them with two corners. Works only for a mesh of exactly one
// object.
bool TMeshEdgesList::BuildList(const TGLFreeForm* Mesh) {
  Clear();
  if (!Mesh || Mesh->MeshObjectCount() != 1) return false;
  FMeshVertices = ExtractTriangleVertices(Mesh);
  FMeshNormals = ExtractTriangleNormals(Mesh);
  FMesh = Mesh;
  // Every corner's normal is read by its vertex index: both lists must be complete.
  if (!FMeshVertices || !FMeshNormals || FMeshVertices->size() % 3 != 0 ||
      FMeshNormals->size() != FMeshVertices->size() || FMeshVertices->size() > size_t(MaxMeshCorners)) {
    Clear();
    return false;
  }
  const std::vector<glm::vec3>& v = *FMeshVertices;
  const size_t triangles = v.size() / 3;
  // No mesh has more edges than sides, so the entries never move while they are filled. The casts
  // to int hold because the corner count was checked against MaxMeshCorners.
  SetCapacity(int(3 * triangles));
  TEdgeTable table(3 * triangles);
  // Works out an edge's key again from its two corners, so that neither the entries nor the table
  // need to store 24 bytes more per edge.
  auto keyOfEdge = [&](int32_t e) {
    const TMeshEdgeInfo& info = FItems[size_t(e)];
    return MakeKey(v[size_t(info.EdgeA)], v[size_t(info.EdgeB)]);
  };
  // Side s of triangle t runs from corner 3t + s to the next corner of the triangle.
  auto sideKey = [&](size_t Side) {
    const size_t t = Side / 3, k = Side % 3;
    return MakeKey(v[3 * t + k], v[3 * t + (k + 1) % 3]);
  };
  // How many sides ahead the table's slot is fetched.
  constexpr size_t PrefetchDistance = 16;
  const size_t sides = 3 * triangles;
  for (size_t i = 0; i < std::min(sides, PrefetchDistance); ++i) table.Prefetch(HashKey(sideKey(i)));
  for (size_t side = 0; side < sides; ++side) {
    if (side + PrefetchDistance < sides) table.Prefetch(HashKey(sideKey(side + PrefetchDistance)));
    // The last side of a triangle runs back to its first corner: side 4 joins corners 4 and 5,
    // side 5 joins corners 5 and 3.
    const int32_t a = int32_t(side), b = int32_t(side % 3 == 2 ? side - 2 : side + 1);
    const TEdgeKey key = sideKey(side);
    size_t slot = 0;
    uint64_t tag = 0;
    int32_t e = table.Find(key, HashKey(key), keyOfEdge, slot, tag);
    if (e < 0) {
      // The index is taken before the entry is appended, so it is the new entry's own position.
      e = int32_t(FItems.size());
      FItems.push_back(TMeshEdgeInfo{false, a, b, {}});
      table.Put(slot, tag, e);
    }
    // A side is represented by the corner it starts from, whose normal UpdateAngle compares. In a
    // neighbour that runs along the edge the other way, this is the corner at the opposite end.
    FItems[size_t(e)].Normals.Add(a);
  }
  SetCapacity(Count());
  return true;
}

// Sets IsSharp on the edges that UpdateList built; without a successful build it returns false.
// The normals are taken as unit vectors, so their dot product is the cosine of the angle between
// them. At 30 degrees c is about 0.866: facets 90 degrees apart (0) are sharp, facets 10 degrees
// apart (0.985) are not.
bool TMeshEdgesList::UpdateAngle(float Angle) {
  if (!FMesh || !FMeshNormals) return false;
  const double c = std::cos(double(Angle) * M_PI / 180.0);
  const std::vector<glm::vec3>& n = *FMeshNormals;
  for (TMeshEdgeInfo& e : FItems) {
    const int count = e.Normals.Count();
    // An edge with a single side is a border of the surface and is sharp at any angle.
    e.IsSharp = count == 1;
    // Where more than two triangles meet, one pair far enough apart is enough, and the search
    // stops there.
    for (int j = 0; j < count && !e.IsSharp; ++j)
      for (int k = j + 1; k < count && !e.IsSharp; ++k)
        e.IsSharp = double(glm::dot(n[size_t(e.Normals[j])], n[size_t(e.Normals[k])])) <= c;
  }
  return true;
}

void TMeshEdgesList::LogMeshData() const {
  TCNCLogManager* log = MeshDataLog();
  // The switch is read at each update: the Develop Team Options page may toggle it.
  if (!log || !CmdLine().LogMeshData || !FMeshVertices || !FMeshNormals ||
      FMeshVertices->size() != FMeshNormals->size())
    return;
  log->Add(QStringLiteral("Begin geometry internal data:"), etInfo);
  // No decimals are printed, so a normal component of 0.7 shows as 1.
  const QString format = QStringLiteral(" · %4d V[ %3.0f | %3.0f | %3.0f ] - N[ %2.0f | %2.0f | %2.0f ]");
  for (size_t i = 0; i < FMeshVertices->size(); ++i) {
    const glm::vec3& p = (*FMeshVertices)[i];
    const glm::vec3& q = (*FMeshNormals)[i];
    log->Add(format, {int64_t(i), double(p.x), double(p.y), double(p.z), double(q.x), double(q.y), double(q.z)},
             etInfo);
  }
  log->Add(QStringLiteral("End geometry internal data"), etInfo);
}

// Only the pointer is kept, so the log must outlive its use here or be replaced by null first.
void SetMeshDataLog(TCNCLogManager* Log) { MeshDataLog() = Log; }

// ---- Sharp-edge mesh ----

TGLFreeFormSharpEdges::TGLFreeFormSharpEdges() {
  // The child comes first because the setters below and those of this class use it without a
  // check. Segments mode draws each pair of nodes as one line, which is why UpdateEdges adds two
  // nodes per sharp edge.
  FEdgesLines = AddNewChild<TGLSceneLines>();
  FEdgesLines->SetName(QStringLiteral("EdgesLines"));
  FEdgesLines->SetAntiAliased(true);
  FEdgesLines->SetMode(TGLLinesMode::Segments);
  FEdgesLines->SetNodesVisible(false);
  FEdgesLines->SetUseNodeColorForLines(true);
  FEdgesLines->SetLineWidth(FEdgesSize);
  FEdgesLines->SetNodeColor(FEdgesColor);
  FEdgesLines->SetPickable(false);
  FEdgesLines->SetVisible(FEdgesVisible);
}

bool TGLFreeFormSharpEdges::LoadFromFile(const QString& FileName, QString* ErrorText) {
  const bool ok = TGLFreeForm::LoadFromFile(FileName, ErrorText);
  // Done whatever the result, since a failed load may have changed the mesh as well.
  MarkEdgesForUpdate();
  return ok;
}

// Call after any change of the geometry. While the edges are hidden only the flag is set, and the
// costly rebuild waits until SetEdgesVisible shows them.
void TGLFreeFormSharpEdges::MarkEdgesForUpdate() {
  FEdgesNeedUpdate = true;
  if (FEdgesVisible) UpdateEdges();
}

void TGLFreeFormSharpEdges::SetEdgesAngle(float Value) {
  if (Value == FEdgesAngle) return;
  FEdgesAngle = Value;
  MarkEdgesForUpdate();
}

void TGLFreeFormSharpEdges::SetEdgesVisible(bool Value) {
  if (Value == FEdgesVisible) return;
  FEdgesVisible = Value;
  // FEdgesVisible must already be set here, as UpdateEdges builds nothing for hidden edges. The
  // lines are shown only after they have been filled.
  if (Value && FEdgesNeedUpdate) UpdateEdges();
  FEdgesLines->SetVisible(Value);
}

void TGLFreeFormSharpEdges::SetEdgesSize(float Value) {
  if (Value == FEdgesSize) return;
  FEdgesSize = Value;
  FEdgesLines->SetLineWidth(Value);
}

void TGLFreeFormSharpEdges::SetEdgesAlpha(float Value) {
  if (Value == FEdgesColor.a) return;
  FEdgesColor.a = Value;
  // Recolours the nodes there are without a rebuild; later nodes take their colour from
  // FEdgesColor.
  FEdgesLines->SetNodesAlpha(Value);
}

void TGLFreeFormSharpEdges::SetEdgesColor(const TGLColor& Value) {
  if (Value == FEdgesColor) return;
  FEdgesColor = Value;
  FEdgesLines->SetNodesRGB(Value);
  FEdgesLines->SetNodesAlpha(Value.a);
}

void TGLFreeFormSharpEdges::UpdateEdges() {
  // One change notice for the whole update.
  BeginUpdate();
  FEdgesLines->BeginUpdate();
  // The old lines go even if the build below fails, so that edges of a former shape are not left
  // on the new one.
  FEdgesLines->ClearNodes();
  // The order matters: UpdateAngle needs the list that UpdateList has just built. If either fails
  // the flag stays set, and the next showing of the edges tries again.
  if (FEdgesVisible && FEdgesList.UpdateList(this) && FEdgesList.UpdateAngle(FEdgesAngle)) {
    const std::vector<glm::vec3>& v = *FEdgesList.MeshVertices();
    int sharp = 0;
    // Counted first so that the nodes are reserved in one go: 5 sharp edges need 10 nodes.
    for (int i = 0; i < FEdgesList.Count(); ++i) sharp += FEdgesList.GetItems(i)->IsSharp ? 1 : 0;
    FEdgesLines->ReserveNodes(size_t(sharp) * 2);
    for (int i = 0; i < FEdgesList.Count(); ++i) {
      const TMeshEdgeInfo* e = FEdgesList.GetItems(i);
      if (!e->IsSharp) continue;
      FEdgesLines->AddNode(v[size_t(e->EdgeA)], FEdgesColor);
      FEdgesLines->AddNode(v[size_t(e->EdgeB)], FEdgesColor);
    }
    FEdgesNeedUpdate = false;
  }
  FEdgesLines->EndUpdate();
  EndUpdate();
  // The flag is still set after a failed or skipped build, and then there is no fresh data to log.
  if (!FEdgesNeedUpdate) FEdgesList.LogMeshData();
}
