// Writers of small mesh files for the tests: STL (binary and ASCII) and VMG/VMGC, byte for byte as the formats lay
// them out, so that the readers are checked against files they did not write themselves.
#pragma once

#include "TestCommon.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zlib.h>

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

using TTriangle = std::array<glm::vec3, 3>;

inline void PutBytes(QByteArray& Out, const void* Data, size_t Size) {
  Out.append(static_cast<const char*>(Data), qsizetype(Size));
}
inline void PutInt32(QByteArray& Out, int32_t V) { PutBytes(Out, &V, 4); }
inline void PutUInt16(QByteArray& Out, uint16_t V) { PutBytes(Out, &V, 2); }
inline void PutFloat(QByteArray& Out, float V) { PutBytes(Out, &V, 4); }
inline void PutVec3(QByteArray& Out, const glm::vec3& V) {
  PutFloat(Out, V.x);
  PutFloat(Out, V.y);
  PutFloat(Out, V.z);
}

// Binary STL; Header is padded with blanks to 80 bytes; the file normals are all zero (as many exporters leave them).
inline QByteArray BinarySTL(const std::vector<TTriangle>& Triangles, const char* Header = "binary part") {
  QByteArray out(80, ' ');
  std::memcpy(out.data(), Header, std::min<size_t>(80, std::strlen(Header)));
  PutInt32(out, int32_t(Triangles.size()));
  for (const TTriangle& t : Triangles) {
    PutVec3(out, glm::vec3(0));
    for (const glm::vec3& v : t) PutVec3(out, v);
    PutUInt16(out, 0);
  }
  return out;
}

inline QByteArray AsciiSTL(const std::vector<TTriangle>& Triangles) {
  QByteArray out = "solid part\n";
  for (const TTriangle& t : Triangles) {
    out += "  facet normal 0 0 0\n    outer loop\n";
    for (const glm::vec3& v : t)
      out += QByteArray("      vertex ") + QByteArray::number(v.x, 'g', 9) + ' ' + QByteArray::number(v.y, 'g', 9) +
             ' ' + QByteArray::number(v.z, 'g', 9) + '\n';
    out += "    endloop\n  endfacet\n";
  }
  out += "endsolid part\n";
  return out;
}

struct TVMGObject {
  uint8_t Mode = 2;
  std::vector<glm::vec3> Vertices, Normals;
  std::vector<std::array<float, 2>> TexCoords;
  std::vector<std::vector<int32_t>> FaceGroups;
  // Counts written in place of the list sizes when set (a list of that size is not written then).
  bool OverrideCounts = false;
  int32_t NV = 0, NN = 0, NT = 0, NG = 0;
};

inline QByteArray VMGHeader(int32_t Objects, uint16_t Version = 1) {
  QByteArray out("GLFF");
  PutUInt16(out, Version);
  PutInt32(out, Objects);
  return out;
}

inline void PutVMGObject(QByteArray& Out, const TVMGObject& O) {
  PutInt32(Out, O.OverrideCounts ? O.NV : int32_t(O.Vertices.size()));
  PutInt32(Out, O.OverrideCounts ? O.NN : int32_t(O.Normals.size()));
  PutInt32(Out, O.OverrideCounts ? O.NT : int32_t(O.TexCoords.size()));
  PutInt32(Out, O.OverrideCounts ? O.NG : int32_t(O.FaceGroups.size()));
  Out.append(char(O.Mode));
  for (const glm::vec3& v : O.Vertices) PutVec3(Out, v);
  for (const glm::vec3& n : O.Normals) PutVec3(Out, n);
  for (const auto& t : O.TexCoords) {
    PutFloat(Out, t[0]);
    PutFloat(Out, t[1]);
  }
  for (const auto& g : O.FaceGroups) {
    PutInt32(Out, int32_t(g.size()));
    for (int32_t i : g) PutInt32(Out, i);
  }
}

inline QByteArray VMGFile(const std::vector<TVMGObject>& Objects, uint16_t Version = 1) {
  QByteArray out = VMGHeader(int32_t(Objects.size()), Version);
  for (const TVMGObject& o : Objects) PutVMGObject(out, o);
  return out;
}

inline QByteArray Zlib(const QByteArray& Data) {
  uLongf size = compressBound(uLong(Data.size()));
  QByteArray out(qsizetype(size), 0);
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Data.constData()),
            uLong(Data.size()), 1);
  out.resize(qsizetype(size));
  return out;
}

// A zlib stream of Prefix followed by Megabytes MiB of zeros, made in a moment: the deflate block of one MiB of zeros
// is repeated (its back references only ever reach zeros), then an empty final block and the Adler-32 of it all.
inline QByteArray ZeroBomb(const QByteArray& Prefix, int Megabytes) {
  z_stream z{};
  deflateInit(&z, 9);
  QByteArray out;
  QByteArray buffer(1 << 20, 0);
  auto pump = [&](const QByteArray& In, int Flush) {
    QByteArray produced;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.constData()));
    z.avail_in = uInt(In.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = uInt(buffer.size());
      deflate(&z, Flush);
      produced.append(buffer.constData(), buffer.size() - qsizetype(z.avail_out));
    } while (z.avail_out == 0);
    return produced;
  };
  const QByteArray zeros(1 << 20, '\0');
  out += pump(Prefix, Z_SYNC_FLUSH);
  const QByteArray block = pump(zeros, Z_SYNC_FLUSH);
  deflateEnd(&z);
  for (int i = 0; i < Megabytes; ++i) out += block;
  out += QByteArray("\x03\x00", 2);  // an empty final block of fixed codes
  uLong adler =
      adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(Prefix.constData()), uInt(Prefix.size()));
  const uLong zerosAdler =
      adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));
  for (int i = 0; i < Megabytes; ++i) adler = adler32_combine(adler, zerosAdler, z_off_t(zeros.size()));
  for (int shift = 24; shift >= 0; shift -= 8) out.append(char((adler >> shift) & 0xFF));
  return out;
}

// A closed cube of 12 triangles, outward.
inline std::vector<TTriangle> CubeTriangles(float S = 10) {
  const glm::vec3 p[8] = {{0, 0, 0}, {S, 0, 0}, {S, S, 0}, {0, S, 0}, {0, 0, S}, {S, 0, S}, {S, S, S}, {0, S, S}};
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
  std::vector<TTriangle> out;
  for (const auto& q : quads) {
    out.push_back({p[q[0]], p[q[1]], p[q[2]]});
    out.push_back({p[q[0]], p[q[2]], p[q[3]]});
  }
  return out;
}
