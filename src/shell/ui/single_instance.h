#pragma once
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace demovia::ui {

// The lock that keeps a second copy of the program from starting. It is
// held for as long as the object lives (the whole process); a lock left by a
// copy that died is taken over. The copy holding it listens for later copies,
// which ask it to come forward instead of starting.
class SingleInstance {
public:
    // The lock file {runtime folder}/{name}.lock; folder empty means the
    // user's runtime folder, or the temporary folder when there is none.
    explicit SingleInstance(const QString& name, const QString& folder = QString());
    ~SingleInstance();

    // False when another running copy holds the lock.
    bool acquired() const { return m_acquired; }
    QString lockPath() const { return m_path; }

    // For the copy holding the lock: calls comeForward each time a later copy
    // asks. False when the channel cannot be opened.
    bool listen(std::function<void()> comeForward);
    // For a later copy: asks the running one to come forward; true when it
    // took the request.
    bool callFirst() const;

private:
    QString channelName() const;

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_acquired = false;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_comeForward;
};

} // namespace demovia::ui
