/*
 * Sends colour, then black, stopping at the first failure; a mono page sends black alone.
 */
#include "Ribbon/RbnYMCK.h"

bool RbnYMCK::SendOnePage()
{
    if (m_jobInfo.IsMonoPrint())
        return PrintK();
    return PrintYMC() && PrintK();
}

bool RbnYMCK::SendSplitFirstPart() { return PrintYMC(); }

bool RbnYMCK::SendSplitSecondPart() { return PrintK(); }

void RbnYMCK::CreateNormalPage() { SeparateColourPage(); }
