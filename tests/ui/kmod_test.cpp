/*
 * Exercises the K-factor modifier window and the dialog that applies one model's modifiers to the
 * project's K factors. Before each test the fixture writes grouped totals for municipalities 0001
 * and 0010 and a factor table holding 0.25 for both sexes at ages 0 to 80. addModifier creates a
 * model through the scripted input box and then inserts one modifier through the combo boxes.
 * StepLog collects what the apply step reports, and the tests check model lists, grid text, the
 * rows of k_mod.dbf and the changed factors.
 */
#include "data/project.h"
#include "data/schema.h"
#include "data/scripted_dialogs.h"
#include "data/table.h"
#include "data/text_util.h"
#include "results/ui/uAplica_K_Mod.h"
#include "results/ui/uK_Mod.h"
#include "ui/table_model.h"
#include "window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace demovia;
using namespace demovia::ui;
using demovia::test::child;
using demovia::test::modelOf;
using demovia::test::selectedRow;

namespace {

// Records monitor output: step titles go to the front and other lines to the back, so the last
// title inserted reads first.
class StepLog : public RunMonitor {
public:
    std::vector<std::string> lines;
    void insertStep(const std::string& title) override { lines.insert(lines.begin(), title); }
    void appendLine(const std::string& line) override { lines.push_back(line); }
};

// A new project of Acre (12) whose grouped totals hold the municipalities
// 0001 and 0010, and K factors of 0.25 for both.
class KModTest : public test::OpenProjectTest {
protected:
    void SetUp() override
    {
        OpenProjectTest::SetUp();
        // The fixture stops after a fatal failure in the base setup rather than write tables into
        // a project that was not opened.
        if (HasFatalFailure())
            return;
        // Two municipalities × 17 age groups give 34 rows, with every count set to 1.0.
        Table tot(templateDef("Tot_UFM.dbf").fields);
        for (const char* m : {"0001", "0010"})
            for (int g = 1; g <= 17; ++g)
                tot.append({"12", m, age3(g), 1.0, 1.0, 1.0, 1.0});
        writeTable(state.projectDir / "tot_ufm.dbf", tot);
        // Two municipalities × 81 single ages (0..80) give 162 rows, with both factor columns at
        // 0.25.
        Table k(templateDef("fator_k.dbf").fields);
        for (const char* m : {"0001", "0010"})
            for (int x = 0; x <= 80; ++x)
                k.append({m, age3(x), 0.25, 0.25});
        writeTable(fatorK(), k);
    }
    fs::path fatorK() const { return state.projectDir / "fator_k.dbf"; }

