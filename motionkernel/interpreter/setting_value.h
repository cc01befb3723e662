#pragma once
// A setting's value as converted from its text by its value-type code.
#include <cstdint>

enum ParameterValueType : int32_t {
  PVT_FLAG = 1,  // 8-bit flag: 1 when the number read is not 0
  PVT_INT8 = 2,
  PVT_UINT8 = 3,
  PVT_INT16 = 4,
  PVT_UINT16 = 5,
  PVT_INT32 = 6,
  PVT_UINT32 = 7,
  PVT_FLOAT = 10,
  PVT_DOUBLE = 11,
  PVT_TEXT = 12,
};

struct SettingValue {
  int32_t type;
  union {
    uint8_t u8;
    int8_t i8;
    uint16_t u16;
    int16_t i16;
    uint32_t u32;
    int32_t i32;
    float f32;
    double f64;
    uint64_t raw;  // the 8 bytes as stored; 0 for an unknown type
  };
  const char* text;  // the value text (type 12 keeps only this)
};

// Converts `text` by `type` (numbers like strtol/strtoul with base 0, strtod for 10 and 11).
SettingValue setting_value_parse(int32_t type, const char* text);
