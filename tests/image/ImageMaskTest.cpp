// xImage masks and morphology: diamond neighbourhoods, the mask combination
// and the growth of white regions.
#include "ImageTestUtil.h"

#include <set>

using namespace image_test;

namespace {

using Pixels = std::set<std::pair<int, int>>;

// The (x, y) of every pixel of an 8-bit picture that holds the value.
Pixels PixelsOf(const xImage& image, unsigned char value)
{
    // A set compares by content, so tests can list the expected pixels in whatever order reads
    // best.
    Pixels found;
    for (int y = 0; y < static_cast<int>(image.GetHeight()); ++y) {
        for (int x = 0; x < static_cast<int>(image.GetWidth()); ++x) {
            if (At(image, x, y) == value) {
                found.insert({x, y});
            }
        }
    }
    return found;
}

// A pixel belongs to the neighbourhood when its column and row distances add up to no more than
// the radius. Radius 2 would cover 13 pixels in the open, 9 at the middle of an edge and 6 in a
// corner. A negative radius paints nothing but still succeeds.
TEST(ImageMask, NeighbourhoodsAreClippedDiamonds)
{
    struct Case {
        const char* name;
        int x, y, radius;
        Pixels painted;
    };
    // clang-format off
    const Case cases[] = {
        {"CornerRadius2", 0, 0, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}}},
        {"RadiusZero", 3, 2, 0, {{3, 2}}},
        {"CentreRadius1", 2, 2, 1, {{2, 2}, {1, 2}, {3, 2}, {2, 1}, {2, 3}}},
        {"EdgeRadius2", 4, 2, 2, {{4, 0}, {3, 1}, {4, 1}, {2, 2}, {3, 2}, {4, 2}, {3, 3}, {4, 3}, {4, 4}}},
        {"NegativeRadius", 2, 2, -1, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A bare 5 x 5 buffer with one byte per pixel and no filler, so index i is column i % 5 of
        // row i / 5. The value 9 marks what was painted.
        std::vector<unsigned char> bits(25, 0);
        ASSERT_TRUE(xImage::SetNeighborEmpty(bits.data(), c.x, c.y, 5, 5, c.radius, 1, 9));
        Pixels painted;
        for (int i = 0; i < 25; ++i) {
            if (bits[i] == 9) {
                painted.insert({i % 5, i / 5});
            }
        }
        EXPECT_EQ(painted, c.painted) << c.name;
    }
}

// The seventh argument is the number of bytes per pixel. At 24 bits a row of 4 pixels takes 12
// bytes and needs no filler, so the raw bits can be addressed as packed rows.
TEST(ImageMask, NeighbourhoodPaintsEveryByteOfRgbPixels)
{
    xImage image = Uniform(4, 3, 24, 0);
    ASSERT_TRUE(xImage::SetNeighborEmpty(image.GetBits(), 1, 1, 4, 3, 1, 3, 255));
    std::vector<unsigned char> want(36, 0);
    for (auto [x, y] : Pixels {{1, 1}, {0, 1}, {2, 1}, {1, 0}, {1, 2}}) {
        // The centre (1, 1) starts at byte (1 * 4 + 1) * 3 = 15, and its three bytes all take the
        // value.
        std::fill_n(want.begin() + (y * 4 + x) * 3, 3, 255);
    }
    EXPECT_EQ(Rows(image), want);
    EXPECT_FALSE(xImage::SetNeighborEmpty(nullptr, 1, 1, 4, 3, 1, 3, 255));
}

// True needs two things: the pixel is not itself the complement, and a neighbour above, below,
// left or right is. Diagonals don't count, and neighbours beyond the picture's edge are left out.
TEST(ImageMask, NearPixelLooksAtTheFourNeighboursInside)
{
    // 0 is the complement of the value 255 looked for.
    const xImage image =
        Grey(4, 4, [](int x, int y) { return (x == 1 && y == 0) || (x == 3 && y == 3) ? 0 : 255; });
    const unsigned char* bits = image.GetBits();
    EXPECT_TRUE(xImage::NearPixel(bits, 0, 0, 4, 4, 255));  // corner, right neighbour
    EXPECT_TRUE(xImage::NearPixel(bits, 1, 1, 4, 4, 255));  // neighbour above
    EXPECT_FALSE(xImage::NearPixel(bits, 0, 1, 4, 4, 255)); // diagonal only
    EXPECT_FALSE(xImage::NearPixel(bits, 1, 0, 4, 4, 255)); // itself the complement
    EXPECT_TRUE(xImage::NearPixel(bits, 3, 2, 4, 4, 255));  // neighbour below
    EXPECT_FALSE(xImage::NearPixel(bits, 0, 3, 4, 4, 255)); // corner, neither neighbour
    EXPECT_FALSE(xImage::NearPixel(nullptr, 0, 0, 4, 4, 255));
}

