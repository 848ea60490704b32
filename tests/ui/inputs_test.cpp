/*
 * Drives the census window and the larger-area projection window through their own widgets and
 * checks what they show, what they report and what they write into the project folder. File
 * choices, confirmations and typed answers come from a scripted dialogs object, and every message
 * shown lands in dialogs.log. Tests clear that log between steps, so size checks count only the
 * latest action. Imports go through the import helper, which queues the file answer before
 * pressing the import button. Focus events are sent directly so that the boxes' on-leave checks
 * run without a shown window.
 */
#include "data/project.h"
#include "data/scripted_dialogs.h"
#include "data/table.h"
#include "data/ui/uCensos.h"
#include "data/ui/uProjCenso.h"
#include "ui/table_model.h"
#include "window_fixture.h"

#include <QRegularExpression>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

using namespace demovia;
using namespace demovia::ui;
using demovia::test::child;
using demovia::test::modelOf;
using demovia::test::selectedRow;

namespace {

// An application folder with the templates and reference tables, and one open
// project of Acre (12), the state of the committed sample.
class InputsTest : public test::OpenProjectTest {
protected:
    // Resolves a file of the samples folder under the source tree; tests compare the census file
    // boxes against this same string.
    static std::string sample(const char* file) { return (test::sourceDir() / "samples" / file).string(); }

    // A synthetic FocusOut with a tab reason, sent straight to the widget, runs its leave handling
    // without moving real focus.
    static void leave(QWidget* box)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box, &out);
    }
    // The answer must be queued before the click, because the button's handler takes the next
    // open-files answer; std::nullopt plays a cancelled file dialog.
    void import(QWidget* w, const std::optional<std::string>& file)
    {
        dialogs.openFiles.push_back(file);
        child<QToolButton>(w, "tb_importa")->click();
    }
};

} // namespace

