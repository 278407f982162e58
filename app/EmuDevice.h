#pragma once
// The device scheme "kelvo-emu://" of the printer application: a card
// printer played inside the process, for trying the application without
// hardware. The URI names the printer's behaviour as for the emulator
// backend:
//   kelvo-emu://ready   kelvo-emu://busy?cards=N   kelvo-emu://silent
//   kelvo-emu://error?code=HEX   kelvo-emu://short?bytes=N
// With KELVO_EMU_DIR set, each job the device received is kept in a folder
// of its own below it (job-1, job-2, ... in the order of the jobs): the
// stream (stream.prn), the decoded listing and the previews of every card.

void RegisterEmuDevice();
