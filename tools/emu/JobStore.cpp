/*
 * Decodes a finished stream once and derives everything from that result: the listing, the card
 * previews and the summary counts. A file that cannot be written does not end the work; its
 * message goes to problems and the remaining cards are still drawn. The folder must exist before
 * the call.
 */
#include "JobStore.h"

#include "CardPreview.h"
#include "CardStream.h"
#include "JobFolder.h"

namespace kelvo::printer {

StoredJob storeJob(const std::vector<unsigned char>& stream, const decode::DecodeOptions& options,
                   const std::string& folder)
{
    StoredJob stored;
    const auto decoded = decode::decodeStream(stream, options);
    const auto cards = preview::splitCards(decoded);
    if (FilePtr listing = createJobFile(folder, "listing.txt", "w")) {
        std::fputs(preview::listingWithCards(decoded, cards).c_str(), listing.get());
        // The decoding error follows the commands that were read before it, so the listing still
        // shows how far the stream made sense.
        if (!decoded.ok())
            std::fprintf(listing.get(), "%s\n", decode::formatError(*decoded.error).c_str());
    } else {
        stored.problems.push_back("cannot write the listing in " + folder);
    }
    for (const auto& card : cards) {
        const auto files = preview::writeCardPreviews(card, folder);
        for (const std::string& skipped : files.skipped)
            stored.problems.push_back("not drawn: " + skipped);
        if (!files.error.empty())
            stored.problems.push_back(files.error);
    }
    stored.cards = cards.size();
    // A stream without cards counts as complete as long as it decodes without error.
    stored.complete = decoded.ok() && (cards.empty() || cards.back().complete);
    return stored;
}

std::string describeStoredJob(const StoredJob& job, const std::string& folder)
{
    return "received " + std::to_string(job.cards) + " card(s)" +
           (job.complete ? "" : ", the last one incomplete") + "; job kept in " + folder;
}

} // namespace kelvo::printer