TEST_F(InputsTest, CensusWindowImportsBothCensusesSearchesAndGroups)
{
    TfrmCensos w(ctx);
    EXPECT_EQ(w.windowTitle(), "Arquivos dos censos iniciais");
    auto* agrupa = child<QToolButton>(&w, "tb_agrupa");
    EXPECT_TRUE(agrupa->toolTip().startsWith("O processo de agrupar combinará as populações das duas pesquisas em \n"));
    // Grouping needs both censuses, so the button stays off until census 2 is in (enabled further
    // down).
    EXPECT_FALSE(agrupa->isEnabled());
    EXPECT_EQ(child<QComboBox>(&w, "cb_mes_censo2")->currentText(), "Junho");
    EXPECT_EQ(child<QComboBox>(&w, "cb_mes_censo1")->count(), 12);

    // Census 1: 22 municipalities of Acre; the 3 of Rondônia are dropped.
    import(&w, sample("censo1.txt"));
    // The import ends with what it read.
    ASSERT_EQ(dialogs.log.size(), 1u) << dialogs.lastText();
    EXPECT_EQ(dialogs.log[0].kind, "information");
    for (const char* part : {"Censo 1 importado: 22 municípios.", "leiaute do programa", "Municípios: 22", "3 linhas de outras UFs"})
        EXPECT_NE(dialogs.lastText().find(part), std::string::npos) << part << "\n" << dialogs.lastText();
    dialogs.log.clear();
    EXPECT_EQ(child<QLineEdit>(&w, "edt_censo1")->text().toStdString(), sample("censo1.txt"));
    // 1782 is the record count the census 1 sample yields; later tests use it to tell that census
    // 1 is still the one shown.
    EXPECT_EQ(child<QLineEdit>(&w, "edt_qtd_censo1")->text(), "1782");
    TableModel* grid1 = modelOf(&w, "grd_censo1");
    EXPECT_EQ(grid1->rowCount(), 22);
    // -1 from findRow means no row has UF 11, so the Rondônia lines were dropped rather than kept.
    EXPECT_EQ(grid1->findRow("UF", "11"), -1);
    EXPECT_EQ(grid1->data(grid1->index(0, 1)).toString(), "0001");
    // Captions, the name beside the code, whole counts by single age.
    auto* view1 = child<QTableView>(&w, "grd_censo1");
    const QStringList headers = test::headersOf(view1);
    EXPECT_EQ(headers.mid(0, 4), (QStringList{"UF", "Código", "Município", "Homens 0"}));
    EXPECT_TRUE(headers.contains("Homens 80+") && headers.contains("Mulheres idade ignorada"))
        << headers.join('|').toStdString();
    EXPECT_EQ(test::shownText(view1, 0, 2), "Acrelândia");
    // The count must use dots between thousands, e.g. "1.234" or "87" match while "1234" does not.
    EXPECT_TRUE(QRegularExpression(R"(^\d{1,3}(\.\d{3})*$)").match(test::shownText(view1, 0, 3)).hasMatch())
        << test::shownText(view1, 0, 3).toStdString();
    EXPECT_FALSE(agrupa->isEnabled());

    // Cancelling the file dialog changes nothing.
    child<QRadioButton>(&w, "rb_censo2")->setChecked(true);
    import(&w, std::nullopt);
    // With the dialog cancelled, census 2's file box stays empty and grouping stays off.
    EXPECT_TRUE(child<QLineEdit>(&w, "edt_censo2")->text().isEmpty());
    EXPECT_FALSE(agrupa->isEnabled());

    import(&w, sample("censo2.txt"));
    EXPECT_TRUE(dialogs.saw("information", "Censo 2 importado")) << dialogs.lastText();
    dialogs.log.clear();
    EXPECT_EQ(child<QLineEdit>(&w, "edt_qtd_censo2")->text(), "1782");
    EXPECT_EQ(modelOf(&w, "grd_censo2")->rowCount(), 22);
    // Only now, with both grids filled, may grouping start.
    EXPECT_TRUE(agrupa->isEnabled());

    // Search: the code is rewritten with four digits and both grids move to it.
    auto* mun = child<QLineEdit>(&w, "edt_id_mun");
    const int row13 = grid1->findRow("MUN", "0013");
    // The row must lie past the first one, so that a grid still sitting at its first row cannot
    // pass the selection check.
    ASSERT_GT(row13, 0);
    mun->setText("13");
    child<QPushButton>(&w, "sb_localizar")->click();
    // "13" becomes "0013 - Bujari": the code is padded to four digits and the name is added.
    EXPECT_EQ(mun->text(), "0013 - Bujari");
    EXPECT_EQ(selectedRow(&w, "grd_censo1"), row13);
    EXPECT_EQ(selectedRow(&w, "grd_censo2"), modelOf(&w, "grd_censo2")->findRow("MUN", "0013"));
    // A code that is not there leaves the grids where they were; Enter searches too.
    mun->setText("12");
    QTest::keyClick(mun, Qt::Key_Return);
    // An absent code is only padded ("12" to "0012"), without a name, and the selection stays on
    // 0013.
    EXPECT_EQ(mun->text(), "0012");
    EXPECT_EQ(selectedRow(&w, "grd_censo1"), row13);
    mun->setText("");
    child<QPushButton>(&w, "sb_localizar")->click();
    // An empty search is padded to "0000".
    EXPECT_EQ(mun->text(), "0000");

    // Grouping writes the grouped tables, then hands over to the main window.
    int grouped = 0;
    // The check runs inside the callback, so Tot_UFM.dbf must already be written when the window
    // hands over.
    w.onGrouped = [&] {
        ++grouped;
        EXPECT_TRUE(fileExists(state.projectDir / "Tot_UFM.dbf"));
    };
    agrupa->click();
    EXPECT_EQ(grouped, 1);
    // The grouping says what it did: 22 municipalities, each in its 17 age groups.
    ASSERT_EQ(dialogs.log.size(), 1u) << dialogs.lastText();
    EXPECT_EQ(dialogs.log[0].kind, "information");
    EXPECT_EQ(dialogs.lastText(), "Censos agrupados: 22 municípios.");
    // One row per municipality and age group gives 17 × 22 = 374 rows, and the state total keeps
    // one row per age group.
    EXPECT_EQ(readTable(state.projectDir / "Tot_UFM.dbf").size(), 17u * 22u);
    EXPECT_EQ(readTable(state.projectDir / "Tot_UF.dbf").size(), 17u);
}

