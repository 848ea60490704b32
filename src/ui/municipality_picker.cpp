/*
 * Offers the municipalities of the open project's state as the person types, both in a line edit
 * of its own and in an existing combo box. The picker keeps the list in items() and reads it again
 * only when the application folder or state code changes. offer rebuilds the completer's model
 * from findMunicipalities, capped at kLimit, and code() maps the final text to a 4-digit code
 * through pickedMunicipality. addMunicipalitySearch instead matches the combo's own "code - name"
 * entries with municipalityMatches.
 */
#include "ui/municipality_picker.h"

#include "data/app_state.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QStandardItemModel>

namespace demovia::ui {

namespace {

// The cap applies after matching, so a short text that matches many names lists only the first
// fifty found.
constexpr int kLimit = 50; // more than this is not a choice, the person types on

// Each line shows the name with both the stored code and the one ibgeCode derives from state and
// code, so the person recognises the entry whichever form was typed.
QString line(const MunicipalityItem& m, const std::string& uf)
{
    return QString::fromStdString(m.name + "  (" + m.code + " · " + ibgeCode(uf, m.code) + ")");
}

// The "code - name" form that the completer puts in the box when a line is chosen (the completion
// role is UserRole) and that showCode writes; code() reads it back.
QString chosen(const MunicipalityItem& m) { return QString::fromStdString(m.code + " - " + m.name); }

} // namespace

MunicipalityPicker::MunicipalityPicker(const AppState& state, QWidget* parent)
    : QLineEdit(parent), m_state(state), m_model(new QStandardItemModel(this)), m_completer(new QCompleter(this))
{
    setPlaceholderText("código ou nome");
    setToolTip("Digite o código do município (4, 6 ou 7 dígitos) ou parte do nome e escolha na lista");
    setMinimumWidth(fontMetrics().horizontalAdvance("0000 - Nome de município") + 16);
    m_completer->setModel(m_model);
    // The list is filtered here, not by the completer: names match without accents.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCompletionRole(Qt::UserRole);
    m_completer->setMaxVisibleItems(12);
    setCompleter(m_completer);
    // textEdited fires only on typing, so setText from showCode or from the completer does not
    // reopen the list.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { offer(t); });
}

const std::vector<MunicipalityItem>& MunicipalityPicker::items()
{
    const std::string key = m_state.appDir.string() + "|" + m_state.ufCode();
    // The key joins folder and state code; an empty state code gives an empty list without reading
    // anything.
    if (key != m_loadedFor) {
        m_items = m_state.ufCode().empty() ? std::vector<MunicipalityItem>{}
                                           : stateMunicipalities(m_state.appDir, m_state.ufCode());
        m_loadedFor = key;
    }
    return m_items;
}

QStringList MunicipalityPicker::offers(const QString& typed)
{
    offer(typed);
    QStringList l;
    for (int r = 0; r < m_model->rowCount(); ++r)
        l << m_model->item(r)->text();
    return l;
}

void MunicipalityPicker::offer(const QString& typed)
{
    // Cleared first, so lines from the previous text are never offered when nothing matches now.
    m_model->clear();
    const std::string uf = m_state.ufCode();
    const auto found = findMunicipalities(items(), uf, typed.toStdString());
    for (std::size_t i = 0; i < found.size() && i < static_cast<std::size_t>(kLimit); ++i) {
        auto* it = new QStandardItem(line(found[i], uf));
        it->setData(chosen(found[i]), Qt::UserRole);
        m_model->appendRow(it);
    }
    // The popup opens only while the box has focus; offers() fills the model the same way without
    // showing anything when the box is unfocused.
    if (m_model->rowCount() > 0 && hasFocus())
        m_completer->complete();
}

std::string MunicipalityPicker::code(const std::string& whenEmpty) const
{
    // items() may reload the cached list, which a const method cannot do without this cast.
    auto* self = const_cast<MunicipalityPicker*>(this); // the list is read once per state
    const std::string c = pickedMunicipality(self->items(), m_state.ufCode(), text().toStdString());
    return c.empty() ? whenEmpty : c;
}

void MunicipalityPicker::showCode(const std::string& code4)
{
    for (const MunicipalityItem& m : items())
        if (m.code == code4) {
            setText(chosen(m));
            return;
        }
    setText(QString::fromStdString(code4));
}

void addMunicipalitySearch(QComboBox* combo, const AppState& state)
{
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(15);
    // A long list scrolls inside a popup of 15 lines instead of filling the screen.
    combo->setStyleSheet("QComboBox { combobox-popup: 0; }");
    auto* model = new QStandardItemModel(combo);
    auto* completer = new QCompleter(model, combo);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setMaxVisibleItems(12);
    combo->setCompleter(completer);
    // The entries of the box that match the text.
    auto matching = [combo, &state](const QString& t) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) {
            const std::string entry = combo->itemText(i).toStdString();
            // Each entry is split at its first " - " into code and name; an entry without it is
            // taken whole as the code, with an empty name.
            const auto dash = entry.find(" - ");
            MunicipalityItem m{entry.substr(0, dash), dash == std::string::npos ? std::string() : entry.substr(dash + 3)};
            // state is captured by reference and its ufCode is read on every match, so the
            // AppState must outlive the combo.
            if (municipalityMatches(m, state.ufCode(), t.toStdString()))
                out << combo->itemText(i);
        }
        return out;
    };
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [model, completer, matching](const QString& t) {
        model->clear();
        for (const QString& e : matching(t))
            model->appendRow(new QStandardItem(e));
        if (model->rowCount() > 0)
            completer->complete();
    });
    QObject::connect(combo->lineEdit(), &QLineEdit::editingFinished, combo, [combo, matching] {
        const QString t = combo->lineEdit()->text();
        // A text that is exactly an entry needs nothing more.
        if (combo->findText(t) >= 0)
            return;
        const QStringList found = matching(t);
        // Only a single match is taken; no match or several matches put back the selected entry's
        // text instead of guessing.
        if (found.size() == 1)
            combo->setCurrentIndex(combo->findText(found.front()));
        else
            combo->setEditText(combo->itemText(combo->currentIndex()));
    });
    // qOverload picks the QString form of activated, since QCompleter also has a form taking a
    // QModelIndex.
    QObject::connect(completer, qOverload<const QString&>(&QCompleter::activated), combo, [combo](const QString& t) {
        const int i = combo->findText(t);
        if (i >= 0)
            combo->setCurrentIndex(i);
    });
}

} // namespace demovia::ui
