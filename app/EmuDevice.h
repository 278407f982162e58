#pragma once
// The device scheme "kelvo-emu://" of the printer application: a card
// printer played inside the process, for trying the application without
// hardware. The URI names the printer's behaviour as for the emulator
// backend:
//   kelvo-emu://ready   kelvo-emu://busy?cards=N   kelvo-emu://silent
//   kelvo-emu://error?code=HEX   kelvo-emu://short?bytes=N
// With KELVO_EMU_DIR set, what the device received while it was open is kept
// in a folder below it (job-1, job-2, ... numbered by the process): the
// stream (stream.prn), the decoded listing and the previews of every card.
// The library keeps the device open while further jobs wait for the
// printer, so jobs queued back to back share one folder, one after the other.

void RegisterEmuDevice();
