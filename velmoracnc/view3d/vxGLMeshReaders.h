// Readers of the mesh files that the scene library reads itself: STL and OBJ.
//
// STL is read by our own reader (the format is two pages long and fixes what we need: the binary/ASCII decision by
// the file size and facet normals computed from the vertices); OBJ through tinyobjloader. Files are untrusted:
// counts are checked against the bytes there are before anything is allocated, indices against the lists they
// index, and every failure is a false result with a reason, never a crash.
#pragma once

#include "vxGLMeshObjects.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// The most triangle corners a mesh may have: corners are numbered by 32-bit signed integers (edge analysis).
constexpr int64_t MaxMeshCorners = 0x7FFFFFFF;

// Reads an OBJ or STL file into new mesh objects; false with Error when it cannot.
bool ReadMeshFile(const QString& FileName, std::vector<std::unique_ptr<TGLMeshObject>>& Objects, QString& Error);

// STL: one mesh object of plain triangles, three vertices per facet; every corner's normal is the facet normal
// computed from its vertices (right-handed order), or the file's normal for a facet without area. The file is
// binary when its size is 84 + 50 n for the facet count n at offset 80, whatever its header says; otherwise it must
// be ASCII text starting with "solid".
bool ReadSTLData(const char* Data, size_t Size, TGLMeshObject& Object, QString& Error);
bool ReadSTLFile(const QString& FileName, TGLMeshObject& Object, QString& Error);

// OBJ: one mesh object of face groups, one group per OBJ group and material; vertices that share position, normal
// and texture coordinate share one index. Faces without normals get their facet normal on each corner (those
// corners are not shared). Material files are looked up in MaterialFolder (empty: none are read).
bool ReadOBJText(std::string_view Text, const QString& MaterialFolder, TGLMeshObject& Object, QString& Error);
bool ReadOBJFile(const QString& FileName, TGLMeshObject& Object, QString& Error);
