#pragma once
// The four line screens of the ordered dither. Each matrix is a line screen:
// every row (or group of rows) is the previous one shifted right by a fixed
// step, so the dot lines run diagonally and repeat every `rows` scanlines and
// `columns` columns. A cell's threshold is max(level - bias, 0) / divisor.

#include <array>
#include <cstddef>

struct ScreenTable {
    int columns;
    int rows;
    int divisor;
    int bias;
    const double* levels; // rows x columns, row after row

    double Level(int row, int column) const { return levels[row * columns + column]; }
};

namespace screen_detail {

// Rows g * G to g * G + G - 1 are the G base rows shifted right by g * step;
// a row shifted right by k holds base[(c - k) mod n] in column c.
template <std::size_t R, std::size_t C, std::size_t G>
constexpr std::array<double, R * C> LineScreen(const int (&bases)[G][C], std::size_t step)
{
    std::array<double, R * C> levels {};
    for (std::size_t r = 0; r < R; ++r) {
        const std::size_t shift = (r / G) * step % C;
        for (std::size_t c = 0; c < C; ++c) {
            levels[r * C + c] = bases[r % G][(c + C - shift) % C];
        }
    }
    return levels;
}

constexpr int kMode0Base[1][15] = {{14, 7, 12, 1, 6, 5, 4, 10, 9, 11, 3, 15, 8, 13, 2}};

constexpr int kMode1Base[2][11] = {
    {11, 15, 8, 10, 2, 18, 19, 4, 14, 22, 6},
    {12, 20, 7, 9, 1, 13, 17, 3, 16, 21, 5},
};

constexpr int kMode2Base[4][11] = {
    {3, 8, 1, 21, 15, 34, 43, 38, 23, 30, 25},
    {7, 13, 9, 16, 10, 28, 39, 32, 29, 36, 31},
    {12, 18, 14, 11, 5, 22, 33, 26, 35, 41, 37},
    {17, 24, 19, 6, 2, 16, 27, 20, 40, 44, 42},
};

constexpr int kMode3Base[1][35] = {{2,  9,  14, 18, 5,  0,  7,  16, 12, 11, 3,  8,
                                    21, 30, 25, 20, 6,  13, 26, 35, 34, 29, 19, 17,
                                    31, 32, 33, 24, 15, 4,  22, 27, 28, 23, 10}};

inline constexpr auto kMode0 = LineScreen<15, 15>(kMode0Base, 4);
inline constexpr auto kMode1 = LineScreen<22, 11>(kMode1Base, 3);
inline constexpr auto kMode2 = LineScreen<44, 11>(kMode2Base, 3);
inline constexpr auto kMode3 = LineScreen<35, 35>(kMode3Base, 6);

} // namespace screen_detail

// Indexed by screen mode 0 to 3.
// clang-format off
inline constexpr std::array<ScreenTable, 4> kScreenTables = {{
    {15, 15, 16, 0, screen_detail::kMode0.data()},
    {11, 22, 23, 1, screen_detail::kMode1.data()},
    {11, 44, 45, 0, screen_detail::kMode2.data()},
    {35, 35, 36, 0, screen_detail::kMode3.data()},
}};
// clang-format on
