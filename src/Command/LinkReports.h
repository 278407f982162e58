#pragma once
// What the spooler hears about the link to the printer. A link keeps one for
// its job: the loss of the connection is told once, since every later write
// fails the same way, and the job's first answer ends a not-answering state
// an earlier job left.

class LinkReports {
public:
    void ConnectionLost();
    // Nothing came within `seconds`: the printer shows as offline until it answers.
    void NotAnswering(double seconds);
    void Answered();

private:
    bool m_connectionLostReported = false;
    bool m_answered = false;
};
