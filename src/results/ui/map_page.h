#pragma once
#include "results/evaluation.h"
#include "results/indicators.h"
#include "results/maps.h"
#include "results/ui/analysis_pages.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace demovia::ui {

class MapView;

// The page "Mapa": an indicator of a year, the annual growth between two
// years or the error of the last evaluation, by municipality, on the shipped
// boundaries or on a mesh the person chooses; saved as PNG, SVG or PDF and
// printed through the reports' preview.
class MapPage : public QWidget {
    Q_OBJECT
public:
    // indicators: the project's indicators (computed on first use, nullptr
    // when they cannot be); evaluation: the last evaluation of the page
    // "Avaliação", if any.
    MapPage(UiContext& ctx, std::function<const ProjectIndicators*()> indicators,
            std::function<const Evaluation*()> evaluation, QWidget* parent);

    void setSource(AnalysisSource source);
    MapView* view() const { return m_view; }

    // A click on a municipality hands its 4-digit code here.
    std::function<void(const std::string&)> selected;
    // The file the map is saved to; a file dialog unless replaced (tests).
    std::function<std::optional<std::string>()> chooseMapFile;
    // The print preview unless replaced (tests).
    std::function<void(const ChoroplethMap&)> showPreview;

public slots:
    void sb_desenhar_mapaClick();
    void sb_salvar_mapaClick();
    void sb_imprimir_mapaClick();
    void sb_malha_mapaClick(); // chooses a mesh of the person's own
    void cb_variavel_mapaChange();

private:
    UiContext& m_ctx;
    std::function<const ProjectIndicators*()> m_indicators;
    std::function<const Evaluation*()> m_evaluation;
    AnalysisSource m_source;
    QComboBox* m_variable;
    QComboBox* m_year;
    QComboBox* m_from;
    QComboBox* m_method;
    QSpinBox* m_classes;
    QLineEdit* m_breaks;
    QLineEdit* m_boundaries;
    QLabel* m_info;
    MapView* m_view;
};

} // namespace demovia::ui
