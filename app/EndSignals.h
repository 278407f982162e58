#pragma once
// SIGTERM and SIGINT end the server by its own steps (its jobs cancelled, its
// state saved) whatever it is doing, its start included. The library would
// take them with a handler of its own from the moment its server runs, and
// end by deleting its system under its clients' threads. Here they are
// blocked in every thread and taken by one thread that waits for them; until
// the server names its end they end the process as by default (a client
// sub-command, a server still loading its state).

// Blocks the signals in the calling thread, and so in every thread made
// after it, and starts the thread that takes them: first thing in main.
void TakeEndSignals();

// The server's end, called on that thread at either signal. It returns only
// when the server is ending by other means.
using EndAtSignal = void (*)(int signal, void* data);
void SetEndAtSignal(EndAtSignal end, void* data);