// What counts as black follows the mask's colour type: byte 0 in a min-is-black mask and byte 255
// in a min-is-white one. Both masks show the same single dot, so both must paint the same five
// pixels.
TEST(ImageMask, CombiMaskPaintsAroundBlackMaskPixels)
{
    struct Case {
        const char* name;
        bool minIsWhite;
        unsigned char black;
    };
    for (const Case& c : {Case {"MinIsBlack", false, 0}, Case {"MinIsWhite", true, 255}}) {
        const auto maskFn = [&](int x, int y) -> unsigned char {
            return x == 10 && y == 10 ? c.black : static_cast<unsigned char>(255 - c.black);
        };
        const xImage mask = c.minIsWhite ? MinIsWhite(20, 16, maskFn) : Grey(20, 16, maskFn);
        xImage plane = Uniform(20, 16, 8, 200);
        ASSERT_TRUE(plane.CombiMask(&mask, 1, 0)) << c.name;
        EXPECT_EQ(PixelsOf(plane, 0), (Pixels {{10, 10}, {9, 10}, {11, 10}, {10, 9}, {10, 11}}))
            << c.name;
        // Counting the untouched pixels as well shows that nothing took some third value: 320 - 5
        // = 315 remain at 200.
        EXPECT_EQ(PixelsOf(plane, 200).size(), 20u * 16u - 5u) << c.name;
    }
}

// No black pixel means nothing to paint, which is a success and not a refusal, even with a radius
// above zero.
TEST(ImageMask, CombiMaskWithAWhiteMaskChangesNothing)
{
    const xImage mask = Uniform(20, 16, 8, 255);
    xImage plane = Uniform(20, 16, 8, 200);
    ASSERT_TRUE(plane.CombiMask(&mask, 3, 0));
    EXPECT_EQ(PixelsOf(plane, 200).size(), 20u * 16u);
}

// Every black mask pixel paints its own diamond: the reference the mask
// combination must match on any mask, large black areas included.
TEST(ImageMask, CombiMaskMatchesPaintingEveryBlackPixel)
{
    // Grey pixels are no black; black touches the picture's edges.
    const auto maskFn = [](int x, int y) -> unsigned char {
        // The block gives a large black area whose inner pixels add nothing beyond what their
        // neighbours already paint. The specks give scattered single dots, and the edge pixels
        // make diamonds that have to be clipped.
        const bool block = x >= 12 && x < 30 && y >= 5 && y < 20;
        const bool speck = (x * 31 + y * 17) % 23 == 0;
        const bool hole = x == 20 && y == 12;
        const bool edge = (x == 0 && y > 20) || y == 27;
        // Tested first, so grey also breaks up the block and the edges. A mask pixel of 128 must
        // paint nothing.
        if ((x * 7 + y * 3) % 11 == 0)
            return 128;
        return (block && !hole) || speck || edge ? 0 : 255;
    };
    const xImage mask = Grey(40, 28, maskFn);
    // Radius 0 paints only the black pixels themselves. The largest distance in a 40 x 28 picture
    // is 39 + 27 = 66, so with radius 70 a single black pixel covers all of it.
    for (int radius : {0, 1, 2, 3, 7, 70}) {
        xImage page = Uniform(40, 28, 24, 90);
        ASSERT_TRUE(page.CombiMask(&mask, radius, 255));
        xImage reference = Uniform(40, 28, 24, 90);
        for (int y = 0; y < 28; ++y) {
            for (int x = 0; x < 40; ++x) {
                // The reference uses the slow and plain way, one diamond per black pixel.
                // Overlapping diamonds do no harm because they write the same value.
                if (maskFn(x, y) == 0) {
                    xImage::SetNeighborEmpty(reference.GetBits(), x, y, 40, 28, radius, 3, 255);
                }
            }
        }
        EXPECT_EQ(AllBytes(page), AllBytes(reference)) << "radius " << radius;
    }
}

// The mask is black throughout, so a call that wrongly went ahead would paint the plane and the
// count of untouched pixels below would show it.
TEST(ImageMask, CombiMaskRefusals)
{
    const xImage mask = Uniform(20, 16, 8, 0);
    const xImage otherSize = Uniform(20, 12, 8, 0);
    const xImage rgbMask = Uniform(20, 16, 24, 0);
    xImage plane = Uniform(20, 16, 8, 200);
    EXPECT_FALSE(plane.CombiMask(&otherSize, 1, 0));
    EXPECT_FALSE(plane.CombiMask(&rgbMask, 1, 0));
    EXPECT_FALSE(plane.CombiMask(nullptr, 1, 0));
    EXPECT_FALSE(plane.CombiMask(&mask, -1, 0));
    EXPECT_EQ(PixelsOf(plane, 200).size(), 20u * 16u);
    xImage bits = Uniform(24, 16, 1, 0);
    EXPECT_FALSE(bits.CombiMask(&mask, 1, 0));
    xImage empty;
    EXPECT_FALSE(empty.CombiMask(&mask, 1, 0));
}

