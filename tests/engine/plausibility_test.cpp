#include "data/schema.h"
#include "data/scripted_dialogs.h"
#include "data/table.h"
#include "data/text_util.h"
#include "engine/plausibility.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <functional>

using namespace demovia;

namespace {

// Four municipalities over 2011 and 2012, 60 men and 60 women of every age
// but: 0010 with 60 men to 240 women at age 5 in 2012 (far below 0 to 14's
// range) and a negative census-2 interpolated cell; 0020 with -17 men of 78 in
// 2012 and a K factor of 2.5; 0030 with 500 men to 400 women at 80 and over
// (a little above 80+'s range, beyond chance) and a negative census-1 cell,
// which no projected year reads; 0040 with 800 men per 100 women at 40, but
// only 90 persons there: not judged.
class PlausibilityTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path p;

    void SetUp() override
    {
        p = dir.path();
        for (int year : {2011, 2012}) {
            Table t(templateDef("PsFinais.dbf").fields);
            for (const std::string mun : {"0010", "0020", "0030", "0040"})
                for (int a = 0; a <= 80; ++a) {
                    double men = 60, women = 60;
                    if (mun == "0010" && year == 2012 && a == 5)
                        women = 240;
                    if (mun == "0020" && year == 2012 && a == 78)
                        men = -17;
                    if (mun == "0030" && a == 80)
                        men = 500, women = 400;
                    if (mun == "0040" && a == 40)
                        men = 80, women = 10;
                    t.append({year4(year), mun, age3(std::min(a / 5 + 1, 17)), a, men, women, men, women});
                }
            writeTable(p / (year4(year) + ".dbf"), t);
        }
        Table interp(templateDef("interp.dbf").fields);
        Table k(templateDef("fator_k.dbf").fields);
        for (const std::string mun : {"0010", "0020", "0030", "0040"})
            for (int a = 0; a <= 80; ++a) {
                const double census1 = mun == "0030" && a == 78 ? -2.0 : 3.0;
                const double census2 = mun == "0010" && a == 79 ? -0.75 : 3.0;
                interp.append({"12", mun, age3(std::min(a / 5 + 1, 17)), a, census1, 3.0, census2, 3.0});
                k.append({mun, age3(a), 1.0, mun == "0020" && a == 5 ? 2.5 : 0.9});
            }
        writeTable(p / "interp.dbf", interp);
        writeTable(p / "fator_k.dbf", k);
    }
};

} // namespace

TEST_F(PlausibilityTest, EachCheckFlagsItsMunicipalityWithItsGrade)
{
    const auto checks = checkRun(p, {2011, 2012}, CheckThresholds{});
    ASSERT_EQ(checks.size(), 4u);
    using Reasons = std::vector<std::string>;

    const MunicipalityCheck& a = checks[0];
    EXPECT_EQ(a.mun, "0010");
    EXPECT_EQ(a.negativeCells, 1);
    EXPECT_EQ(a.smallestInterpolated, -0.75);
    EXPECT_EQ(a.implausibleSexRatios, 1);
    EXPECT_EQ(a.reasons, (Reasons{"razão de sexo", "interpolação negativa"}));
    EXPECT_EQ(a.severity, Severity::Error);
    EXPECT_EQ(a.worst, "razão de sexo 2012, 5 anos: 25,0");
    ASSERT_TRUE(a.largestGrowth);
    EXPECT_NEAR(*a.largestGrowth, 180.0 / 9720 * 100, 1e-9);
    EXPECT_EQ(a.largestGrowthYear, 2012);

    const MunicipalityCheck& b = checks[1];
    EXPECT_EQ(b.negativePersons, 1);
    EXPECT_EQ(b.smallestPersons, -17);
    EXPECT_EQ(b.kFemaleMax, 2.5);
    EXPECT_EQ(b.kMaleMin, 1.0);
    EXPECT_EQ(b.reasons, (Reasons{"pessoas negativas", "fator K"}));
    EXPECT_EQ(b.severity, Severity::Error);
    EXPECT_EQ(b.worst, "2012, homens de 78 anos: -17");

    const MunicipalityCheck& c = checks[2];
    EXPECT_EQ(c.negativeCells, 0);
    EXPECT_EQ(c.smallestInterpolated, 3.0);
    EXPECT_EQ(c.implausibleSexRatios, 2);
    EXPECT_EQ(c.reasons, (Reasons{"razão de sexo"}));
    EXPECT_EQ(c.severity, Severity::Warning);
    EXPECT_EQ(c.worst, "razão de sexo 2011, 80 anos e mais: 125,0");

    EXPECT_FALSE(checks[3].flagged());
    EXPECT_EQ(checks[3].severity, Severity::None);
    EXPECT_EQ(checksSummaryLine(checks), "Verificações: 3 municípios sinalizados de 4, 2 com erro.");

    // Only the flagged, and their grade and worst case beside the reasons.
    const ResultSet flagged = checksResult(checks, true);
    ASSERT_EQ(flagged.rows.size(), 3u);
    EXPECT_EQ(flagged.columns[2], "gravidade");
    EXPECT_EQ(flagged.rows[2][2].toText(), "aviso");
    EXPECT_EQ(flagged.rows[1][4].toText(), "2012, homens de 78 anos: -17");
    EXPECT_EQ(checksResult(checks).rows.size(), 4u);
}

