#pragma once
// The spooler messages of a card job, as the printer application shows them:
// the job's message, the printer's state reasons and the application's log.

#include <pappl/pappl.h>

#include <string>

#include "Job/SpoolerMessage.h"

class JobMessages : public SpoolerSink {
public:
    explicit JobMessages(pappl_job_t* job);

    void Error(const std::string& text) override;
    void Warning(const std::string& text) override;
    void Info(const std::string& text) override;
    void SetState(const std::string& reason) override;
    void ClearState(const std::string& reason) override;
    void Page(int page, int copies) override;

private:
    void UpdateReasons();

    pappl_job_t* m_job;
    pappl_printer_t* m_printer;
    // The printer's conditions the job has heard of; several map to one
    // IPP reason, which stays while any of them holds.
    bool m_busy = false;
    bool m_error = false;
    bool m_offline = false;
    std::string m_lastWarning;
    std::string m_errorText; // the warning that named the printer's error code
};
