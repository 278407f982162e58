#pragma once
// `kelvo-printer-app devices`: the printers the library finds on USB and the
// network (DNS-SD, SNMP) and the built-in emulator, one device URI a line
// with its description and IEEE 1284 device ID below it.

// Prints the list; the exit status of the sub-command.
int ListDevices();
