#pragma once
#include <cstddef>
#include <cstdint>

// MurmurHash3, 32-bit x86 variant.
uint32_t murmur3_32(const void* data, size_t length, uint32_t seed);
