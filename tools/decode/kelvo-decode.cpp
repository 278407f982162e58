// kelvo-decode: lists the commands of a captured printer command stream, one
// line per command. A truncated or malformed stream ends the listing with a
// message naming the byte offset, and the exit status is 1.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Listing.h"
#include "StreamDecoder.h"

namespace {

using namespace kelvo::decode;

constexpr int kExitMalformed = 1;
constexpr int kExitUsage = 2;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

void usage()
{
    std::fprintf(stderr,
                 "usage: kelvo-decode [--offsets] [--digest] [--rw-bytes N] FILE|-\n"
                 "  --offsets     prefix each line with the command's byte offset\n"
                 "  --digest      append a digest (FNV-1a) of each command's data\n"
                 "  --rw-bytes N  data bytes after a rewritable image command (default %zu)\n",
                 DecodeOptions{}.rwImageBytes);
}

bool readAll(FILE* file, std::vector<unsigned char>& bytes)
{
    unsigned char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    return !std::ferror(file);
}

} // namespace

int main(int argc, char** argv)
{
    DecodeOptions decodeOptions;
    ListingOptions listingOptions;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--offsets") {
            listingOptions.offsets = true;
        } else if (arg == "--digest") {
            listingOptions.digest = true;
        } else if (arg == "--rw-bytes" && i + 1 < argc) {
            char* end = nullptr;
            decodeOptions.rwImageBytes = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0') {
                usage();
                return kExitUsage;
            }
        } else if (path == nullptr && (arg == "-" || arg[0] != '-')) {
            path = argv[i];
        } else {
            usage();
            return kExitUsage;
        }
    }
    if (path == nullptr) {
        usage();
        return kExitUsage;
    }

    std::vector<unsigned char> stream;
    const bool fromStdin = std::strcmp(path, "-") == 0;
    std::unique_ptr<FILE, FileCloser> file(fromStdin ? nullptr : std::fopen(path, "rb"));
    if (!fromStdin && !file) {
        std::fprintf(stderr, "kelvo-decode: %s: %s\n", path, std::strerror(errno));
        return kExitUsage;
    }
    if (!readAll(fromStdin ? stdin : file.get(), stream)) {
        std::fprintf(stderr, "kelvo-decode: %s: read error\n", path);
        return kExitUsage;
    }

    const Decoded decoded = decodeStream(stream, decodeOptions);
    std::fputs(formatListing(decoded.commands, listingOptions).c_str(), stdout);
    if (!decoded.ok()) {
        std::fflush(stdout);
        std::fprintf(stderr, "kelvo-decode: %s: %s\n", path, formatError(*decoded.error).c_str());
        return kExitMalformed;
    }
    return 0;
}
