#pragma once
// The way to one printer: what the senders write and the status reader reads
// goes through a link. The CUPS filter's link is standard output with the
// side and back channels; another front end brings its own.

#include <cstddef>

class PrinterLink {
public:
    virtual ~PrinterLink() = default;

    // Writes every byte or returns false (the connection to the printer is lost).
    virtual bool Write(const unsigned char* data, std::size_t length) = 0;
    // Hands what a link keeps back to the printer's side; a page's bytes leave
    // before the pause after it. False when the connection is lost.
    virtual bool Flush() { return true; }
    // Bidirectional jobs: waits at most `seconds` until everything written so
    // far reached the printer; false when it did not.
    virtual bool Drain(double seconds) = 0;
    // Reads what the printer answered, at most `capacity` bytes, waiting at
    // most `seconds`. Returns the count, 0 when nothing came before the
    // deadline, -1 on an error. With 0 seconds it takes only what is already
    // there, and finding nothing is no failure; a longer wait that ends empty
    // means the printer did not answer, and the link tells the spooler so
    // (Command/LinkReports.h).
    virtual long Read(unsigned char* buffer, std::size_t capacity, double seconds) = 0;
    // True once the job was cancelled.
    virtual bool Cancelled() const = 0;
};

// The link of the calling thread: the one the innermost ScopedPrinterLink
// installed, else the process's standard output and CUPS channels.
PrinterLink& CurrentPrinterLink();

// Installs a link for the calling thread for the scope's lifetime and puts the
// previous one back at its end, so that one thread per printer can each run a
// job on its own link.
class ScopedPrinterLink {
public:
    explicit ScopedPrinterLink(PrinterLink& link);
    ~ScopedPrinterLink();
    ScopedPrinterLink(const ScopedPrinterLink&) = delete;
    ScopedPrinterLink& operator=(const ScopedPrinterLink&) = delete;

private:
    PrinterLink* m_previous;
};
