#pragma once
// The application's system, made from the `server` sub-command's -o options
// as the library would make it, with a spooler's safe defaults: it listens on
// the loopback interface unless listen-hostname names an address, only the
// administrator changes printers and defaults, its domain socket is its
// owner's alone, and its state file is replaced whole, never left half
// written.

#include <pappl/pappl.h>

// The library's system callback.
pappl_system_t* CreateAppSystem(int numOptions, cups_option_t* options, void* data);