// White grows into the square from all sides. The black square of 5 x 5 loses one ring at radius
// 1, leaving 4 to 6 on both axes, and two rings at radius 2, leaving only (5, 5).
TEST(ImageMask, EnlargeWhiteShrinksBlackAreasByTheRadius)
{
    struct Case {
        const char* name;
        int radius;
        Pixels black; // left after the call
    };
    const auto square = [](int x, int y) -> unsigned char {
        return x >= 3 && x <= 7 && y >= 3 && y <= 7 ? 0 : 255;
    };
    Pixels inner;
    for (int y = 4; y <= 6; ++y) {
        for (int x = 4; x <= 6; ++x) {
            inner.insert({x, y});
        }
    }
    const Case cases[] = {{"Radius1", 1, inner}, {"Radius2", 2, {{5, 5}}}};
    for (const Case& c : cases) {
        xImage image = Grey(12, 12, square);
        ASSERT_TRUE(image.EnlargeWhite(c.radius, 255)) << c.name;
        EXPECT_EQ(PixelsOf(image, 0), c.black) << c.name;
        EXPECT_EQ(PixelsOf(image, 255).size(), 144u - c.black.size()) << c.name;
    }
}

// Every pixel NearPixel finds in the picture as it was paints its own
// diamond: the reference the growth must match on any picture.
TEST(ImageMask, EnlargeWhiteMatchesPaintingAroundEveryBorderPixel)
{
    // The value 90 is neither of the two values the growth runs between, so it must not start
    // growth but can be painted over. The shape named ring is a filled disc around (20, 14), and
    // column 39 puts black on the picture's edge.
    const auto pictureFn = [](int x, int y) -> unsigned char {
        if ((x * 5 + y * 13) % 17 == 0)
            return 90;
        const bool ring = (x - 20) * (x - 20) + (y - 14) * (y - 14) < 120;
        return ring || (x + y) % 9 == 0 || x == 39 ? 0 : 255;
    };
    // Grows white into black and then black into white. Radius -1 must leave the picture as it is
    // and still succeed.
    for (unsigned char value : {255, 0}) {
        for (int radius : {-1, 0, 1, 2, 5, 60}) {
            xImage image = Grey(40, 28, pictureFn);
            ASSERT_TRUE(image.EnlargeWhite(radius, value));
            // Border pixels are looked up in an untouched copy while the painting goes to another.
            // With a single picture, freshly painted pixels would count as border pixels
            // themselves and the growth would run on past the radius.
            const xImage before = Grey(40, 28, pictureFn);
            xImage reference = Grey(40, 28, pictureFn);
            for (int y = 0; y < 28; ++y) {
                for (int x = 0; x < 40; ++x) {
                    if (xImage::NearPixel(before.GetBits(), x, y, 40, 28, value)) {
                        xImage::SetNeighborEmpty(reference.GetBits(), x, y, 40, 28, radius, 1,
                                                 value);
                    }
                }
            }
            EXPECT_EQ(AllBytes(image), AllBytes(reference))
                << "radius " << radius << ", value " << int {value};
        }
    }
}

// The four white neighbours of the dot each paint a diamond that reaches it, so the whole picture
// ends up white.
TEST(ImageMask, EnlargeWhiteClearsASingleBlackPixelAndNothingElse)
{
    xImage image =
        Grey(12, 12, [](int x, int y) -> unsigned char { return x == 5 && y == 5 ? 0 : 255; });
    ASSERT_TRUE(image.EnlargeWhite(1, 255));
    EXPECT_EQ(PixelsOf(image, 255).size(), 144u);
}

// The value passed in chooses what grows. Zeroes begin at column 6 and reach two columns further,
// to 5 and 4, so 255 is left in columns 0 to 3.
TEST(ImageMask, EnlargeWhiteOnMinIsWhiteMasksGrowsTheZeroes)
{
    xImage image = MinIsWhite(12, 8, [](int x, int) -> unsigned char { return x < 6 ? 255 : 0; });
    ASSERT_TRUE(image.EnlargeWhite(2, 0));
    Pixels black;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x) {
            black.insert({x, y});
        }
    }
    EXPECT_EQ(PixelsOf(image, 255), black);
}

// A 24-bit page is refused and keeps its bytes, and an empty picture is refused too.
TEST(ImageMask, EnlargeWhiteRefusesOtherDepths)
{
    xImage page = Uniform(8, 4, 24, 0);
    EXPECT_FALSE(page.EnlargeWhite(1, 255));
    EXPECT_EQ(AllBytes(page), AllBytes(Uniform(8, 4, 24, 0)));
    xImage empty;
    EXPECT_FALSE(empty.EnlargeWhite(1, 255));
}

} // namespace
