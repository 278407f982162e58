// kelvo-decode: lists the commands of a captured printer command stream, one
// line per command. A truncated or malformed stream ends the listing with a
// message naming the byte offset, and the exit status is 1.
// With --cards a summary line follows each card; with --png DIR the cards are
// also drawn into DIR (a card the stream cuts short as far as it goes).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "CardPreview.h"
#include "CardStream.h"
#include "Listing.h"
#include "StreamDecoder.h"

namespace {

using namespace kelvo::decode;
using kelvo::preview::Card;

constexpr int kExitMalformed = 1;
// Also returned when the input cannot be opened or read and when previews cannot be written, so
// status 1 is left for streams that do not decode.
constexpr int kExitUsage = 2;

// unique_ptr does not call its deleter for a null pointer, so a failed fopen needs no special
// case.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

void usage()
{
    // The default is read from a fresh DecodeOptions, so the help text follows the decoder when
    // that value changes.
    std::fprintf(
        stderr,
        "usage: kelvo-decode [--offsets] [--digest] [--rw-bytes N] [--cards]\n"
        "                    [--png DIR] FILE|-\n"
        "  --offsets     prefix each line with the command's byte offset\n"
        "  --digest      append a digest (FNV-1a) of each command's data\n"
        "  --rw-bytes N  data bytes after a rewritable image command (default %zu)\n"
        "  --cards       a summary line after each card\n"
        "  --png DIR     previews of every card side and panel into DIR (implies --cards)\n",
        DecodeOptions {}.rwImageBytes);
}

bool readAll(FILE* file, std::vector<unsigned char>& bytes)
{
    unsigned char block[65536];
    size_t got;
    // fread returns 0 both at the end and on an error, so only ferror() afterwards tells them
    // apart. A short block is still appended in full.
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    return !std::ferror(file);
}

bool writePreviews(const std::vector<Card>& cards, const std::string& dir)
{
    std::error_code error;
    // The error_code overload reports failure without throwing, and a directory that already
    // exists is not an error.
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "kelvo-decode: %s: %s\n", dir.c_str(), error.message().c_str());
        return false;
    }
    for (const Card& card : cards) {
        const auto files = kelvo::preview::writeCardPreviews(card, dir);
        // Skipped drawings are only reported and the next card is still tried, whereas an error
        // ends the whole run of previews.
        for (const std::string& skipped : files.skipped)
            std::fprintf(stderr, "kelvo-decode: not drawn: %s\n", skipped.c_str());
        if (!files.error.empty()) {
            std::fprintf(stderr, "kelvo-decode: %s\n", files.error.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    DecodeOptions decodeOptions;
    ListingOptions listingOptions;
    const char* path = nullptr;
    bool summaries = false;
    std::string pngDir;
    // Options and the path may come in any order. An option that lacks its value matches no branch
    // and ends in the usage message, as does a second path.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--offsets") {
            listingOptions.offsets = true;
        } else if (arg == "--digest") {
            listingOptions.digest = true;
        } else if (arg == "--rw-bytes" && i + 1 < argc) {
            char* end = nullptr;
            decodeOptions.rwImageBytes = std::strtoul(argv[++i], &end, 10);
            // strtoul stops at the first character it cannot use, so "81x" leaves end at the x and
            // is refused.
            if (*end != '\0') {
                usage();
                return kExitUsage;
            }
        } else if (arg == "--cards") {
            summaries = true;
        } else if (arg == "--png" && i + 1 < argc) {
            pngDir = argv[++i];
            summaries = true;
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

    // The decoded commands hold views into this buffer, so it must stay alive and unchanged until
    // the listing and the previews are done.
    std::vector<unsigned char> stream;
    const bool fromStdin = std::strcmp(path, "-") == 0;
    // For standard input the pointer stays null, so stdin is never closed here.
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
    const std::vector<Card> cards =
        summaries ? kelvo::preview::splitCards(decoded) : std::vector<Card> {};
    // The listing is printed before the error is looked at, so the commands ahead of a bad one
    // still appear.
    std::fputs(summaries ? kelvo::preview::listingWithCards(decoded, cards, listingOptions).c_str()
                         : formatListing(decoded.commands, listingOptions).c_str(),
               stdout);
    // Failed previews end the program with status 2 before a decode error would be printed.
    if (!pngDir.empty() && !writePreviews(cards, pngDir)) {
        std::fflush(stdout);
        return kExitUsage;
    }
    if (!decoded.ok()) {
        // Standard output may be buffered; flushing it puts the listing ahead of the message when
        // both go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "kelvo-decode: %s: %s\n", path, formatError(*decoded.error).c_str());
        return kExitMalformed;
    }
    return 0;
}
