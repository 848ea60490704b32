// Maps: the boundaries read from a shapefile and from GeoJSON, the join by
// 4-, 6- and 7-digit codes, the class limits of each method, the legend
// counts, the colours, the projection at the state's latitude, the pointer's
// area and the GeoJSON layer for GIS.
#include "results/maps.h"

#include "data/error.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <shapefil.h>

#include <cmath>
#include <fstream>

using namespace demovia;

namespace {

// kComma formats decimals with a comma, as the legend label "10,00 a 20,00" shows. kDot formats
// them with a dot.
const NumberFormat kComma{',', '.'};
const NumberFormat kDot{'.', ','};

// Returns a closed ring of five points, the first repeated as the last, running up and then right
// from the lower-left corner.
GeoRing square(double lon, double lat, double side)
{
    return {{lon, lat}, {lon, lat + side}, {lon + side, lat + side}, {lon + side, lat}, {lon, lat}};
}

MunicipalShape shape(std::string code, std::string name, std::vector<GeoRing> rings)
{
    return {std::move(code), std::move(name), std::move(rings)};
}

// Acre's codes in the three forms, a shape of another state, and a shape of
// the state that no municipality of the projection takes.
Boundaries mixedCodes()
{
    Boundaries b;
    b.shapes.push_back(shape("1200013", "Acrelândia", {square(-67, -10, 1)}));
    b.shapes.push_back(shape("120005", "Assis Brasil", {square(-66, -10, 1)}));
    b.shapes.push_back(shape("0013", "Brasiléia", {square(-65, -10, 1)}));
    b.shapes.push_back(shape("1300029", "Alvarães", {square(-64, -10, 1)}));
    b.shapes.push_back(shape("1209998", "Sobra", {square(-63, -10, 1)}));
    return b;
}

// Counts how many values classOf puts in class cls.
int countOf(const std::vector<double>& limits, const std::vector<double>& values, int cls)
{
    int n = 0;
    for (double v : values)
        n += classOf(limits, v) == cls;
    return n;
}

// Weighs the red, green and blue bytes of a 0xRRGGBB colour, so a smaller result means a darker
// colour.
double luminance(std::uint32_t c)
{
    return 0.299 * ((c >> 16) & 0xff) + 0.587 * ((c >> 8) & 0xff) + 0.114 * (c & 0xff);
}

} // namespace

TEST(BoundaryJoin, CodesOfSevenSixAndFourDigits)
{
    struct Case {
        const char* code;
        std::optional<std::string> mun;
    };
    // In state 12, the 7-digit form drops the state prefix and the final digit, and the 6-digit
    // form drops only the prefix. Codes from another state, codes containing a letter, and 5-digit
    // codes give no municipality.
    for (const Case& c : std::vector<Case>{{"1200013", "0001"},
                                           {"120005", "0005"},
                                           {"0013", "0013"},
                                           {"1300029", std::nullopt}, // another state
                                           {"130002", std::nullopt},
                                           {"12A001", std::nullopt},
                                           {"12345", std::nullopt}})
        EXPECT_EQ(shapeMunicipality(c.code, "12"), c.mun) << c.code;
}

TEST(BoundaryJoin, MissingShapeAndShapeWithoutData)
{
    const Boundaries b = mixedCodes();
    // 0020 has no shape, so it is reported in withoutShape. Shape 4 is in state 12 but unused, so
    // it goes into withoutData. Shape 3 is from state 13 and is dropped silently.
    const BoundaryJoin j = joinBoundaries(b, "12", {"0001", "0005", "0013", "0020"});
    ASSERT_EQ(j.shapesOf.size(), 3u);
    EXPECT_EQ(j.shapesOf.at("0001"), std::vector<std::size_t>{0});
    EXPECT_EQ(j.shapesOf.at("0005"), std::vector<std::size_t>{1});
    EXPECT_EQ(j.shapesOf.at("0013"), std::vector<std::size_t>{2});
    EXPECT_EQ(j.withoutShape, std::vector<std::string>{"0020"});
    // The other state's shape is passed over, not reported.
    EXPECT_EQ(j.withoutData, std::vector<std::size_t>{4});
}