TEST_F(InputsTest, CensusFileWithoutTheStateKeepsTheCensusShown)
{
    TfrmCensos w(ctx);
    import(&w, sample("censo1.txt"));
    ASSERT_EQ(child<QLineEdit>(&w, "edt_qtd_censo1")->text(), "1782");

    const fs::path other = app / "rondonia.txt";
    // A single CRLF line for UF 11, code 1, followed by 164 fields of 5, so the file has no line
    // of Acre.
    std::string line = "11;1";
    for (int i = 0; i < 164; ++i)
        line += ";5";
    test::writeBytes(other, line + "\r\n");
    import(&w, other.string());
    // The import is refused with a warning, and the box, the count and the grid keep census 1.
    EXPECT_TRUE(dialogs.saw("warning", "Esse arquivo não possui registro para a UF escolhida."));
    EXPECT_EQ(child<QLineEdit>(&w, "edt_censo1")->text().toStdString(), sample("censo1.txt"));
    EXPECT_EQ(child<QLineEdit>(&w, "edt_qtd_censo1")->text(), "1782");
    EXPECT_EQ(modelOf(&w, "grd_censo1")->rowCount(), 22);
}

// "Cancelar" of the import's progress window stops the import, and the
// project is as it was: the census already there, its details, its grid.
TEST_F(InputsTest, CensusImportCancelledLeavesTheProjectAsBefore)
{
    TfrmCensos w(ctx);
    import(&w, sample("censo1.txt"));
    ASSERT_EQ(child<QLineEdit>(&w, "edt_qtd_censo1")->text(), "1782");
    dialogs.log.clear();
    // Snapshots the bytes of each regular file, keyed by name, so the comparison further down
    // catches any file added, removed or changed.
    auto files = [&] {
        std::map<std::string, std::string> bytes;
        for (const auto& e : fs::directory_iterator(state.projectDir))
            if (e.is_regular_file())
                bytes[e.path().filename().string()] = test::readBytes(e.path());
        return bytes;
    };
    const auto before = files();

    // The person presses "Cancelar" as soon as the progress window exists.
    int pressed = 0;
    // A zero-interval timer fires whenever the event loop is idle, which includes the loop that
    // runs while the progress window is up.
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        // The wasCanceled guard lets the press be counted once even if the timer fires again
        // before the window goes away.
        if (auto* progress = w.findChild<QProgressDialog*>(); progress && !progress->wasCanceled()) {
            progress->cancel();
            ++pressed;
        }
    });
    person.start(0);
    import(&w, sample("censo2.txt"));
    // Stopped before the window is destroyed, because the slot captures w by reference.
    person.stop();

    EXPECT_EQ(pressed, 1);
    ASSERT_EQ(dialogs.log.size(), 1u) << dialogs.lastText();
    EXPECT_EQ(dialogs.log[0].kind, "warning");
    EXPECT_EQ(dialogs.log[0].text, "Importação cancelada");
    // Equal snapshots show that the cancelled census 2 import left every project file untouched.
    EXPECT_EQ(files(), before);
    EXPECT_EQ(child<QLineEdit>(&w, "edt_censo1")->text().toStdString(), sample("censo1.txt"));
    EXPECT_EQ(child<QLineEdit>(&w, "edt_qtd_censo1")->text(), "1782");
    EXPECT_EQ(modelOf(&w, "grd_censo1")->rowCount(), 22);
}

