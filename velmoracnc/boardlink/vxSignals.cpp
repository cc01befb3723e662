/*
 * Gives the message text for a one-byte result code. The readable list of codes is spread at
 * compile time into an array with a slot for every byte value, so a lookup is a single index
 * without search or range check.
 */
#include "vxSignals.h"

#include <array>

namespace {

struct SignalEntry {
  uint8_t Code;
  const char* Text;
};

// Stored as they stand, placeholders included: nothing formats them.
constexpr std::array<SignalEntry, 24> kSignalTable{{
    {2, "Client connection error"},
    {100, "Invalid empty command string"},
    {101, "Invalid command"},
    {102, "Invalid argument '%s'"},
    {103, "Unrequired parameter"},
    {104, "Invalid argument '%s'"},
    {105, "Required a value in a parameter"},
    {106, "Parameter already defined"},
    {107, "Command '%s' not recognized !"},
    {108, "Resource '%s' don't exist or already in use by another client"},
    {109, "Invalid resource type. Valid range from %d to %d"},
    {110, "Invalid resource visibility. Valid range from %d to %d"},
    {111, "Invalid resource connection mode. Valid range from %d to %d"},
    {112, "Invalid resource timeout mode. Valid range from %d to %d"},
    {113, "Remote resource connection has been lost"},
    {114, "Error during command parsing"},
    {200, "Connection is already active"},
    {201, "Connection is inactive"},
    {202, "Error in open connection"},
    {203, "Connection receive error"},
    {204, "Connection receive timeout error"},
    {205, "Connection transmission error"},
    {206, "Error in checksum control"},
    {207, "Error in opening file"},
}};

// The table indexed by code, made once when the program is built: every exchange asks for the text of its result.
constexpr std::array<const char*, 256> kSignalTexts = [] {
  // Zero-initialised, so a code without an entry keeps a null text.
  std::array<const char*, 256> texts{};
  // If a code were listed twice, the later entry would win.
  for (const auto& e : kSignalTable) texts[e.Code] = e.Text;
  return texts;
}();

}  // namespace

// The uint8_t parameter cannot exceed the 256 slots. 206 gives the checksum text; an unlisted code
// such as 3 gives a default-constructed message.
TSignalMessage GetSignalMessage(uint8_t Code) {
  const char* text = kSignalTexts[Code];
  return text ? TSignalMessage(text) : TSignalMessage();
}
