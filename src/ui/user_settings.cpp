#include "ui/user_settings.h"

#include "data/error.h"
#include "data/ini_file.h"

#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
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

namespace {

// "section/key" as the INI file holds it.
std::pair<std::string, std::string> splitKey(const QString& key)
{
    const qsizetype slash = key.indexOf('/');
    if (slash < 0)
        return {"geral", key.toStdString()};
    return {key.left(slash).toStdString(), key.mid(slash + 1).toStdString()};
}

fs::path settingsPath()
{
    return fs::path(userSettingsFile().toStdString());
}

} // namespace

QVariant userSetting(const QString& key, const QVariant& fallback)
{
    try {
        const auto [section, name] = splitKey(key);
        const auto v = IniFile::load(settingsPath()).value(section, name);
        return v ? QVariant(QString::fromStdString(*v)) : fallback;
    } catch (const Error&) {
        return fallback; // what cannot be read is not remembered
    }
}

// Written through the program's one door; remembering is a courtesy, so a
// folder that cannot be written loses the setting and nothing else.
void setUserSetting(const QString& key, const QVariant& value)
{
    try {
        const fs::path file = settingsPath();
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        IniFile ini = IniFile::load(file);
        const auto [section, name] = splitKey(key);
        ini.write(section, name, value.toString().toStdString());
        ini.save(file);
    } catch (const Error&) {
    }
}

QSize openingSize(QWidget* window, const QString& key, const QSize& room)
{
    // With scroll arrows a tab row asks for 200 pixels at most and cuts the rest.
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        tabs->setUsesScrollButtons(false);
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    QSize wanted = window->size().expandedTo(window->sizeHint()).expandedTo(minimum);
    const QStringList wh = userSetting("janelas/" + key).toString().split('x');
    const QSize left = wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
    if (left.isValid() && left.width() <= room.width() && left.height() <= room.height())
        wanted = left.expandedTo(minimum);
    return wanted.boundedTo(room);
}

void rememberSize(const QString& key, const QSize& size)
{
    if (size.isValid())
        setUserSetting("janelas/" + key, QString("%1x%2").arg(size.width()).arg(size.height()));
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
