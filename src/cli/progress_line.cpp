/*
 * Draws a percentage on standard error by rewriting one line after a carriage return: setProgress
 * opens the line, and finish closes it with a newline and resets the last percent, so jobEnded and
 * the destructor both end any open line.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace demovia::cli {

ProgressLine::ProgressLine(std::string label) : m_label(std::move(label)), m_terminal(isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::setProgress(long long done, long long total)
{
    if (!m_terminal || total <= 0)
        return;
    // Done is clamped to total, so 150 of 100 shows 100%, and integer division rounds down, so 1
    // of 3 shows 33%.
    const int percent = static_cast<int>(100 * std::min(done, total) / total);
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    std::fprintf(stderr, "\r%s %3d%%", m_label.c_str(), percent);
    std::fflush(stderr);
    m_open = true;
}

void ProgressLine::finish()
{
    if (!m_open)
        return;
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    m_open = false;
    m_lastPercent = -1;
}

} // namespace demovia::cli