TEST_F(InputsTest, CensusYearBoxFiltersKeysAndIsWrittenWithFourDigitsOnLeaving)
{
    TfrmCensos w(ctx);
    auto* year = child<QLineEdit>(&w, "edt_ano_censo2");
    // Keys 2,a,0,-,1,.,0,5 reach the box; only the digits 2,0,1,0 are kept, and the fifth digit,
    // 5, is refused.
    QTest::keyClicks(year, "2a0-1.05");
    EXPECT_EQ(year->text(), "2010"); // only digits, at most four

    struct Case {
        const char* typed;
        const char* shown;
        bool reported;
    };
    // Leaving pads digits to four places ("7" to "0007", "" to "0000") and trims spaces (" 91 " to
    // "0091"); "x1" is left as typed and reported as an error.
    const Case cases[] = {{"7", "0007", false}, {"", "0000", false}, {" 91 ", "0091", false}, {"x1", "x1", true}};
    for (const Case& c : cases) {
        dialogs.log.clear();
        // setText bypasses the key filter, so the leave check is the only guard against pasted
        // text.
        year->setText(c.typed); // pasted text is not filtered
        leave(year);
        EXPECT_EQ(year->text(), c.shown) << c.typed;
        // A case counts as reported only when the last log entry is of kind "error".
        EXPECT_EQ(!dialogs.log.empty() && dialogs.log.back().kind == "error", c.reported) << c.typed;
    }
}

TEST_F(InputsTest, CensusWindowResetRestoreAndStoreRoundTrip)
{
    TfrmCensos w(ctx);
    import(&w, sample("censo1.txt"));

    ProjectDetails d;
    // The fields are month index, year, file path and record count, in that order.
    d.census1 = {7, "2000", "/dados/censo1.txt", "1782"};
    // A month of -1 and a blank file path check that odd values pass through untouched.
    d.census2 = {-1, "2010", "  ", "?"};
    w.resetaForm();
    EXPECT_EQ(modelOf(&w, "grd_censo1")->rowCount(), 0);
    EXPECT_TRUE(child<QLineEdit>(&w, "edt_censo1")->text().isEmpty());
    w.projectOpened(d);
    // Month index 7 on a list that starts at January (index 0) is August; the default index 5 is
    // June.
    EXPECT_EQ(child<QComboBox>(&w, "cb_mes_censo1")->currentText(), "Agosto");
    // The grids are filled from the project's tables, not from the stored path, which does not
    // exist.
    EXPECT_EQ(modelOf(&w, "grd_censo1")->rowCount(), 22); // CENSO1.db exists
    EXPECT_FALSE(modelOf(&w, "grd_censo2")->isOpen());    // CENSO2.db does not
    // A file box holding only spaces counts as blank, so grouping stays off.
    EXPECT_FALSE(child<QToolButton>(&w, "tb_agrupa")->isEnabled()); // census 2's file box is blank

    const CensusDates dates = w.censusDates();
    EXPECT_EQ(dates.year1, "2000");
    EXPECT_EQ(dates.year2, "2010");
    EXPECT_EQ(dates.month1, 7);
    EXPECT_EQ(dates.month2, -1);

    ProjectDetails back;
    // storeDetails hands back what projectOpened was given, including -1, "  " and "?", without
    // normalizing anything.
    w.storeDetails(back);
    EXPECT_EQ(back.census1.mes, 7);
    EXPECT_EQ(back.census1.ano, "2000");
    EXPECT_EQ(back.census1.arquivo, "/dados/censo1.txt");
    EXPECT_EQ(back.census1.registros, "1782");
    EXPECT_EQ(back.census2.mes, -1);
    EXPECT_EQ(back.census2.arquivo, "  ");
    EXPECT_EQ(back.census2.registros, "?");

    w.resetaForm();
    // A reset restores the defaults: code "0000", June, and the details page.
    EXPECT_EQ(child<QLineEdit>(&w, "edt_id_mun")->text(), "0000");
    EXPECT_EQ(child<QComboBox>(&w, "cb_mes_censo1")->currentIndex(), 5);
    EXPECT_EQ(child<QTabWidget>(&w, "pc_censos")->currentWidget()->objectName(), "ts_detalhes");
}

