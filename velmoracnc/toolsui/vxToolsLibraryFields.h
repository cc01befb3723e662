// The tool fields the library editor shows, and which edit of which tool type's parameters panel shows each: one
// table binds every edit, so that a panel, its labels and the field it writes never disagree. Types that share a
// panel have a row each for its edits.
#pragma once

#include "vxNGCTools.h"

#include <cstdint>
#include <vector>

enum TToolField : uint8_t {
  tfDiameter,
  tfOffsetX,
  tfOffsetY,
  tfOffsetZ,
  tfParam01,
  tfParam02,
  tfParam51,
  tfParam52,
  tfParam53,
  tfParam54,
  tfParam55,
  tfParam56,
  tfParam57,
};

struct TToolParameterEdit {
  TNGCToolType Type;
  const char* Name;    // object name of the edit
  const char* Label;   // untranslated label text
  const char* Suffix;  // appended to the translated label (" [A]"), or ""
  TToolField Field;
  bool Angle;  // shown and entered in degrees, never converted
};

const std::vector<TToolParameterEdit>& ToolParameterEdits();

// The resource path of the SVG side view on a type's parameters panel, whose letters name the dimensions the labels
// refer to; empty for the types whose panel has no picture.
const char* ToolTypePicture(TNGCToolType Type);

double GetToolField(const TNGCTools& Tools, int32_t Index, TToolField Field);
void SetToolField(TNGCTools& Tools, int32_t Index, TToolField Field, double Value);
