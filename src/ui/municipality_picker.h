#pragma once
#include "shell/municipality_search.h"

#include <QLineEdit>

#include <string>
#include <vector>

class QComboBox;
class QCompleter;
class QStandardItemModel;

namespace demovia {
struct AppState;
}

namespace demovia::ui {

// The box where a municipality is named: a code of 4, 6 or 7 digits or a part
// of the name, accents and case ignored; the matches are offered in a list as
// the person types, and a choice shows "0040 - Rio Branco". The list is the
// reference table's municipalities of the open project's state, read again
// when the project changes.
class MunicipalityPicker : public QLineEdit {
    Q_OBJECT
public:
    explicit MunicipalityPicker(const AppState& state, QWidget* parent = nullptr);

    // The 4-digit code of what the box holds; whenEmpty for an empty box.
    // Throws Error as pickedMunicipality does.
    std::string code(const std::string& whenEmpty = {}) const;
    // Shows a code with its name ("0040 - Rio Branco"), or the code alone
    // when the state has no such municipality.
    void showCode(const std::string& code4);

    // The lines the list offers for a text (what the person sees).
    QStringList offers(const QString& typed);
    QCompleter* picker() const { return m_completer; }

private:
    const std::vector<MunicipalityItem>& items();
    void offer(const QString& typed);

    const AppState& m_state;
    std::string m_loadedFor; // the application folder and state of m_items
    std::vector<MunicipalityItem> m_items;
    QStandardItemModel* m_model;
    QCompleter* m_completer;
};

// The same search in a list of "code - name" entries of a combo box (the K
// modifiers' list): the box becomes editable, typing offers the matching
// entries, and choosing one selects it; a text left that names no single
// entry gives the box back its selected entry.
void addMunicipalitySearch(QComboBox* combo, const AppState& state);

} // namespace demovia::ui
