#pragma once
#include "data/feedback.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QProgressDialog>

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

// A job's progress in a small window of its own with a Cancel button, for a
// window that has no bar of its own (the exports). It appears only when the
// job lasts, and the press of Cancel reaches the job at its next check.
class DialogFeedback : public Feedback {
public:
    DialogFeedback(QWidget* parent, const QString& label) : m_dialog(label, "Cancelar", 0, kSteps, parent)
    {
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(400);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setValue(0);
    }
    DialogFeedback(const DialogFeedback&) = delete;
    DialogFeedback& operator=(const DialogFeedback&) = delete;

    void setProgress(long long done, long long total) override
    {
        if (total > 0)
            m_dialog.setValue(static_cast<int>(kSteps * std::min(done, total) / total));
    }
    void processEvents() override
    {
        QCoreApplication::processEvents();
        if (m_dialog.wasCanceled())
            requestCancel();
    }
    void jobEnded() override { m_dialog.hide(); }

private:
    static constexpr long long kSteps = 1000;
    QProgressDialog m_dialog;
};

} // namespace demovia::ui
