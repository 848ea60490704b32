#pragma once
#include "data/feedback.h"

#include <QProgressBar>

#include <algorithm>

namespace demovia::ui {

// A long job's progress in a bar of its window, shown only while the job
// runs. The bar is repainted at once; other events wait for the job's end, so
// that no button starts the job again inside itself.
class BarFeedback : public Feedback {
public:
    explicit BarFeedback(QProgressBar* bar) : m_bar(bar)
    {
        m_bar->setRange(0, kSteps);
        m_bar->setValue(0);
        m_bar->show();
    }
    ~BarFeedback() override { m_bar->hide(); }
    BarFeedback(const BarFeedback&) = delete;
    BarFeedback& operator=(const BarFeedback&) = delete;

    void setProgress(long long done, long long total) override
    {
        if (total <= 0)
            return;
        const int value = static_cast<int>(kSteps * std::min(done, total) / total);
        if (value != m_bar->value()) {
            m_bar->setValue(value);
            m_bar->repaint();
        }
    }
    void jobEnded() override { m_bar->hide(); }

private:
    static constexpr long long kSteps = 1000; // file sizes do not fit the bar's int range
    QProgressBar* m_bar;
};

} // namespace demovia::ui
