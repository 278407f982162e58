/*
 * Replaces just the colour step inside the inherited page and split sequences.
 */
#include "Ribbon/RbnYMCKOHalf.h"

bool RbnYMCKOHalf::PrintYMC() { return PrintHalfPanelYMC(); }
