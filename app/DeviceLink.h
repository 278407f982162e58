#pragma once
// The link to a card printer through the library's device (USB, network
// socket or the built-in emulator): commands are written to the device,
// flushed before an answer is awaited, and answers read back from it.

#include <pappl/pappl.h>

#include <csignal>

#include "Command/LinkReports.h"
#include "Command/PrinterLink.h"

class DeviceLink : public PrinterLink {
public:
    DeviceLink(pappl_job_t* job, pappl_device_t* device, volatile sig_atomic_t* cancel);

    bool Write(const unsigned char* data, std::size_t length) override;
    bool Flush() override;
    bool Drain(double seconds) override;
    long Read(unsigned char* buffer, std::size_t capacity, double seconds) override;
    bool Cancelled() const override;

private:
    pappl_job_t* m_job;
    pappl_device_t* m_device;
    volatile sig_atomic_t* m_cancel;
    bool m_readsReturnAtOnce;
    LinkReports m_reports;
};
