#pragma once
// Talking to the printer: one sender per command, the wrappers that wait for
// the printer's acknowledgement, and the status query. Everything goes through
// the calling thread's printer link (Command/PrinterLink.h).

#include "Job/JobEnums.h"

// Writes the bytes to the printer.
bool sendData(const unsigned char* data, unsigned long length);
// Waits until the printer got everything sent so far, then reads its answer,
// at most `length` bytes; `length` becomes the count read.
bool recvData(unsigned char* buffer, unsigned long& length);
// Sends the status query and reads the whole answer of `length` bytes.
bool getStatus(unsigned char* buffer, unsigned long& length);

// Senders: log, build, write.
bool wFeedCard(send_card_type_e type);
bool wSetYMC(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
             dpi_mode_e mode);
bool wSetK(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
           dpi_mode_e mode);
bool wSetO(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
           dpi_mode_e mode);
bool wColor(const char* name, unsigned short width, unsigned short height, unsigned short top,
            rbn_type_e rbnType, const unsigned char* colorData, unsigned long sizeofData,
            print_type_e printType, print_side_type_e sideType);
bool wReverseCard();
bool wOutCard();
bool wTransfer();
bool wCardType(card_type_e type, unsigned char mode);
bool wRWCardType(rw_card_type_e type);
bool wRWCardInput(rw_card_input_e input);
bool wRWCardOutput(rw_card_output_e output);
bool wRWPrintTemperature(unsigned char value);
bool wRWContrast(unsigned char value);
bool wRWPrintSpeed(unsigned char value);
bool wRWErasingTemperature(unsigned char value);
bool wRWSerialStart();
bool wRWSetCardSurface();
bool wRWCardOut();
bool wRWImageData(const unsigned char* data, int length);
bool wRWEraseImageData(const unsigned char* data, int length);
bool wRWEnter();
bool wRWLeave();

// Wrappers: send, then, when readAnswer is set, wait for the printer's answer.
bool wrFeedCard(bool readAnswer, send_card_type_e type);
bool wrSetYMC(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
              dpi_mode_e mode, bool readAnswer);
bool wrSetK(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
            dpi_mode_e mode, bool readAnswer);
bool wrSetO(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
            dpi_mode_e mode, bool readAnswer);
bool wrColor(const char* name, unsigned short width, unsigned short height, unsigned short top,
             rbn_type_e rbnType, const unsigned char* colorData, unsigned long sizeofData,
             bool readAnswer, print_type_e printType, print_side_type_e sideType);
bool wrReverseCard(bool readAnswer);
bool wrOutCard(bool readAnswer);
bool wrTransfer(bool readAnswer);
bool wrCardType(card_type_e type, unsigned char mode, bool readAnswer);
bool wrRWEnter(bool readAnswer);
bool wrRWLeave(bool readAnswer);