TEST(BoundaryJoin, MunicipalityInSeveralShapesTakesThemAll)
{
    Boundaries b;
    b.shapes.push_back(shape("1200013", "Acrelândia", {square(-67, -10, 1)}));
    b.shapes.push_back(shape("1200013", "Acrelândia", {square(-60, -10, 1)}));
    // Both shapes share one code, so the municipality maps to both indices and neither counts as a
    // shape without data.
    const BoundaryJoin j = joinBoundaries(b, "12", {"0001"});
    EXPECT_EQ(j.shapesOf.at("0001"), (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(j.withoutData.empty());
}

TEST(BoundaryFiles, ShapefileAndGeoJsonReadAlike)
{
    test::TempDir dir;
    const fs::path shp = dir / "malha.shp";
    {
        SHPHandle h = SHPCreate(shp.string().c_str(), SHPT_POLYGON);
        DBFHandle d = DBFCreateEx((dir / "malha.dbf").string().c_str(), "UTF-8");
        DBFAddField(d, "CD_GEOCMU", FTString, 7, 0);
        DBFAddField(d, "NM_MUNICIP", FTString, 40, 0);
        // A square with a square hole: two parts.
        const double x[] = {0, 0, 4, 4, 0, 1, 2, 2, 1, 1};
        const double y[] = {0, 4, 4, 0, 0, 1, 1, 2, 2, 1};
        const int starts[] = {0, 5};
        // The two parts start at vertices 0 and 5 of the ten given, making an outer square and its
        // hole. The shape index -1 asks for a new record.
        SHPObject* o = SHPCreateObject(SHPT_POLYGON, -1, 2, starts, nullptr, 10, x, y, nullptr, nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        DBFWriteStringAttribute(d, 0, 0, "1200013");
        DBFWriteStringAttribute(d, 0, 1, "Acrelândia");
        SHPClose(h);
        DBFClose(d);
    }
    const fs::path json = dir / "malha.geojson";
    std::ofstream(json) << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":
        {"id":"1200013","name":"Acrelândia"},"geometry":{"type":"MultiPolygon","coordinates":
        [[[[0,0],[0,4],[4,4],[4,0],[0,0]],[[1,1],[2,1],[2,2],[1,2],[1,1]]]]}}]})";

    // The same boundary written in both formats must give the same code, name, two rings and hole
    // corner (2, 2).
    for (const fs::path& file : {shp, json}) {
        const Boundaries b = readBoundaries(file);
        ASSERT_EQ(b.shapes.size(), 1u) << file;
        EXPECT_EQ(b.shapes[0].code, "1200013");
        EXPECT_EQ(b.shapes[0].name, "Acrelândia");
        ASSERT_EQ(b.shapes[0].rings.size(), 2u);
        EXPECT_EQ(b.shapes[0].rings[0].size(), 5u);
        EXPECT_DOUBLE_EQ(b.shapes[0].rings[1][2].lon, 2);
        EXPECT_DOUBLE_EQ(b.shapes[0].rings[1][2].lat, 2);
    }
}

