#pragma once

namespace demovia {

// Handed to a long job (an import, the grouping, an export, a run): the job
// reports how far it is and looks for the person's request to cancel; it
// never knows the window or the terminal behind it.
class Feedback {
public:
    virtual ~Feedback() = default;

    // The person's request. The job sees it at its next check and stops there.
    void requestCancel() { m_cancelRequested = true; }
    bool cancelRequested() const { return m_cancelRequested; }
    // A new job starts without the request of an earlier one.
    void clearCancel() { m_cancelRequested = false; }

    // done of total units (rows, years, ...); total 0 when unknown.
    virtual void setProgress(long long /*done*/, long long /*total*/) {}
    // Lets pending window events through: the moment a press of cancel is seen.
    virtual void processEvents() {}
    // The job's work is over (done, failed or cancelled); its messages come next.
    virtual void jobEnded() {}

private:
    bool m_cancelRequested = false;
};

// Tells feedback (when there is one) that the job ended, on every way out.
class JobEndGuard {
public:
    explicit JobEndGuard(Feedback* feedback) : m_feedback(feedback) {}
    ~JobEndGuard()
    {
        if (m_feedback)
            m_feedback->jobEnded();
    }
    JobEndGuard(const JobEndGuard&) = delete;
    JobEndGuard& operator=(const JobEndGuard&) = delete;

private:
    Feedback* m_feedback;
};

} // namespace demovia
