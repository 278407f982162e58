// libFuzzer target: a raster stream through the whole filter job, in
// process. The first byte chooses the model and the job's options, the rest
// is the raster stream. Whatever the stream holds, the printer stream the
// job writes must decode, and every card fed must be ejected.

#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "RasterProc.h"
#include "StreamDecoder.h"

// Every page of a job ends with a one-second pause, which would leave the
// fuzzer idle; the target's own definition takes the place of the C library's.
extern "C" unsigned int sleep(unsigned int) { return 0; }

namespace {

const char* const kModels[] = {"k210c", "k210rw", "q452", "vu5820"};
// clang-format off
const char* const kOptions[] = {
    "",
    "DualSidePrinting=On",
    "ResolutionColor=300x600 ResolutionMono=300x1200",
    "DualSidePrinting=On Rotation=Both Erase=ISO EraseBack=Magnetic",
    "Rbn=KOnly MonoPrint=On Halftone=LineScreen",
    "Rbn=YMCKOHalf CMS=Off",
    "Rbn=YMCKHalf PrintArea=Colour",
    "Rbn=YMCK PrintArea=Rewritable HorOffsetOfErasable=Plus30 VerOffsetOfErasable=Minus30",
};
// clang-format on

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kelvo::fuzz::useBuildData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned choice = data[0];
    const std::string model = kModels[choice % 4];
    const char* options = kOptions[(choice / 4) % std::size(kOptions)];
    setenv("PPD", kelvo::fuzz::ppdPath(model).c_str(), 1);

    kelvo::fuzz::MemFile raster("raster");
    raster.write(data + 1, size - 1);
    std::string rasterPath = raster.path();
    std::string stream;
    {
        kelvo::fuzz::CapturedStdout out;
        // clang-format off
        char* argv[] = {const_cast<char*>("rastertokelvo"), const_cast<char*>("1"),
                        const_cast<char*>("fuzz"), const_cast<char*>("fuzz"),
                        const_cast<char*>("1"), const_cast<char*>(options), rasterPath.data(),
                        nullptr};
        // clang-format on
        static volatile sig_atomic_t canceled;
        canceled = 0;
        RasterProc* proc = RasterProc::CreateInstance(7, argv, &canceled);
        proc->Process();
        delete proc;
        stream = out.take();
    }

    const auto bytes =
        std::span(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
    const kelvo::decode::Decoded decoded = kelvo::decode::decodeStream(bytes);
    if (!decoded.ok())
        kelvo::fuzz::fail("the printer stream does not decode at %zu: %s", decoded.error->offset,
                          decoded.error->message.c_str());
    long open = 0;
    for (const kelvo::decode::Command& cmd : decoded.commands) {
        if (cmd.op == kelvo::decode::Op::FeedCard)
            ++open;
        if (cmd.op == kelvo::decode::Op::OutCard && --open < 0)
            kelvo::fuzz::fail("a card is ejected that was not fed (offset %zu)", cmd.offset);
    }
    if (open != 0)
        kelvo::fuzz::fail("%ld fed card(s) not ejected", open);
    return 0;
}
