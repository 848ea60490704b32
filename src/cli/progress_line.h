#pragma once
#include "data/feedback.h"

#include <string>

namespace demovia::cli {

// A long job's progress as one line of standard error, redrawn in place, and
// only when standard error is a terminal: scripts and tests read the same
// output as before.
class ProgressLine : public Feedback {
public:
    explicit ProgressLine(std::string label);
    ~ProgressLine() override;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void setProgress(long long done, long long total) override;
    void jobEnded() override { finish(); }
    // Ends the line, so that what is printed next starts on a line of its own.
    void finish();

private:
    std::string m_label;
    bool m_terminal;
    bool m_open = false;
    int m_lastPercent = -1;
};

} // namespace demovia::cli
