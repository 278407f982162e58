/*
 * Overrides only the colour step, which the inherited sending methods call.
 */
#include "Ribbon/RbnYMCKHalf.h"

bool RbnYMCKHalf::PrintYMC() { return PrintHalfPanelYMC(); }
