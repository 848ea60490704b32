#pragma once
#include <QSize>
#include <QString>
#include <QVariant>

class QWidget;

namespace demovia::ui {

// What the program remembers for the person between sessions (window sizes,
// the last folder of the file dialogs): an INI file in the user's
// configuration folder, or in the folder named by DEMOVIA_CONFIG_DIR when it
// is set (the tests point it to a scratch folder, never the user's home).
QString userSettingsFile();
QVariant userSetting(const QString& key, const QVariant& fallback = {});
void setUserSetting(const QString& key, const QVariant& value);

// The size a window opens at: the one the person left it at, when it still
// fits, else the size its layout asks for; never larger than room, never
// smaller than the layout's minimum (when room allows). The window's tab rows
// lose their scroll arrows, so its size shows every tab's caption whole.
QSize openingSize(QWidget* window, const QString& key, const QSize& room);
// Remembers a window's size for the next opening.
void rememberSize(const QString& key, const QSize& size);

// A window of its own (a dialog) opens at openingSize, the designed size
// being the least, within the screen; the size it is left at when hidden is
// remembered under its objectName. The sizing is done when it is first shown.
void keepSize(QWidget* window, const QSize& designed);

} // namespace demovia::ui
