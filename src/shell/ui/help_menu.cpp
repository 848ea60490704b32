/*
 * Wires four menu actions of the main window: the converters and about dialogs run modally, the
 * manual opens as a window on its own, and the shortcut action creates a desktop shortcut and
 * reports the result. Each lambda captures the window by reference, and &p serves as the
 * connection context.
 */
#include "shell/ui/help_menu.h"

#include "shell/about_info.h"
#include "shell/ui/uAjuda.h"
#include "shell/ui/uConversores.h"
#include "shell/ui/uPrincipal.h"
#include "shell/ui/uSobre.h"

#include <QAction>
#include <QCoreApplication>
#include <QStandardPaths>

namespace demovia::ui {

void connectToolCommands(TfrmPrincipal& p)
{
    QObject::connect(p.menuItem("mi_serv_conversores"), &QAction::triggered, &p, [&p] {
        TfrmConversores dlg(p.context(), &p);
        dlg.exec();
    });
    QObject::connect(p.menuItem("mi_aju_manual"), &QAction::triggered, &p, [&p] {
        // Allocated on the heap with WA_DeleteOnClose because the window is shown without blocking
        // and outlives the lambda. It is freed when closed, or with its parent &p.
        auto* w = new TfrmAjuda(p.context(), &p);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    });
    QObject::connect(p.menuItem("mi_aju_sobre"), &QAction::triggered, &p, [&p] {
        TfrmSobre dlg(p.context(), &p);
        dlg.exec();
    });
    QObject::connect(p.menuItem("mi_aju_atalho"), &QAction::triggered, &p, [&p] {
        // Any std::exception is caught and shown as a warning, so it does not leave the slot.
        try {
            const QString desk = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
            const fs::path made = createDesktopShortcut(
                desk.toStdString(), QCoreApplication::applicationFilePath().toStdString(), p.context().state.appDir);
            p.context().dialogs.information("Atalho criado na área de trabalho:\n" + made.string());
        } catch (const std::exception& e) {
            p.context().dialogs.warning(std::string("Problema ao tentar criar atalho para o sistema.\n\nErro original: ") +
                                        e.what());
        }
    });
}

} // namespace demovia::ui