TEST_F(InputsTest, LargerAreaImportReplacesOnlyTheTableOfThePageShown)
{
    TfrmProjCenso w(ctx);
    EXPECT_EQ(w.windowTitle(), "Projeção do Censo (Área maior)");
    // Before anything is imported, the sex ratio box shows 100.
    EXPECT_EQ(w.sexRatioText(), "100");
    auto* pages = child<QTabWidget>(&w, "pc_proj_censo");

    // The page shown decides which table an import replaces.
    pages->setCurrentWidget(child<QWidget>(&w, "ts_relnas"));
    import(&w, sample("rel_nas.txt"));
    // Each import ends with what it read.
    ASSERT_EQ(dialogs.log.size(), 1u) << dialogs.lastText();
    EXPECT_EQ(dialogs.log[0].kind, "information");
    EXPECT_NE(dialogs.lastText().find("UF: 12 (AC)"), std::string::npos) << dialogs.lastText();
    TableModel* relnas = modelOf(&w, "Rel_SobNasc");
    TableModel* means = modelOf(&w, "Rel_SobNasc_Med");
    ASSERT_GT(relnas->rowCount(), 1);
    // The means table always has one row fewer than the survival table it comes from.
    EXPECT_EQ(means->rowCount(), relnas->rowCount() - 1);
    EXPECT_EQ(relnas->findRow("UF", "11"), -1);

    pages->setCurrentWidget(child<QWidget>(&w, "ts_txfec"));
    import(&w, sample("tx_fec.txt"));
    EXPECT_EQ(modelOf(&w, "Tx_Fecundidade")->rowCount(), relnas->rowCount());
    // Captions and the decimals of each kind: survival ratios 4, rates 5.
    struct Case {
        const char* grid;
        QStringList leading;
        const char* cell; // column 1 of row 0
    };
    // Survival cells must show "0," and four decimals starting with 9, and fertility cells "0,"
    // and five decimals.
    const Case cases[] = {
        {"Rel_SobNasc", {"UF", "Sobrevivência ao nascer, homens", "Sobrevivência ao nascer, mulheres", "Ano"},
         R"(0,9\d{3})"},
        {"Rel_SobNasc_Med", {"UF", "Sobrevivência ao nascer, homens"}, R"(0,9\d{3})"},
        {"Tx_Fecundidade", {"UF", "TEF 15–19", "TEF 20–24"}, R"(0,\d{5})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        auto* grid = child<QTableView>(&w, c.grid);
        EXPECT_EQ(test::headersOf(grid).mid(0, static_cast<int>(c.leading.size())), c.leading);
        const QString cell = test::shownText(grid, 0, 1);
        // anchoredPattern makes the regular expression match the whole cell, so extra digits fail.
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.cell)).match(cell).hasMatch())
            << cell.toStdString();
    }
    // Neither import touched the search grid or the projection output, so only the shown page's
    // table was replaced.
    EXPECT_FALSE(modelOf(&w, "Grade_Buscar")->isOpen());
    EXPECT_FALSE(fileExists(state.projectDir / "pop_proj.dbf"));
    // The table written to disk has as many rows as the grid shows.
    EXPECT_EQ(readTable(state.projectDir / "rel_nas.dbf").size(), static_cast<std::size_t>(relnas->rowCount()));

    // Sex ratio box: digits only, three at most.
    auto* ratio = child<QLineEdit>(&w, "Ed_QtdHom");
    ratio->clear();
    // Keys 1,a,0,comma,5,7 give the digits 1,0,5,7, and the fourth is refused, giving "105".
    QTest::keyClicks(ratio, "1a0,57");
    EXPECT_EQ(w.sexRatioText(), "105");
    // Leaving the box with a ratio outside 90..120 puts the former one back.
    for (const char* typed : {"999", "0", "89"}) {
        // Each round enters the box, replaces its text and leaves, the order of a person's edit;
        // the ratio accepted before the round must come back each time.
        QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
        QApplication::sendEvent(ratio, &in);
        ratio->setText(typed);
        dialogs.log.clear();
        QApplication::sendEvent(ratio, &out);
        EXPECT_EQ(w.sexRatioText(), "105") << typed;
        ASSERT_EQ(dialogs.log.size(), 1u) << typed;
        // rfind with position 0 returns 0 only when the text starts with the prefix.
        EXPECT_EQ(dialogs.lastText().rfind("A razão de sexo ao nascimento não foi aceita: ", 0), 0u)
            << dialogs.lastText();
    }

    // Reset empties the grids and takes the configured default; restore shows
    // the tables on disk again and the saved ratio.
    w.resetaForm();
    EXPECT_EQ(w.sexRatioText(), "105");
    EXPECT_EQ(relnas->rowCount(), 0);
    // A reset also brings back the projection page.
    EXPECT_EQ(pages->currentWidget()->objectName(), "ts_projecao");
    // Replacing the defaultSexRatio hook shows that a reset takes its ratio from that hook.
    w.defaultSexRatio = [] { return std::string("103"); };
    w.resetaForm();
    EXPECT_EQ(w.sexRatioText(), "103");

    ProjectDetails d;
    d.rsnHom = "98";
    // A restore takes the saved ratio (98, inside 90..120) and reloads the tables written earlier.
    w.projectOpened(d);
    EXPECT_EQ(w.sexRatioText(), "98");
    EXPECT_EQ(relnas->rowCount(), means->rowCount() + 1);
    EXPECT_GT(modelOf(&w, "Tx_Fecundidade")->rowCount(), 0);
    EXPECT_FALSE(modelOf(&w, "Grade_Buscar")->isOpen());
    ProjectDetails back;
    w.storeDetails(back);
    EXPECT_EQ(back.rsnHom, "98");
}