TEST(BoundaryFiles, RefusedWithWhatIsWrong)
{
    test::TempDir dir;
    struct Case {
        const char* name;
        const char* text;
        const char* says;
    };
    // The cases are a feature with no code, truncated JSON, a Point geometry, and a .kml file.
    // Each error must name what is wrong.
    for (const Case& c : std::vector<Case>{
             {"semcodigo.json", R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"X"},
               "geometry":{"type":"Polygon","coordinates":[[[0,0],[0,1],[1,1],[0,0]]]}}]})",
              "código IBGE"},
             {"quebrado.json", R"({"type":"FeatureCollection","features":[)", "GeoJSON válido"},
             {"ponto.json", R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"id":"1200013"},
               "geometry":{"type":"Point","coordinates":[0,0]}}]})",
              "não é um polígono"},
             {"malha.kml", "<kml/>", "shapefile (.shp) ou um GeoJSON"}}) {
        std::ofstream(dir / c.name) << c.text;
        try {
            // Reaching the next line means the bad file was accepted, which counts as a failure.
            readBoundaries(dir / c.name);
            ADD_FAILURE() << c.name << " was read";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(ClassLimits, EachMethod)
{
    const std::vector<double> oneToTen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        const char* what;
        std::vector<double> values;
        ClassRequest request;
        bool splitAtZero;
        std::vector<double> limits;
    };
    // Quantiles of 1..10 in five classes put limits every two values. Equal ties collapse, so
    // {1,1,1,1,2} gives only 1 and 2. Equal intervals over 0..9 in three classes step by 3. Typed
    // breaks inside the range get the minimum and maximum added, but breaks beyond it are kept as
    // typed. With splitting at zero, -4..6 in two classes gives 1 as the middle limit, and 0 is
    // inserted. For -10..10.1 the middle limit 0.05 moves onto 0.
    const std::vector<Case> cases = {
        {"quantiles", oneToTen, {ClassMethod::Quantiles, 5, {}}, false, {1, 3, 5, 7, 9, 10}},
        {"quantiles, ties kept together", {1, 1, 1, 1, 2}, {ClassMethod::Quantiles, 5, {}}, false, {1, 2}},
        {"equal intervals", {0, 9, 4}, {ClassMethod::EqualIntervals, 3, {}}, false, {0, 3, 6, 9}},
        {"typed", oneToTen, {ClassMethod::Typed, 0, {2.5, 5}}, false, {1, 2.5, 5, 10}},
        {"typed, beyond the values", oneToTen, {ClassMethod::Typed, 0, {0, 5, 12}}, false, {0, 5, 12}},
        {"every value alike", {7, 7, 7}, {ClassMethod::Quantiles, 5, {}}, false, {7, 7}},
        {"zero added between losses and gains", {-4, 6}, {ClassMethod::EqualIntervals, 2, {}}, true, {-4, 0, 1, 6}},
        {"a limit near zero moves onto it", {-10, 10.1}, {ClassMethod::EqualIntervals, 2, {}}, true, {-10, 0, 10.1}},
        {"no zero without losses", oneToTen, {ClassMethod::EqualIntervals, 1, {}}, true, {1, 10}},
    };
    for (const Case& c : cases) {
        const std::vector<double> limits = classLimits(c.values, c.request, c.splitAtZero);
        ASSERT_EQ(limits.size(), c.limits.size()) << c.what;
        for (std::size_t i = 0; i < limits.size(); ++i)
            EXPECT_NEAR(limits[i], c.limits[i], 1e-12) << c.what << " limit " << i;
    }
    // Quantiles of ten values in five classes: two in each, the maximum in the last.
    const auto q = classLimits(oneToTen, {ClassMethod::Quantiles, 5, {}}, false);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(countOf(q, oneToTen, k), 2) << k;
    // The maximum belongs to the last class even though it equals the top limit.
    EXPECT_EQ(classOf(q, 10), 4);
    // The value 3 equals limit 1, so it falls in class 1.
    EXPECT_EQ(classOf(q, 3), 1); // a limit belongs to the class above
}

TEST(ClassLimits, TypedFromTheCommandLine)
{
    struct Case {
        const char* typed;
        NumberFormat fmt;
        ClassMethod method;
        std::vector<double> breaks;
    };
    // Without a semicolon, the commas separate the breaks. With semicolons, as in "-0,5; 0; 1,5",
    // the semicolons separate and the commas are decimal marks. The method names are matched
    // regardless of case.
    for (const Case& c : std::vector<Case>{{"quantis", kComma, ClassMethod::Quantiles, {}},
                                           {"", kComma, ClassMethod::Quantiles, {}},
                                           {"IGUAIS", kComma, ClassMethod::EqualIntervals, {}},
                                           {"10,20,30", kComma, ClassMethod::Typed, {10, 20, 30}},
                                           {"-0,5; 0; 1,5", kComma, ClassMethod::Typed, {-0.5, 0, 1.5}},
                                           {"0.5,1.5", kDot, ClassMethod::Typed, {0.5, 1.5}}}) {
        const ClassRequest r = parseClassRequest(c.typed, c.fmt);
        EXPECT_EQ(r.method, c.method) << c.typed;
        EXPECT_EQ(r.breaks, c.breaks) << c.typed;
    }
    // Breaks out of order, repeated, not a number, or with an empty item between separators are
    // refused.
    for (const char* bad : {"30,20", "10,10", "dez", "1,,2"})
        EXPECT_THROW(parseClassRequest(bad, kComma), Error) << bad;
}

TEST(ClassColours, SequentialDarkensAndDivergingSplitsAtZero)
{
    // Five limits make four classes, so there are four colours.
    const auto seq = classColours({0, 1, 2, 3, 4}, false);
    ASSERT_EQ(seq.size(), 4u);
    for (std::size_t i = 1; i < seq.size(); ++i)
        EXPECT_LT(luminance(seq[i]), luminance(seq[i - 1]));

    // Two classes of losses, three of gains: oranges (red over blue) below
    // zero, purples (blue over red) above, darker away from zero.
    const auto div = classColours({-4, -2, 0, 1, 2, 6}, true);
    ASSERT_EQ(div.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const int r = (div[static_cast<std::size_t>(i)] >> 16) & 0xff, b = div[static_cast<std::size_t>(i)] & 0xff;
        EXPECT_EQ(i < 2, r > b) << i;
    }
    // Below zero, class 0 lies farther from zero than class 1 and must be darker. Above zero, each
    // class must be darker than the one before.
    EXPECT_LT(luminance(div[0]), luminance(div[1]));
    EXPECT_GT(luminance(div[2]), luminance(div[3]));
    EXPECT_GT(luminance(div[3]), luminance(div[4]));
    // The same distance from zero, the same strength on both sides.
    EXPECT_NEAR(luminance(div[1]), luminance(div[2]), 40);
}

TEST(ChoroplethMap, LegendCountsAreTheMunicipalitiesOfEachClass)
{
    Boundaries b;
    const std::vector<std::string> muns = {"0001", "0002", "0003", "0004", "0005", "0006", "0007"};
    // Shape codes are 7 digits, "12" + municipality + a final digit, so every municipality except
    // 0040 joins.
    for (std::size_t i = 0; i < muns.size(); ++i)
        b.shapes.push_back(shape("12" + muns[i] + "0", "M" + muns[i], {square(-70 + i, -10, 1)}));
    b.shapes.push_back(shape("1209998", "Sobra", {square(-60, -10, 1)}));
    MapValues v;
    v.caption = "Índice de envelhecimento";
    v.period = "2024";
    v.municipalities = muns;
    v.municipalities.push_back("0040"); // no shape
    // 0007 gets no value, so only six municipalities are classed.
    const std::vector<double> values = {10, 20, 20, 35, 50, 80};
    for (std::size_t i = 0; i < values.size(); ++i)
        v.values[muns[i]] = values[i]; // 0007 has no value

    for (const ClassRequest& r : {ClassRequest{ClassMethod::Quantiles, 3, {}},
                                  ClassRequest{ClassMethod::EqualIntervals, 4, {}},
                                  ClassRequest{ClassMethod::Typed, 0, {20, 50}}}) {
        // The request holds the state code, the state's label, the source line, the class method
        // and the number format.
        const ChoroplethMap m = choroplethMap(b, v, {"12", "Acre (12)", "Fonte: teste", r, kComma});
        ASSERT_TRUE(m.message.empty());
        EXPECT_EQ(m.areas.size(), 7u);
        EXPECT_EQ(m.withoutShape, std::vector<std::string>{"0040"});
        // The unused shape is reported by name and code, not by its index.
        EXPECT_EQ(m.withoutData, std::vector<std::string>{"Sobra (1209998)"});
        EXPECT_EQ(m.noValueCount, 1);
        int total = 0;
        for (std::size_t k = 0; k < m.classes.size(); ++k) {
            int drawn = 0;
            for (const MapArea& a : m.areas)
                if (a.cls == static_cast<int>(k)) {
                    ++drawn;
                    EXPECT_GE(*a.value, m.classes[k].lower);
                    EXPECT_LE(*a.value, m.classes[k].upper);
                }
            // For each method, a class's legend count must equal the areas drawn in it, and every
            // area's value must lie within its class bounds.
            EXPECT_EQ(m.classes[k].count, drawn) << k;
            total += m.classes[k].count;
        }
        EXPECT_EQ(total, 6);
    }
    // Breaks 20 and 50 with the minimum 10 and maximum 80 give three classes. 10 falls in the
    // first, 20, 20 and 35 in the second, and 50 and 80 in the third, because a value equal to a
    // limit goes to the class above.
    const ChoroplethMap typed = choroplethMap(b, v, {"12", "Acre (12)", "", {ClassMethod::Typed, 0, {20, 50}}, kComma});
    ASSERT_EQ(typed.classes.size(), 3u);
    EXPECT_EQ(typed.classes[0].label, "10,00 a 20,00");
    EXPECT_EQ(typed.classes[0].count, 1);
    EXPECT_EQ(typed.classes[1].count, 3); // 20, 20, 35
    EXPECT_EQ(typed.classes[2].count, 2); // 50, 80
    EXPECT_EQ(typed.title, "Índice de envelhecimento, 2024");
}

TEST(ChoroplethMap, ShapesKeptTrueAtTheStatesLatitudeAndFoundUnderThePointer)
{
    // Two one-degree squares at 60 degrees south: a degree of longitude is
    // half a degree of latitude there. The second has a hole.
    Boundaries b;
    b.shapes.push_back(shape("1200013", "Quadrado", {square(-50, -60.5, 1)}));
    GeoRing hole = square(-48.75, -60.25, 0.5);
    b.shapes.push_back(shape("1200054", "Furado", {square(-49, -60.5, 1), hole}));
    MapValues v;
    v.caption = "X";
    v.municipalities = {"0001", "0005"};
    v.values = {{"0001", 1.0}, {"0005", 2.0}};
    const ChoroplethMap m = choroplethMap(b, v, {"12", "Acre (12)", "", {}, kComma});
    ASSERT_EQ(m.areas.size(), 2u);
    const MapArea& a = m.areas[0];
    // The x coordinate is the longitude times cos 60° = 0.5, so a one-degree square comes out half
    // as wide as it is tall.
    EXPECT_NEAR((a.maxX - a.minX) / (a.maxY - a.minY), std::cos(60.0 * M_PI / 180), 1e-3);

    // Page y grows downward, so minY maps to a larger page y than maxY. The width-to-height ratio
    // of 0.5 shows both axes use one scale.
    const MapFrame f = fitMap(m, 0, 0, 1000, 1000);
    EXPECT_NEAR((f.pageX(a.maxX) - f.pageX(a.minX)) / (f.pageY(a.minY) - f.pageY(a.maxY)), 0.5, 1e-3);
    // A point 3 page units inside the first square's left edge, at latitude -60, converts back to
    // map units and lands in area 0.
    EXPECT_EQ(mapAreaAt(m, f.mapX(f.pageX(a.minX) + 3), f.mapY(f.pageY(-60))), 0);
    // The hole covers longitudes -48.75 to -48.25 and latitudes -60.25 to -59.75, so -48.5 lies at
    // its centre. The latitude -60.4 is in the outer square but below the hole, and -59.0 is above
    // both squares.
    const double holeX = -48.5 * std::cos(60.0 * M_PI / 180);
    EXPECT_EQ(mapAreaAt(m, holeX, -60.0), -1);        // in the hole
    EXPECT_EQ(mapAreaAt(m, holeX, -60.4), 1);         // in the ring around it
    EXPECT_EQ(mapAreaAt(m, holeX, -59.0), -1);        // outside
    // The text gives the name, the code in parentheses and the value with two decimals.
    EXPECT_EQ(mapAreaText(m, 1, kComma), "Furado (0005): 2,00");
}

TEST(MapValues, GrowthIndicatorAndError)
{
    ProjectIndicators pi;
    pi.municipalities = {"0001", "0002"};
    auto row = [](int year, double total, std::optional<double> ageing) {
        Indicators r;
        r.year = year;
        r.total = total;
        r.ageingIndex = ageing;
        return r;
    };
    pi.byMunicipality["0001"] = {row(2010, 1000, 20.0), row(2011, 1100, 22.0), row(2012, 1210, 25.0)};
    pi.byMunicipality["0002"] = {row(2010, 1000, std::nullopt), row(2011, 900, 40.0), row(2012, 810, 41.0)};
    pi.state = {row(2010, 2000, 1.0), row(2011, 2000, 1.0), row(2012, 2020, 1.0)};

    // Growth is annual over the period. 1000 to 1210 in two years is √1.21 = 1.1, or +10% a year,
    // and 1000 to 810 gives -10%. Both signs appear, so the map diverges.
    const MapValues g = growthMapValues(pi, 2010, 2012);
    EXPECT_TRUE(g.diverging);
    EXPECT_EQ(g.period, "2010–2012");
    EXPECT_NEAR(g.values.at("0001"), 10.0, 1e-9);
    EXPECT_NEAR(g.values.at("0002"), -10.0, 1e-9);

    const MapValues a = indicatorMapValues(pi, "ind_envelhec", 2010);
    EXPECT_FALSE(a.diverging);
    // A municipality whose indicator is empty in that year gets no value.
    EXPECT_EQ(a.values.size(), 1u); // 0002 has no ageing index in 2010
    EXPECT_DOUBLE_EQ(a.values.at("0001"), 20.0);

    // These calls throw for an unknown indicator name, a year not in the series, a period that
    // ends before it starts, and both "crescimento" and "erro" when given no second year and no
    // evaluation.
    EXPECT_THROW(indicatorMapValues(pi, "nada", 2010), Error);
    EXPECT_THROW(indicatorMapValues(pi, "ind_envelhec", 2030), Error);
    EXPECT_THROW(growthMapValues(pi, 2012, 2010), Error);
    EXPECT_THROW(projectMapValues(pi, "crescimento", 2012, std::nullopt, nullptr, ""), Error);
    EXPECT_THROW(projectMapValues(pi, "erro", 2012, std::nullopt, nullptr, ""), Error);

    Evaluation e;
    e.year = 2022;
    MethodEvaluation me;
    me.method = "media";
    me.municipalities = {{"0001", 110, 100, 10, 10.0, 0}};
    me.leftOut = {"0002"};
    e.methods.push_back(me);
    const MapValues err = errorMapValues(e, "media");
    // Municipalities left out of the evaluation are still listed, but only the scored one gets a
    // value, taken from its fifth field.
    EXPECT_EQ(err.municipalities, (std::vector<std::string>{"0001", "0002"}));
    EXPECT_EQ(err.values.size(), 1u);
    EXPECT_DOUBLE_EQ(err.values.at("0001"), 10.0);
    EXPECT_THROW(errorMapValues(e, "sistema"), Error);
}

TEST(GeoJsonLayer, ReadsBackWithCodesAndIndicators)
{
    Boundaries b;
    GeoRing outer = square(0, 0, 4), hole = square(1, 1, 1);
    // The 4-digit code gets a 7-digit code when written out. The shape has no name, so the name
    // comes from the map passed in. The third ring is a separate square away from the first two.
    b.shapes.push_back(shape("0001", "", {outer, hole, square(10, 0, 1)}));
    b.shapes.push_back(shape("1200054", "Assis Brasil", {square(5, 0, 1)}));
    ProjectIndicators pi;
    pi.municipalities = {"0001", "0005"};
    Indicators r;
    r.year = 2024;
    r.total = 100;
    r.ageingIndex = 30.5;
    pi.byMunicipality["0001"] = {r};
    pi.byMunicipality["0005"] = {r};
    const BoundaryJoin j = joinBoundaries(b, "12", pi.municipalities);
    // The layer is read back as a boundary file, so what GIS software would open must pass the
    // same reader.
    const std::string text = geoJsonLayer(b, j, "12", pi, 2024, {{"0001", "Acrelândia"}});

    test::TempDir dir;
    std::ofstream(dir / "camada.geojson") << text;
    const Boundaries back = readBoundaries(dir / "camada.geojson");
    ASSERT_EQ(back.shapes.size(), 2u);
    // 0001 becomes 1200013, the same 7-digit form shape 0 of mixedCodes joins through.
    EXPECT_EQ(back.shapes[0].code, "1200013"); // the check digit added
    EXPECT_EQ(back.shapes[0].name, "Acrelândia");
    EXPECT_EQ(back.shapes[0].rings.size(), 3u);
    EXPECT_EQ(back.shapes[1].name, "Assis Brasil");
    // The hole stays with its outer ring: two polygons, the first with two rings.
    EXPECT_NE(text.find(R"("coordinates":[[[[0.0,0.0],[0.0,4.0],[4.0,4.0],[4.0,0.0],[0.0,0.0]],[[1.0,1.0])"),
              std::string::npos);
    EXPECT_NE(text.find(R"("ind_envelhec":30.5)"), std::string::npos);
    // An indicator left empty, such as the sex ratio here, is written as null rather than as a
    // number.
    EXPECT_NE(text.find(R"("razao_sexo":null)"), std::string::npos);
}
