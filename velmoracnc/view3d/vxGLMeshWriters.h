// Writers of the mesh files that the scene saves: binary STL.
//
// STL is written by our own writer beside our reader (the format is two pages long): an 80-byte header, the facet
// count and per facet its normal, three corners and an attribute word of 0, all little-endian. Every facet normal is
// computed from its corners as written. A file is written through a temporary file renamed into place, so that a
// failed write leaves any older file as it was.
#pragma once

#include "vxGLMeshObjects.h"

#include <QString>

#include <glm/vec3.hpp>

// By the extension (any case): ".stl"; false for anything else.
bool IsWritableMeshFile(const QString& FileName);

// Writes the triangles of every mesh object of Mesh, as each object's mode reads them, every corner moved by
// Translation, to a file of the kind the extension names; false with Error for another extension, a mesh of more
// facets than the format counts, or a failed write.
bool WriteMeshFile(const QString& FileName, const TGLFreeForm& Mesh, const glm::vec3& Translation, QString& Error);
bool WriteSTLFile(const QString& FileName, const TGLFreeForm& Mesh, const glm::vec3& Translation, QString& Error);
