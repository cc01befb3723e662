// Base of objects that hand out interfaces without giving their holders any say over their lifetime: reference
// counting does nothing, and the owner frees the object.
#pragma once

#include <cstdint>

constexpr int32_t S_OK = 0;
constexpr int32_t E_NOINTERFACE = static_cast<int32_t>(0x80004002u);

class TBareObject {
 public:
  virtual ~TBareObject() = default;

  // S_OK with the interface when the object implements it, else E_NOINTERFACE (Obj nullptr).
  template <class I>
  int32_t QueryInterface(I*& Obj) {
    Obj = dynamic_cast<I*>(this);
    return Obj ? S_OK : E_NOINTERFACE;
  }
  int32_t _AddRef() { return -1; }
  int32_t _Release() { return -1; }
};
