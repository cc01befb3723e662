// 32-bit hashes of byte strings and of whole files (to notice that a file's content changed).
#pragma once

#include <QString>

#include <cstdint>

uint32_t HashDJB2(const void* Data, int32_t Len);        // kind 0
uint32_t HashDJB2Xor(const void* Data, int32_t Len);     // kind 1
uint32_t HashFNV1(const void* Data, int32_t Len);        // kind 2 (32-bit FNV-1)
uint32_t HashFNV1a(const void* Data, int32_t Len);       // kind 3 (32-bit FNV-1a)
uint32_t HashSDBM(const void* Data, int32_t Len);        // kind 4
uint32_t HashOneAtATime(const void* Data, int32_t Len);  // kind 5 (Jenkins one-at-a-time)

// True and the hash of the file's whole content; false (Hash unchanged) when the file does not exist, cannot be
// read, or Kind is above 5.
bool GetFileHash(const QString& FileName, uint32_t& Hash, uint8_t Kind = 0);
