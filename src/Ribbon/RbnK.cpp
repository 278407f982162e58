/*
 * Sends the K plane as one band of rows; a blank plane succeeds unsent.
 */
#include "Ribbon/RbnK.h"

#include <limits>

void RbnK::CreatePage() { CreateMonoPage(); }

bool RbnK::SendOnePage()
{
    if (IsWhite(&m_xImageK))
        return true;
    return PrintK(InkedRowBand(m_xImageK, true, std::numeric_limits<unsigned int>::max()));
}
