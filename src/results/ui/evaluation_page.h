#pragma once
#include "results/evaluation.h"
#include "results/ui/analysis_pages.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTabWidget;
class QTableView;
class QToolButton;

namespace demovia::ui {

class ChartView;
class TableModel;

// The page "Avaliação": the projection compared with a population observed
// in a later year, every method at once; the detail grids and the chart show
// the method chosen in the list.
class EvaluationPage : public QWidget {
    Q_OBJECT
public:
    EvaluationPage(UiContext& ctx, QWidget* parent);

    // The projected years offered; what was evaluated is forgotten.
    void setSource(AnalysisSource source);
    const std::optional<Evaluation>& evaluation() const { return m_evaluation; }
    // Forgets the file and year typed (another project).
    void reset();

    // Shows the printed evaluation; the print preview unless replaced (tests).
    std::function<void(const std::vector<ReportDocument>&)> showReports;
    // The file the chart is saved to; a file dialog unless replaced (tests).
    std::function<std::optional<std::string>()> chooseChartFile;

public slots:
    void sb_arquivo_avaliacaoClick(); // chooses the later population's file
    void sb_avaliarClick();
    void sb_cancelar_avaliacaoClick();
    void cb_metodo_avaliacaoChange();
    void sb_exportar_avaliacaoClick();
    void sb_imprimir_avaliacaoClick();
    void sb_salvar_grafico_erroClick();

private:
    void showMethod();
    std::string chosenMethod() const;

    UiContext& m_ctx;
    AnalysisSource m_source;
    std::optional<Evaluation> m_evaluation;
    std::map<std::string, std::string> m_names;
    QLineEdit* m_file;
    QComboBox* m_year;
    QComboBox* m_method;
    QProgressBar* m_progress;
    QToolButton* m_evaluate;
    QToolButton* m_cancel;
    QLabel* m_note;
    QTabWidget* m_grids;
    TableModel* m_summary;
    TableModel* m_municipalities;
    TableModel* m_classes;
    TableModel* m_ages;
    TableModel* m_largest;
    ChartView* m_chart;
    Feedback* m_running = nullptr; // while an evaluation runs
};

} // namespace demovia::ui
