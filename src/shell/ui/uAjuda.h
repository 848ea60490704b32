#pragma once
#include "ui/work_window.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTextBrowser;
class QToolButton;

namespace demovia::ui {

// The help window: one of the manuals of the help folder, chosen in a list,
// with back and forward over the places visited and a search in the text.
// It stays in front of the other windows and is not modal; every "Manual"
// command opens one more.
//
// The manuals keep their historical names ("Manual Demovia 5.rtf",
// "METODOLOGIA.rtf") in the list's table, but what is delivered and shown is
// their HTML twin of the same name (".htm"), rendered as rich text with its
// pictures taken from the help folder.
class TfrmAjuda : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAjuda(UiContext& ctx, QWidget* parent = nullptr);

    void cb_manualChange();
    // The next place of the search text after the cursor, from the start
    // again at the end; false (and "Não encontrado") when the manual lacks it.
    bool sb_procuraClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    UiContext& m_ctx;
    QComboBox* cb_manual;
    QTextBrowser* re_manual;
    QToolButton* sb_voltar;
    QToolButton* sb_avancar;
    QLineEdit* edt_procura;
    QLabel* lbl_procura;
    bool m_shown = false;
};

} // namespace demovia::ui