    static QStringList items(QListWidget* l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
    // New model through the input box, then one modifier through the controls.
    void addModifier(TfrmK_Mod& w, const std::string& model, int mun, const char* sexo, const char* faixa,
                     const char* op, const char* keys)
    {
        // Queued before the click, because the new-model button takes the next input answer.
        dialogs.inputs.push_back(model);
        child<QToolButton>(&w, "tb_novo_modelo")->click();
        // The municipality list is built only when the combo is empty, since building it again
        // asks for a confirmation.
        if (child<QComboBox>(&w, "cb_mun")->count() == 0)
            child<QToolButton>(&w, "tb_lista_mun")->click();
        child<QComboBox>(&w, "cb_mun")->setCurrentIndex(mun);
        child<QComboBox>(&w, "cb_sexo")->setCurrentText(sexo);
        child<QComboBox>(&w, "cb_faixa")->setCurrentText(faixa);
        child<QComboBox>(&w, "cb_operacao")->setCurrentText(QString::fromUtf8(op));
        auto* valor = child<QLineEdit>(&w, "edt_valor");
        // Cleared, then typed key by key, so the value box's key filter applies: "-a,7" leaves
        // "7".
        valor->clear();
        QTest::keyClicks(valor, keys);
        child<QPushButton>(&w, "bb_inserir")->click();
    }
};

} // namespace

TEST_F(KModTest, ModelsAndModifiersThroughTheWindow)
{
    TfrmK_Mod w(ctx);
    EXPECT_EQ(w.windowTitle(), "Modificadores de fator K");
    // Reset before any list exists, so the confirm about rebuilding it does not come up.
    w.resetaForm(); // part of the new project: no question
    w.projectOpened(ProjectDetails{});
    // Opening the project creates k_mod.dbf when it is missing.
    ASSERT_TRUE(fs::exists(state.projectDir / "k_mod.dbf"));

    dialogs.log.clear();
    // Municipality index 1 is 0010; age group "3" is shown as "10–14", the third five-year group.
    addModifier(w, "  zona sul ", 1, "Homem", "3", "Raiz", "-a,7");
    // A single entry shows that inserting the modifier raised no message.
    ASSERT_EQ(dialogs.log.size(), 1u) << dialogs.lastText(); // the input box alone
    EXPECT_EQ(dialogs.log[0].kind, "input");
    EXPECT_EQ(dialogs.log[0].text, "Novo modelo (15 caracteres)");
    auto* list = child<QListWidget>(&w, "lb_modelos");
    // The model name is trimmed and upper-cased: "  zona sul " becomes "ZONA SUL".
    EXPECT_EQ(items(list), QStringList{"ZONA SUL"});
    EXPECT_EQ(list->currentRow(), 0);
    auto* cbMun = child<QComboBox>(&w, "cb_mun");
    EXPECT_EQ(cbMun->itemText(0), "0001 - Acrelândia");
    EXPECT_EQ(cbMun->itemText(1), "0010 - Brasiléia");
    EXPECT_EQ(child<QLineEdit>(&w, "edt_valor")->text(), "7");
    const Table t = readTable(state.projectDir / "k_mod.dbf");
    ASSERT_EQ(t.size(), 1u);
    // The table keeps upper-case sex and operation, the value as text and the age group as its
    // number.
    EXPECT_EQ(t.rows[0], (Row{"ZONA SUL", "0010", "HOMEM", "RAIZ", "7", "3"}));
    auto* grid = child<QTableView>(&w, "grd_k_mod");
    EXPECT_EQ(grid->model()->rowCount(), 1);
    // The grid reads as people read it: captions, the name, the age group.
    EXPECT_EQ(test::headersOf(grid),
              (QStringList{"Modelo", "Código", "Município", "Sexo", "Operação", "Valor", "Faixa etária"}));
    QStringList shown;
    for (int c = 0; c < 7; ++c)
        shown << test::shownText(grid, 0, c);
    EXPECT_EQ(shown, (QStringList{"ZONA SUL", "0010", "Brasiléia", "HOMEM", "RAIZ", "7", "10–14"}));

    // A second model lists sorted; the grid shows its own row only.
    addModifier(w, "centro", 0, "Ambos", "Todas", "Potência", "2");
    EXPECT_EQ(items(list), (QStringList{"CENTRO", "ZONA SUL"}));
    // The grid shows only the rows of the selected model, so it still has one row.
    EXPECT_EQ(child<QTableView>(&w, "grd_k_mod")->model()->rowCount(), 1);

    // Reopening rebuilds the list from the table; the municipality list is
    // made again only when the person says so.
    dialogs.confirmAnswers = {false};
    w.resetaForm();
    EXPECT_TRUE(dialogs.saw("confirm", "A lista de municípios já foi montada.\n\nRefazê-la"));
    EXPECT_EQ(cbMun->count(), 2);
    w.projectOpened(ProjectDetails{});
    EXPECT_EQ(items(list), (QStringList{"CENTRO", "ZONA SUL"}));
    EXPECT_EQ(list->currentRow(), 0);
    dialogs.confirmAnswers = {true};
    // Accepting empties both the municipality combo and the model list.
    w.resetaForm();
    EXPECT_EQ(cbMun->count(), 0);
    EXPECT_EQ(list->count(), 0);
}

TEST_F(KModTest, ApplyDialogChangesTheFactorsOfTheChosenModel)
{
    TfrmK_Mod w(ctx);
    w.projectOpened(ProjectDetails{});
    // B raises municipality 0010's factors to the power 2, for both sexes and all ages.
    addModifier(w, "B", 1, "Ambos", "Todas", "Potência", "2");
    dialogs.inputs.push_back(std::string("A"));
    // Model A gets no rows, so applying it has nothing to do.
    child<QToolButton>(&w, "tb_novo_modelo")->click(); // a model without rows

    StepLog monitor;
    TfrmAplica_K_Mod d(ctx, w, monitor);
    EXPECT_EQ(d.windowTitle(), "Aplicação do K Modificado");
    int closed = 0;
    QObject::connect(&d, &QDialog::finished, [&closed] { ++closed; });
    auto* list = child<QListWidget>(&d, "lb_modelos");
    EXPECT_EQ(items(list), (QStringList{"A", "B"}));
    EXPECT_EQ(list->currentRow(), 0);

    dialogs.log.clear();
    // With no rows for the chosen model, the dialog warns and stays open.
    child<QPushButton>(&d, "bb_aplicar")->click(); // A: nothing to apply, stays open
    EXPECT_EQ(dialogs.lastText(), "Nenhuma modificação para o modelo escolhido");
    EXPECT_EQ(closed, 0);

    list->setCurrentRow(1);
    child<QPushButton>(&d, "bb_aplicar")->click();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(monitor.lines, (std::vector<std::string>{"Modificando K (modelo B)...", "Modificando K (modelo A)..."}));
    // The window's model list follows the row chosen in the dialog.
    EXPECT_EQ(child<QListWidget>(&w, "lb_modelos")->currentRow(), 1);
    const Table k = readTable(fatorK());
    for (const Row& r : k.rows) {
        // 0.25² = 0.0625 for 0010 in both factor columns; 0001 keeps 0.25.
        const double expected = r[0].toText() == "0010" ? 0.0625 : 0.25;
        EXPECT_DOUBLE_EQ(r[2].toDouble(), expected);
        EXPECT_DOUBLE_EQ(r[3].toDouble(), expected);
    }
}

TEST_F(KModTest, TheOfferShowsTheDialogOnlyWhenAModelExistsAndIgnorarKeepsTheFactors)
{
    TfrmK_Mod w(ctx);
    w.projectOpened(ProjectDetails{});
    const auto offer = kModifierOffer(ctx, w);
    StepLog monitor;
    bool shown = false;
    // The click must be scheduled before the offer runs, because a modal dialog blocks inside its
    // own loop; the zero-delay shot fires within that loop and presses Ignorar.
    auto ignoreWhenShown = [&shown] {
        QTimer::singleShot(0, [&shown] {
            if (auto* d = QApplication::activeModalWidget()) {
                shown = true;
                if (auto* b = d->findChild<QPushButton*>("bb_ignorar"))
                    b->click();
            }
        });
    };

    ignoreWhenShown();
    offer(monitor); // no model: no dialog
    // Runs the pending shot; it finds no modal widget, so shown stays false.
    QApplication::processEvents();
    EXPECT_FALSE(shown);

    addModifier(w, "B", 1, "Ambos", "Todas", "Potência", "2");
    const std::string before = test::readBytes(fatorK());
    ignoreWhenShown();
    offer(monitor);
    EXPECT_TRUE(shown);
    // Ignorar reports no step and leaves fator_k.dbf byte for byte as it was.
    EXPECT_TRUE(monitor.lines.empty());
    EXPECT_EQ(test::readBytes(fatorK()), before);
}
