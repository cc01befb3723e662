// Texts of the board link's 8-bit result codes.
#pragma once

#include <cstdint>
#include <string>

using TSignalMessage = std::string;

// Text of an 8-bit code; empty for a code without entry (0 and 1 among them).
TSignalMessage GetSignalMessage(uint8_t Code);
