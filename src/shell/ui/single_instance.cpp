#include "shell/ui/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace demovia::ui {

namespace {
const QByteArray kForward = "frente\n";
}

SingleInstance::SingleInstance(const QString& name, const QString& folder)
{
    QString dir = folder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty() || !QDir(dir).exists())
        dir = QDir::tempPath();
    m_path = QDir(dir).filePath(name + ".lock");
    m_lock = std::make_unique<QLockFile>(m_path);
    // A lock file is stale only when its process is gone, never by its age.
    m_lock->setStaleLockTime(0);
    m_acquired = m_lock->tryLock(0);
}

SingleInstance::~SingleInstance()
{
    delete m_server;
}

QString SingleInstance::channelName() const
{
    // One channel per lock file: per user and folder, short enough for a socket name.
    return "demovia-" + QString::fromLatin1(
                            QCryptographicHash::hash(m_path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

bool SingleInstance::listen(std::function<void()> comeForward)
{
    if (!m_acquired)
        return false;
    m_comeForward = std::move(comeForward);
    delete m_server;
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A channel left by a copy that died is ours: we hold the lock.
    QLocalServer::removeServer(channelName());
    if (!m_server->listen(channelName()))
        return false;
    QObject::connect(m_server, &QLocalServer::newConnection, m_server, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
                if (s->readAll().contains(kForward.trimmed()) && m_comeForward)
                    m_comeForward();
                s->write(kForward);
                s->flush();
                s->disconnectFromServer();
            });
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return true;
}

bool SingleInstance::callFirst() const
{
    QLocalSocket s;
    s.connectToServer(channelName());
    if (!s.waitForConnected(2000))
        return false;
    s.write(kForward);
    return s.waitForBytesWritten(2000);
}

} // namespace demovia::ui
