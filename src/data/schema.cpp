#include "data/schema.h"

#include "data/error.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"

namespace demovia {

namespace {

// Widths chosen so that codes are texts of their width, counts hold at least
// 12 digits and coefficients, rates and unrounded populations keep more than
// 10 significant digits through a write and a read.
FieldDef text(std::string n, int w) { return {std::move(n), 'C', w, 0}; }
FieldDef whole(std::string n, int w = 12) { return {std::move(n), 'N', w, 0}; }
FieldDef count(std::string n) { return {std::move(n), 'N', 18, 4}; }      // persons, may be fractional
FieldDef coef(std::string n) { return {std::move(n), 'N', 19, 12}; }      // ratios and factors near 1
FieldDef rate(std::string n) { return {std::move(n), 'N', 19, 15}; }      // small rates and multipliers
FieldDef pop(std::string n) { return {std::move(n), 'N', 19, 10}; }       // unrounded populations

// Reference tables.
void addReference(std::vector<TemplateDef>& t)
{
    t.push_back({tables::kUf, {whole("id_uf", 2), text("sigla", 2), text("ds_uf", 30)}});
    t.push_back({tables::kMun, {whole("id_uf", 2), whole("id_mun", 4), text("ds_mun", 50)}});
    t.push_back({tables::kFaixas, {text("FAIXA", 3), text("IDADE0", 3), text("IDADE1", 3)}});
    t.push_back({tables::kKarupKing, {rate("coef_1"), rate("coef_2"), rate("coef_3")}});
    t.push_back({tables::kSprague, {rate("coef_1"), rate("coef_2"), rate("coef_3"), rate("coef_4"), rate("coef_5")}});
}

// Census, wide and long, and the grouped tables.
void addCensus(std::vector<TemplateDef>& t)
{
    for (const char* name : {tables::kCenso1Wide, tables::kCenso2Wide}) {
        TemplateDef d{name, {text("UF", 2), text("MUN", 4)}};
        for (int a = 0; a <= 81; ++a)
            d.fields.push_back(count("HOM_" + std::to_string(a)));
        for (int a = 0; a <= 81; ++a)
            d.fields.push_back(count("MUL_" + std::to_string(a)));
        t.push_back(std::move(d));
    }
    for (const char* name : {tables::kCenso1, tables::kCenso2})
        t.push_back({name, {text("UF", 2), text("MUN", 4), text("IDADE", 3), count("HOM"), count("MUL")}});
    t.push_back({tables::kCensos,
                 {text("UF", 2), text("MUN", 4), text("IDADE", 3), text("FAIXA", 3), count("HOM1"), count("MUL1"),
                  count("HOM2"), count("MUL2")}});
    t.push_back({tables::kTotUf,
                 {text("UF", 2), text("FAIXA", 3), count("HOM1"), count("MUL1"), count("HOM2"), count("MUL2")}});
    t.push_back({tables::kTotUfm,
                 {text("UF", 2), text("MUN", 4), text("FAIXA", 3), count("HOM1"), count("MUL1"), count("HOM2"),
                  count("MUL2")}});
}

// Larger area. ANO, last so that the counts keep their positions, is the
// year of the row; empty when the imported file gave none (rows then
// follow one a year from census 2).
void addLargerArea(std::vector<TemplateDef>& t)
{
    {
        TemplateDef d{tables::kPopProj, {text("UF", 2)}};
        for (int a = 0; a <= 80; ++a)
            d.fields.push_back(count("HOM_" + std::to_string(a)));
        for (int a = 0; a <= 80; ++a)
            d.fields.push_back(count("MUL_" + std::to_string(a)));
        d.fields.push_back(whole("ANO", 4));
        t.push_back(std::move(d));
    }
    {
        TemplateDef d{tables::kTxFec, {text("UF", 2)}};
        for (int k = 0; k <= 6; ++k)
            d.fields.push_back(rate("trf_" + std::to_string(k)));
        d.fields.push_back(whole("ANO", 4));
        t.push_back(std::move(d));
    }
    t.push_back({tables::kRelNas, {text("UF", 2), rate("HOM"), rate("MUL"), whole("ANO", 4)}});
}

// What the steps write, step by step.
void addSteps(std::vector<TemplateDef>& t)
{
    // Step 1.
    t.push_back({tables::kCrUfp, {text("ano", 4), text("idade", 3), coef("cr_hom"), coef("cr_mul")}});
    t.push_back({tables::kCrUf, {text("FAIXA", 3), coef("CR_HOM"), coef("CR_MUL")}});
    t.push_back({tables::kCrUfm, {text("MUN", 4), text("FAIXA", 3), coef("CR_HOM"), coef("CR_MUL")}});
    // Step 2.
    t.push_back({tables::kFatorK, {text("MUN", 4), text("IDADE", 3), coef("K_HOM"), coef("K_MUL")}});
    // Step 3.
    t.push_back({tables::kRcmMmen, {text("uf", 2), text("mun", 4), count("mul_amenor")}});
    t.push_back({tables::kRcmCmen, {text("uf", 2), text("mun", 4), count("cam_amenor")}});
    t.push_back({tables::kRcmMmai, {text("uf", 2), count("mul_amaior")}});
    t.push_back({tables::kRcmCmai, {text("uf", 2), count("cam_amaior")}});
    t.push_back({tables::kRcm,
                 {text("uf", 2), text("mun", 4), count("cam_amaior"), count("mul_amaior"), coef("rcm_amaior"),
                  count("cam_amenor"), count("mul_amenor"), coef("rcm_amenor"), coef("idf")}});
    // Step 4.
    {
        TemplateDef uf{tables::kTefUf, {whole("ano", 4)}};
        TemplateDef mun{tables::kTefMun, {text("ano", 4), text("mun", 4)}};
        for (int k = 0; k <= 6; ++k) {
            uf.fields.push_back(rate("trf_" + std::to_string(k)));
            mun.fields.push_back(rate("trf_" + std::to_string(k)));
        }
        uf.fields.push_back(coef("tft"));
        mun.fields.push_back(coef("tft"));
        t.push_back(std::move(uf));
        t.push_back(std::move(mun));
    }
    // Step 5.
    t.push_back({tables::kInterp,
                 {text("UF", 2), text("MUN", 4), text("FAIXA", 3), whole("IDADE", 3), pop("HOM1"), pop("MUL1"),
                  pop("HOM2"), pop("MUL2")}});
    // Step 6.
    t.push_back({tables::kNascSexo, {text("ano", 4), text("mun", 4), whole("hom"), whole("mul")}});
    // The run's totals by year and municipality, read instead of every year table.
    // A row per municipality and the state's (mun "UF"), each with what the
    // indicators need: the age groups by sex, persons times the middle of their
    // age and where the median falls.
    t.push_back({tables::kResumo,
                 {text("ano", 4), text("mun", 4), whole("hom"), whole("mul"), whole("hom_0_14"), whole("hom_15_64"),
                  whole("hom_65"), whole("mul_0_14"), whole("mul_15_64"), whole("mul_65"), {"soma_idade", 'N', 16, 1},
                  whole("med_idade", 3), whole("med_antes"), whole("med_na")}});
    // The census totals of interp.dbf by municipality and for the state (mun
    // "UF"), summed as the charts sum them; kept as the shortest text that
    // reads back as the same number, so that both roads draw the same marks.
    // Then the same of the counted censuses (contado1/2.dbf), blank when the
    // project has none.
    t.push_back({tables::kResumoCensos,
                 {text("mun", 4), text("hom1", 24), text("mul1", 24), text("hom2", 24), text("mul2", 24),
                  text("hom1_cont", 24), text("mul1_cont", 24), text("hom2_cont", 24), text("mul2_cont", 24)}});
    t.push_back({tables::kVerif,
                 {text("mun", 4), whole("neg_interp"), pop("menor_int"), coef("k_hom_min"), coef("k_hom_max"),
                  coef("k_mul_min"), coef("k_mul_max"), whole("neg_pes"), pop("menor_pes"), text("exemplo_ng", 60),
                  whole("idades_rs"), text("exemplo_rs", 60), whole("rs_longe", 1), text("limites", 80)}});
    t.push_back({tables::kPsFinais,
                 {text("ano", 4), text("mun", 4), text("faixa", 3), whole("idade", 3), whole("hom_int"),
                  whole("mul_int"), pop("hom_dec"), pop("mul_dec")}});
}

// K modifiers and the external adapter.
void addModifiersAndAdapter(std::vector<TemplateDef>& t)
{
    t.push_back({tables::kKMod,
                 {text("modelo", 15), text("municipio", 4), text("sexo", 6), text("operacao", 8), text("valor", 1),
                  text("faixa", 5)}});
    t.push_back({tables::kExterno, {text("UF", 2), text("ano", 4), text("mun", 4), whole("pop")}});
}

std::vector<TemplateDef> build()
{
    std::vector<TemplateDef> t;
    addReference(t);
    addCensus(t);
    addLargerArea(t);
    addSteps(t);
    addModifiersAndAdapter(t);
    return t;
}

} // namespace

const std::vector<TemplateDef>& templateDefs()
{
    static const std::vector<TemplateDef> defs = build();
    return defs;
}

const TemplateDef& templateDef(const std::string& file)
{
    for (const auto& d : templateDefs())
        if (equalsNoCase(d.file, file))
            return d;
    throw Error("Modelo de tabela desconhecido: " + file);
}

void writeTemplates(const fs::path& folder)
{
    fs::create_directories(folder);
    for (const auto& d : templateDefs())
        writeTable(folder / d.file, Table(d.fields));
}

} // namespace demovia
