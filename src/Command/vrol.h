#pragma once
// Builders of the printer's commands. Each returns a new command; none logs
// or sends. A command whose buffer could not be allocated comes back empty.

#include "Command/Cmd.h"
#include "Job/JobEnums.h"

// ESC at byte 0 and the length field (command length - 8) at bytes 4..7.
void vrolInitCmdHead(Cmd& cmd);
// a, b, c, d as four little-endian 16-bit values at p[0..7]; nothing for a null p.
void vrolMakeRect(unsigned char* p, unsigned short a, unsigned short b, unsigned short c,
                  unsigned short d);
// Writes a setting value as ASCII decimal at cmd[8] (and cmd[9]) and returns the
// index of the terminating CR; 0 for a null cmd.
int vrolMachineSetting(unsigned char* cmd, unsigned char value);

Cmd vrolMakeFeedCard(send_card_type_e type);
Cmd vrolMakeSetYMC(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
                   dpi_mode_e mode);
Cmd vrolMakeSetK(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
                 dpi_mode_e mode);
Cmd vrolMakeSetO(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
                 dpi_mode_e mode);
// Empty for a null name.
Cmd vrolMakeSendYMCHead(const char* name, unsigned short width, unsigned short height,
                        unsigned long sizeofData, unsigned short top, rbn_type_e rbnType,
                        print_type_e printType, print_side_type_e sideType);
Cmd vrolMakeReverseCard();
Cmd vrolMakeOutCard();
Cmd vrolMakeTransfer();
Cmd vrolMakeCardType(card_type_e type, unsigned char mode);

Cmd vrolMakeRWCardType(rw_card_type_e type);
Cmd vrolMakeRWCardOutput(rw_card_output_e output);
Cmd vrolMakeRWCardInput(rw_card_input_e input);
Cmd vrolMakePrintTemperature(unsigned char value);
Cmd vrolMakeContrast(unsigned char value);
Cmd vrolMakePrintSpeed(unsigned char value);
Cmd vrolMakeErasingTemperature(unsigned char value);
