// Benchmark of the maps:
//   - loading the whole set of shipped boundaries (every state's shapefile);
//   - one state's map laid out (join, classes, projection) and drawn into a
//     1280 x 900 image, the size the window and the PNG files use.
// The values are the municipalities' order in the file (the drawing does not
// depend on them); five quantile classes.
// usage: demovia_maps_bench MALHAS_FOLDER [UF] [REPEATS]
#include "data/boundaries.h"
#include "results/maps.h"
#include "results/ui/map_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

using namespace demovia;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MALHAS_FOLDER [UF] [REPEATS]\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const fs::path folder = argv[1];
    const std::string uf = argc > 2 ? argv[2] : "31";
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 11;

    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".shp")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());

    std::vector<double> loads;
    std::size_t shapes = 0, points = 0;
    for (int r = 0; r < repeats; ++r) {
        shapes = points = 0;
        const auto t0 = Clock::now();
        for (const fs::path& f : files) {
            const Boundaries b = readBoundaries(f);
            shapes += b.shapes.size();
            for (const auto& s : b.shapes)
                for (const auto& ring : s.rings)
                    points += ring.size();
        }
        loads.push_back(ms(t0, Clock::now()));
    }
    std::printf("boundary set: %zu files, %zu shapes, %zu points; load median %.1f ms (min %.1f) over %d\n",
                files.size(), shapes, points, median(loads), *std::min_element(loads.begin(), loads.end()), repeats);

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
    std::vector<double> builds, draws;
    ChoroplethMap map;
    for (int r = 0; r < repeats; ++r) {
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
    }
    std::printf("map of UF %s: %zu municipalities; laid out median %.1f ms, painted median %.1f ms, "
                "together %.1f ms over %d\n",
                uf.c_str(), map.areas.size(), median(builds), median(draws), median(builds) + median(draws), repeats);
    return 0;
}