// The indicators workbook on the survival page: the survival is derived from
// the infant mortality only when the person says so.
TEST_F(InputsTest, SurvivalFromTheIndicatorsWorkbookAsksFirst)
{
    TfrmProjCenso w(ctx);
    child<QTabWidget>(&w, "pc_proj_censo")->setCurrentWidget(child<QWidget>(&w, "ts_relnas"));
    const std::string workbook = (test::sourceDir() / "tests/data/published/indicadores_ac.xls").string();

    // When the question is declined, the only log entry is the question itself and nothing is
    // written.
    dialogs.confirmAnswers = {false};
    import(&w, workbook);
    ASSERT_EQ(dialogs.log.size(), 1u);
    EXPECT_EQ(dialogs.log[0].kind, "confirm");
    EXPECT_NE(dialogs.log[0].text.find("mortalidade infantil"), std::string::npos) << dialogs.log[0].text;
    EXPECT_FALSE(fileExists(state.projectDir / "rel_nas.dbf"));

    dialogs.log.clear();
    // Once accepted, the question is followed by an information message.
    dialogs.confirmAnswers = {true};
    import(&w, workbook);
    ASSERT_EQ(dialogs.log.size(), 2u) << dialogs.lastText();
    EXPECT_EQ(dialogs.log[1].kind, "information");
    EXPECT_NE(dialogs.lastText().find("Anos: 2010–2012"), std::string::npos) << dialogs.lastText();
    // The years 2010–2012 give three survival rows, and the means keep one fewer.
    EXPECT_EQ(modelOf(&w, "Rel_SobNasc")->rowCount(), 3);
    EXPECT_EQ(modelOf(&w, "Rel_SobNasc_Med")->rowCount(), 2);
}
