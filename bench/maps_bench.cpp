// Benchmark of the maps:
//   - loading the whole set of shipped boundaries (every state's shapefile);
//   - one state's map laid out (join, classes, projection) and drawn into a
//     1280 x 900 image, the size the window and the PNG files use.
// The values are the municipalities' order in the file (the drawing does not
// depend on them); five quantile classes.
// usage: demovia_maps_bench MALHAS_FOLDER [UF] [REPEATS]
//        demovia_maps_bench --window APP_DIR PROJECT OUT.png
//   --window: the results window on the page "Mapa" with the project's
//   ageing index of its last year drawn, the pointer over a municipality
//   and that one clicked; a screenshot for looking at under xvfb.
#include "data/boundaries.h"
#include "data/project.h"
#include "data/scripted_dialogs.h"
#include "engine/run.h"
#include "results/maps.h"
#include "results/ui/map_page.h"
#include "results/ui/map_painter.h"
#include "results/ui/uResultados.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QToolTip>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

using namespace demovia;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The process's own CPU time: on a shared machine the wall time also counts
// the waits for a core.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int windowShot(const char* appDir, const char* project, const QString& out)
{
    AppState state;
    state.appDir = fs::path(appDir) / "";
    ScriptedDialogs dialogs;
    const ProjectDetails details = openProject(state, project, dialogs);
    RunOutcome outcome;
    outcome.projectedYears = projectedYears(state.projectDir, details.ano1Proj);
    if (outcome.projectedYears.empty())
        return 1;
    outcome.firstProjectedYear = outcome.projectedYears.front();
    state.firstProjectedYear = details.ano1Proj;
    ui::UiContext ctx{state, dialogs, NumberFormat{',', '.'}};
    ui::TfrmResultados window(ctx);
    window.resize(1280, 900);
    window.move(0, 0);
    window.show();
    window.runFinished(outcome);
    auto* page = window.findChild<ui::MapPage*>("ts_mapa");
    window.findChild<QTabWidget*>("pc_resultados")->setCurrentWidget(page);
    QApplication::processEvents();
    page->sb_desenhar_mapaClick();
    QApplication::processEvents();
    ui::MapView* view = page->view();
    // The pointer over the middle of the view's map, or the nearest area to it.
    QPoint at;
    for (int r = 0; r < 400 && at.isNull(); r += 6)
        for (int dx = -r; dx <= r && at.isNull(); dx += 6) {
            const QPoint p(view->width() * 35 / 100 + dx, view->height() / 2 + r / 2);
            if (view->areaAt(p) >= 0)
                at = p;
        }
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(view, &press);
    QCursor::setPos(view->mapToGlobal(at));
    QMouseEvent move(QEvent::MouseMove, at + QPoint(1, 0), view->mapToGlobal(at + QPoint(1, 0)), Qt::NoButton,
                     Qt::NoButton, {});
    QApplication::sendEvent(view, &move);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
    if (shot.isNull() || shot.toImage().allGray())
        shot = window.grab();
    std::printf("%s\n", dialogs.lastText().c_str());
    return shot.save(out) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MALHAS_FOLDER [UF] [REPEATS]\n       %s --window APP_DIR PROJECT OUT.png\n",
                     argv[0], argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (std::string(argv[1]) == "--window")
        return argc > 4 ? windowShot(argv[2], argv[3], argv[4]) : 2;
    const fs::path folder = argv[1];
    const std::string uf = argc > 2 ? argv[2] : "31";
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 11;

    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".shp")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());

    std::vector<double> loads, loadsCpu;
    std::size_t shapes = 0, points = 0;
    for (int r = 0; r < repeats; ++r) {
        shapes = points = 0;
        const auto t0 = Clock::now();
        const double c0 = cpuMs();
        for (const fs::path& f : files) {
            const Boundaries b = readBoundaries(f);
            shapes += b.shapes.size();
            for (const auto& s : b.shapes)
                for (const auto& ring : s.rings)
                    points += ring.size();
        }
        loads.push_back(ms(t0, Clock::now()));
        loadsCpu.push_back(cpuMs() - c0);
    }
    std::printf("boundary set: %zu files, %zu shapes, %zu points; load median %.1f ms (min %.1f), CPU median %.1f ms, "
                "over %d\n",
                files.size(), shapes, points, median(loads), *std::min_element(loads.begin(), loads.end()),
                median(loadsCpu), repeats);

    const Boundaries state = readBoundaries(shippedBoundariesFile(folder.parent_path(), uf));
    MapValues v;
    v.caption = "Ordem na malha";
    v.period = "-";
    for (std::size_t i = 0; i < state.shapes.size(); ++i) {
        const auto mun = shapeMunicipality(state.shapes[i].code, uf);
        if (!mun)
            continue;
        v.municipalities.push_back(*mun);
        v.values[*mun] = static_cast<double>(i);
    }
    MapRequest req;
    req.uf = uf;
    req.stateArea = "UF " + uf;
    req.source = "Fonte: teste de desempenho";
    std::vector<double> builds, draws, cpus;
    ChoroplethMap map;
    for (int r = 0; r < repeats; ++r) {
        const double c0 = cpuMs();
        const auto t0 = Clock::now();
        map = choroplethMap(state, v, req);
        const auto t1 = Clock::now();
        QImage image(ui::kMapSize, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        ui::paintMap(p, QRectF(QPointF(0, 0), QSizeF(ui::kMapSize)), map);
        p.end();
        const auto t2 = Clock::now();
        builds.push_back(ms(t0, t1));
        draws.push_back(ms(t1, t2));
        cpus.push_back(cpuMs() - c0);
    }
    std::printf("map of UF %s: %zu municipalities; laid out median %.1f ms, painted median %.1f ms, "
                "together %.1f ms, CPU median %.1f ms, over %d\n",
                uf.c_str(), map.areas.size(), median(builds), median(draws), median(builds) + median(draws),
                median(cpus), repeats);
    return 0;
}
