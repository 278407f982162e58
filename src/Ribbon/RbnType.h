#pragma once
// One card side as the panels of the mounted ribbon. A ribbon adopts the
// rendered page, builds all its panels once in CreatePage and later only reads
// them when the card is sent.
//
// Panel planes hold ink amounts: 0 no ink, 255 full ink. Their scanlines run
// as the row-order table (Render/RowOrder.h) gives the model's colour panels;
// panel positions sent to the printer always count rows from the top.

#include <memory>

#include "Image/ximage.h"
#include "Job/JobInfo.h"
#include "Ribbon/MaskCache.h"
#include "Ribbon/MaskLoader.h"

class RbnType {
public:
    // The ribbon owns page from here on.
    RbnType(const JobInfo& job, xImage* page);
    virtual ~RbnType();
    RbnType(const RbnType&) = delete;
    RbnType& operator=(const RbnType&) = delete;

    void SetJobInfo(const JobInfo& job);
    // Gives the page back to the caller that handed it over, when the printer
    // refuses the side after all.
    xImage* ReleasePage() { return m_pxImage.release(); }

    // Moves the pure black that the mask admits from the page to the K plane.
    bool ExtractK(const char* maskPath);
    bool ExtractYMC();
    bool YMCToOutputSize();
    bool KToOutputSize();

    // True when the image carries no ink (null and empty images included).
    static bool IsWhite(const xImage* image);
    bool SideVaild() const;

    virtual void CreatePage();
    // False when CreatePage could not scale the side to its panels: its
    // panels would print with the wrong geometry, so the side is refused.
    bool Built() const { return !m_geometryFailed; }
    virtual bool CombiMask(xImage* mask);
    virtual bool SendOnePage() = 0;
    virtual bool SendSplitFirstPart();
    virtual bool SendSplitSecondPart();
    virtual void CreateNormalPage();
    virtual void CreateMonoPage();
    virtual bool PrintK();
    // A band is {first column, top offset in rows from the page top, width, rows}.
    virtual bool PrintK(const tagXRECT& rect);
    virtual bool PrintYMC();
    virtual bool PrintYMC(const tagXRECT& rect);

protected:
    // The colour build shared by the colour ribbons: black separation at the
    // rendered size, scaling of page and K plane, then colour separation.
    void SeparateColourPage();
    // The band of rows of image that differ from its background, counted from
    // the page top and at most maxRows high, at the image's full width.
    tagXRECT InkedRowBand(const xImage& image, bool blackBackground, unsigned int maxRows) const;
    // The colour panels of the half-panel ribbons: a band over the page's
    // non-white rows, at most half the page high.
    bool PrintHalfPanelYMC();
    // The picture that has the colour panels' size: the page, or the yellow
    // plane once the page has been released.
    const xImage& ColourSized() const;

    std::unique_ptr<xImage> m_pxImage;
    bool m_geometryFailed = false;
    xImage m_xImageY;
    xImage m_xImageM;
    xImage m_xImageC;
    xImage m_xImageK;
    JobInfo m_jobInfo;

private:
    // The kValid mask at maskPath on the page's pixels, into mask; false when
    // it cannot be loaded.
    bool KValidMask(const char* maskPath, xImage* mask) const;
    // What the kValid mask is brought to for this page, and its key among
    // the kept masks.
    MaskLoader::Target KValidTarget() const;
    static MaskCache::Key KValidKey(const char* maskPath, const MaskLoader::Target& target);
    // SeparateColourPage in one sweep where no panel is scaled; false when
    // the page does not allow it, with nothing done.
    bool SeparateInksAtPageSize();
    // The page's non-white area as GetValidRect gives it, also once released.
    tagXRECT PageInkedRect() const;
    // The band of the rows of inked, an area of image, as InkedRowBand gives it.
    tagXRECT RowBand(const tagXRECT& inked, const xImage& image, unsigned int maxRows) const;
    // Scanline of plane at which the data of band starts.
    unsigned int BandStartLine(const xImage& plane, const tagXRECT& band) const;
    bool SendPanel(const char* name, const xImage& plane, const tagXRECT& band);
    bool RowsRunDownward() const;
    bool SendsAreaCommands() const;

    // The page's memory holds the colour planes; its picture is gone.
    bool m_pageHoldsPlanes = false;
};