// The limits move every flag but negative persons, which no limit excuses.
TEST_F(PlausibilityTest, LimitsMoveTheFlags)
{
    struct Case {
        const char* name;
        std::function<void(CheckThresholds&)> set;
        std::vector<std::vector<std::string>> reasons; // of 0010..0040
    };
    const std::vector<Case> cases = {
        {"loose",
         [](CheckThresholds& t) {
             t.maxNegativeCells = 1;
             t.kMax = 3;
             t.sexRatioBands[0].min = 20;
             t.sexRatioBands[3].max = 130;
         },
         {{}, {"pessoas negativas"}, {}, {}}},
        {"a tighter growth limit",
         [](CheckThresholds& t) {
             t.maxNegativeCells = 1;
             t.kMax = 3;
             t.sexRatioBands[0].min = 20;
             t.sexRatioBands[3].max = 130;
             t.maxGrowth = 0.5;
         },
         {{"crescimento"}, {"pessoas negativas", "crescimento"}, {}, {}}},
        {"ages of 90 persons judged",
         [](CheckThresholds& t) { t.sexRatioMinPersons = 50; },
         {{"razão de sexo", "interpolação negativa"}, {"pessoas negativas", "fator K"}, {"razão de sexo"},
          {"razão de sexo"}}},
    };
    for (const Case& c : cases) {
        CheckThresholds t;
        c.set(t);
        const auto checks = checkRun(p, {2011, 2012}, t);
        ASSERT_EQ(checks.size(), 4u) << c.name;
        for (std::size_t m = 0; m < 4; ++m)
            EXPECT_EQ(checks[m].reasons, c.reasons[m]) << c.name << ", " << checks[m].mun;
    }
}

TEST(PlausibilityThresholds, ReadFromConfAndABadValueNamesFileAndKey)
{
    test::TempDir dir;
    ScriptedDialogs d;
    EXPECT_EQ(loadCheckThresholds(dir.path(), d).kMax, 2.0); // no conf.ini: the defaults
    EXPECT_TRUE(d.log.empty());

    const CheckThresholds defaults;
    EXPECT_EQ(defaults.sexRatioBands[2].min, 60);
    EXPECT_EQ(defaults.sexRatioBands[3].max, 100);
    test::writeBytes(dir.path() / "conf.ini", "[popproj]\r\nEd_QtdHom=105\r\n[verificacoes]\r\nk_max=3,5\r\n"
                                              "negativos_max=2\r\ncrescimento_max=x\r\nrazao_sexo_80_max=120\r\n"
                                              "razao_sexo_15_59_min=130\r\nrazao_sexo_0_14_min=85\r\n");
    const CheckThresholds t = loadCheckThresholds(dir.path(), d);
    EXPECT_EQ(t.kMax, 3.5);
    EXPECT_EQ(t.maxNegativeCells, 2);
    EXPECT_EQ(t.maxGrowth, 10.0);
    EXPECT_EQ(t.sexRatioBands[3].max, 120);
    EXPECT_EQ(t.sexRatioBands[0].min, 85);
    // A minimum above the maximum leaves the band as it was.
    EXPECT_EQ(t.sexRatioBands[1].min, 80);
    EXPECT_EQ(t.sexRatioBands[1].max, 125);
    ASSERT_EQ(d.log.size(), 2u);
    EXPECT_NE(d.log[0].text.find("conf.ini"), std::string::npos);
    EXPECT_NE(d.log[0].text.find("crescimento_max"), std::string::npos);
    EXPECT_NE(d.log[1].text.find("razao_sexo_15_59_min"), std::string::npos);
}

// The one entry point takes its limits from the application's conf.ini; after
// a run whose project cannot keep the checks (no template here) they are still
// returned, made from the year tables.
TEST_F(PlausibilityTest, EntryPointsTakeTheLimitsOfTheApplication)
{
    test::TempDir app;
    test::writeBytes(app.path() / "conf.ini", "[verificacoes]\r\nnegativos_max=1\r\n");
    ScriptedDialogs d;
    const std::vector<std::string> sexRatioOnly{"razão de sexo"};
    const auto checks = checkProject(app.path(), p, {2011, 2012}, d);
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(checks[0].reasons, sexRatioOnly);

    const auto afterRun = checkFinishedRun(app.path(), p, {2011, 2012}, nullptr, d);
    ASSERT_EQ(afterRun.size(), 4u);
    EXPECT_EQ(afterRun[0].reasons, sexRatioOnly);
    EXPECT_FALSE(fs::exists(p / "verif.dbf"));
    EXPECT_TRUE(d.log.empty());
}
