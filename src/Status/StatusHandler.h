#pragma once
// The printer's status: one query answered with 40 bytes, its fields, and
// the wait until the printer can take more work.

#include <csignal>
#include <cstdint>

// Big-endian value of the first min(n, 4) bytes at p (n taken as unsigned).
uint32_t ByteToUint(const unsigned char* p, int n);

class StatusHandler {
public:
    static constexpr int kStatusSize = 40;

    // cancel: the job's flag, ending the wait when set; null for none.
    explicit StatusHandler(volatile sig_atomic_t* cancel = nullptr);
    ~StatusHandler() = default;

    bool GetStatus();

    // Bytes of the receive buffer, the index clamped to 0..39.
    unsigned char& operator[](int i);
    operator unsigned char*() { return m_recvBuf; }
    const unsigned char* Data() const { return m_recvBuf; }
    int GetLen() const { return kStatusSize; }

    uint32_t MainStatus() const;
    uint32_t SubStatus() const;
    uint32_t ErrorStatus() const;
    uint32_t WarningStatus() const;
    bool HasError() const;
    bool HasWarning() const;
    int RemainBuf() const;
    bool IsBufEnough() const;

    bool Check();

    // The filter's cancel flag, set by the job driver; null means never cancelled.
    static volatile sig_atomic_t* s_Cancel;

private:
    bool JobCancelled() const;
    // Tell the spooler when the printer becomes busy or ready, or reports an
    // error or stops doing so.
    void ReportBusy(bool busy);
    void ReportError();

    volatile sig_atomic_t* m_cancel;
    unsigned char m_recvBuf[kStatusSize];
    unsigned char m_lastStatus[kStatusSize];
    bool m_busyReported = false;
    bool m_errorReported = false;
};
