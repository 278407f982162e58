#pragma once
// YMCKO ribbon: yellow, magenta, cyan and black panels, then an overlay panel
// over the whole card; the Q452 receives no overlay.

#include "Ribbon/RbnType.h"

class RbnYMCKO : public RbnType {
public:
    RbnYMCKO(const JobInfo& job, xImage* page) : RbnType(job, page) {}
    ~RbnYMCKO() override = default;

    // Clears the overlay over the marked area of mask and its margin.
    bool CombiMask(xImage* mask) override;
    bool SendOnePage() override;
    bool SendSplitFirstPart() override;
    bool SendSplitSecondPart() override;
    void CreateNormalPage() override;
    void CreateMonoPage() override;
    virtual bool PrintO();

protected:
    xImage m_xImageO;

private:
    void CreateOverlay();
};
