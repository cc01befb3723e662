/*
 * Gives the extern flag its one definition, starting as false.
 */
#include "vxAPICommandRunning.h"

std::atomic<bool> APICommandRunning{false};
