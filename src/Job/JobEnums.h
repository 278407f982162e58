#pragma once
// Job enumerations. Held as 32-bit integers; where one travels in a printer
// command its low 8 bits are the wire byte.

#include <cstdint>

enum rbn_type_e : int32_t {
    RBN_YMCK = 0,
    RBN_YMCK_HALF = 2,
    RBN_YMCKO = 4,
    RBN_K = 10,
    RBN_YMCKO_HALF = 13,
};

enum dpi_mode_e : int32_t {
    DPI_600_600 = 0,
    DPI_300_300 = 1,
    DPI_300_600 = 2,
    DPI_300_1200 = 4,
};

enum print_type_e : int32_t { PRINT_TYPE_NORMAL = 0 };
enum print_side_type_e : int32_t { PRINT_SIDE_NORMAL = 0 };
enum card_type_e : int32_t { CARD_TYPE_NORMAL = 0 };
enum send_card_type_e : int32_t { SEND_CARD_FEED = 0 };

enum rw_card_type_e : int32_t {
    RW_CARD_MBLACK = 0,
    RW_CARD_MBLUE = 1,
    RW_CARD_RBLACK = 2,
    RW_CARD_CUSTOM1 = 3,
    RW_CARD_CUSTOM2 = 4,
    RW_CARD_CUSTOM3 = 5,
};

enum rw_card_input_e : int32_t { RW_INPUT_F = 0, RW_INPUT_M = 1, RW_INPUT_B = 2 };
enum rw_card_output_e : int32_t { RW_OUTPUT_A = 0, RW_OUTPUT_M = 1 };

enum rw_erasing_e : int32_t {
    RW_ERASING_BLACK = 0,
    RW_ERASING_WHITE = 1,
    RW_ERASING_ISO = 2,
    RW_ERASING_AFNOR = 3,
    RW_ERASING_MAGNETIC = 4,
    RW_ERASING_CUSTOM = 5,
    RW_ERASING_CUSTOM_R = 6,
};

// Printer codes, the PPD's model numbers.
enum printer_code_e : int32_t {
    K210C = 210,
    K210RW = 211,
    Q452 = 452,
    VU5820 = 5820,
};
