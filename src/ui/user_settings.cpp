#include "ui/user_settings.h"

#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>

namespace demovia::ui {

QString userSettingsFile()
{
    QString dir = qEnvironmentVariable("DEMOVIA_CONFIG_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/demovia";
    return QDir(dir).filePath("demovia.ini");
}

QVariant userSetting(const QString& key, const QVariant& fallback)
{
    return QSettings(userSettingsFile(), QSettings::IniFormat).value(key, fallback);
}

void setUserSetting(const QString& key, const QVariant& value)
{
    QSettings s(userSettingsFile(), QSettings::IniFormat);
    s.setValue(key, value);
}

QSize openingSize(QWidget* window, const QString& key, const QSize& room)
{
    // With scroll arrows a tab row asks for 200 pixels at most and cuts the rest.
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        tabs->setUsesScrollButtons(false);
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    QSize wanted = window->size().expandedTo(window->sizeHint()).expandedTo(minimum);
    const QSize left = userSetting("janelas/" + key).toSize();
    if (left.isValid() && left.width() <= room.width() && left.height() <= room.height())
        wanted = left.expandedTo(minimum);
    return wanted.boundedTo(room);
}

void rememberSize(const QString& key, const QSize& size)
{
    if (size.isValid())
        setUserSetting("janelas/" + key, size);
}

namespace {

// Sizes a window when it is first shown (its controls are in place by then)
// and writes down the size it is hidden at.
class SizeKeeper : public QObject {
public:
    SizeKeeper(QWidget* window, QSize designed) : QObject(window), m_designed(designed) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w)
            return false;
        if (e->type() == QEvent::Show && !m_sized) {
            m_sized = true;
            const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
            // The screen less the window's title bar.
            const QSize room = (screen ? screen->availableGeometry().size() : QSize(1366, 768)) - QSize(0, 32);
            w->resize(m_designed);
            w->resize(openingSize(w, w->objectName(), room));
        } else if (e->type() == QEvent::Hide && m_sized && !w->isMaximized() && !w->isMinimized()) {
            rememberSize(w->objectName(), w->size());
        }
        return false;
    }

private:
    QSize m_designed;
    bool m_sized = false;
};

} // namespace

void keepSize(QWidget* window, const QSize& designed)
{
    window->resize(designed);
    window->installEventFilter(new SizeKeeper(window, designed));
}

} // namespace demovia::ui
