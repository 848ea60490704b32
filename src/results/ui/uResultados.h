#pragma once
#include "engine/run.h"
#include "results/charts.h"
#include "results/report_layouts.h"
#include "ui/table_model.h"
#include "ui/work_window.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QTabWidget;
class QTableView;
class QToolButton;

namespace demovia::ui {

class ChartView;
class MunicipalityPicker;
class ChecksPage;
class EvaluationPage;
class IndicatorsPage;
class MapPage;

// The results browser: every table a run writes, the projected population of
// one chosen year by single age, by age group and per municipality, and the
// export and print of the focused grid.
class TfrmResultados : public WorkWindow {
    Q_OBJECT
public:
    TfrmResultados(UiContext& ctx, QWidget* parent = nullptr);
    ~TfrmResultados() override;

    // Every grid empty, the first projected year 0, the first page and tab,
    // an empty year list. Also called at the start of every run.
    void resetaForm() override;
    // Shows the project's tables that exist and, when the project has
    // projected years, lists them and shows the first.
    void projectOpened(const ProjectDetails& details) override;
    // A run ended: its tables are shown again, its years listed and the
    // first of them shown.
    void runFinished(const RunOutcome& outcome);

    // Shows a laid-out report; the print preview unless replaced (tests).
    std::function<void(const ReportDocument&)> showReport;
    // The file a chart is saved to (.png or .svg); a file dialog unless
    // replaced (tests). nullopt: cancelled.
    std::function<std::optional<std::string>()> chooseChartFile;

public slots:
    void sb_pesq_anoClick();   // Show year
    void sb_localizarClick();  // Locate municipality
    void tb_exportaClick();
    void tb_imprimeClick();
    void sb_desenharClick();          // draws the chart chosen on the page "Gráficos"
    void sb_salvar_graficoClick();    // saves it as PNG or SVG
    void sb_imprimir_graficoClick();  // prints it through the reports' preview

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The grids in the order the commands test them.
    enum Grid {
        CrUfp, CrUf, CrUfMun, FatorK, Interpolacao, TefProj, Tefm, TefAmen, Rcm, NascSexo,
        PsFinais, PsFinFx, PsFinTot, GridCount
    };

    QTableView* makeGrid(Grid g, QWidget* parent);
    QWidget* titled(const char* title, QTableView* grid, QWidget* parent);
    // Re-reads the intermediate tables from the project folder; false, with
    // the text of the failure, when one could not be read.
    bool loadIntermediate(std::string& failure);
    void fillYears(const std::vector<int>& years);
    // The grid Exporta and Imprime act on: in the page shown, the one last
    // clicked or focused, else its first; -1 when the page has no result grid.
    int visibleGrid() const;
    // Exporta and Imprime enabled only over a table, the tooltip saying why not.
    void updateCommands();
    // Draws the chart chosen when its page is shown; later when it is not.
    void chartChoiceChanged();
    void drawChart(bool asked);
    // What was typed, found, chosen and sorted, forgotten when the project
    // is not the one it was chosen in.
    void forgetChoicesOfAnotherProject();
    fs::path m_choicesProject;
    std::string statementOf(int grid) const;
    QWidget* makeIntermediatePage(QWidget* parent);
    QWidget* makeProjectionsPage(QWidget* parent);
    QWidget* makeChartPage(QWidget* parent);
    void addChartChoices(QWidget* page, QHBoxLayout* strip);

    std::array<TableModel*, GridCount> m_models{};
    // Names and the state for the grids, the reports and the publication
    // export, read when a project is opened or a run ends.
    std::shared_ptr<const PresentationContext> m_people;
    void readPeople();
    std::array<QTableView*, GridCount> m_grids{};
    std::string m_yearFile;  // the file the year grid shows ("" while none)
    std::string m_fxQuery;   // the age-group query's text
    std::string m_totQuery;  // the totals query's text
    std::string m_located;   // the municipality "Localizar" found, kept across years
    QTableView* m_lastGrid = nullptr;
    bool m_chartStale = true; // the chart shown is not the one chosen
    QToolButton* m_export;
    QToolButton* m_print;
    QWidget* m_chartPage;
    QComboBox* m_years;
    MunicipalityPicker* m_munCode;
    QTabWidget* m_pages;
    QTabWidget* m_intermediate;
    // The page "Gráficos".
    QComboBox* m_chartKind;
    QComboBox* m_chartYear;
    QComboBox* m_chartCompare;
    MunicipalityPicker* m_chartMun;
    QCheckBox* m_chartGroups;
    QCheckBox* m_chartPercent;
    QComboBox* m_chartIndicator;
    ChartView* m_chart;
    IndicatorsPage* m_indicatorsPage;
    ChecksPage* m_checksPage;
    EvaluationPage* m_evaluationPage;
    MapPage* m_mapPage;
    int m_census1Year = 0;
    int m_census2Year = 0;

    // The year list and census 2 of the analysis pages.
    void setAnalysisSource(const std::vector<int>& years);
};

} // namespace demovia::ui
