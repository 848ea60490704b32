#pragma once
// Every table of the program in one place: its file name (in the form it is
// created; names are matched without regard to case), the folder it lives in,
// the DBVazio template it is made from, who writes and who reads it, and the
// report and results grid that show it. Code names tables by these constants,
// never by a literal of its own.

namespace demovia::tables {

// ---- reference tables (DBPadrao) --------------------------------------------
inline constexpr const char* kUf = "uf.dbf";
inline constexpr const char* kMun = "mun.dbf";
inline constexpr const char* kFaixas = "faixas.dbf";
inline constexpr const char* kKarupKing = "kking.dbf";
inline constexpr const char* kSprague = "sprague.dbf";

// ---- project tables ------------------------------------------------------------
inline constexpr const char* kCenso1Wide = "CENSO1.db";
inline constexpr const char* kCenso2Wide = "CENSO2.db";
inline constexpr const char* kCenso1 = "CENSO1.dbf";
inline constexpr const char* kCenso2 = "CENSO2.dbf";
// The counts as imported, zeros as zeros, in the layout of the wide tables:
// the wide and long tables raise a count below one person to one for the
// calculation; what is shown as the census reads these.
inline constexpr const char* kCenso1Counted = "contado1.dbf";
inline constexpr const char* kCenso2Counted = "contado2.dbf";
inline constexpr const char* kCensos = "Censos.dbf"; // template of TCensos0 and TCensos1
inline constexpr const char* kTCensos0 = "TCensos0.dbf";
inline constexpr const char* kTCensos1 = "TCensos1.dbf";
inline constexpr const char* kTotUf = "Tot_UF.dbf";
inline constexpr const char* kTotUfm = "Tot_UFM.dbf";
inline constexpr const char* kPopProj = "pop_proj.dbf";
inline constexpr const char* kTxFec = "tx_fec.dbf";
inline constexpr const char* kRelNas = "rel_nas.dbf";
inline constexpr const char* kRelNasMean = "relnas_m.dbf";
inline constexpr const char* kCrUfp = "CR_UFP.dbf";
inline constexpr const char* kCrUf = "CR_UF.dbf";
inline constexpr const char* kCrUfm = "CR_UFM.dbf";
inline constexpr const char* kFatorK = "fator_k.dbf";
inline constexpr const char* kRcm = "rcm.dbf";
inline constexpr const char* kRcmCmen = "rcm_cmen.dbf";
inline constexpr const char* kRcmMmen = "rcm_mmen.dbf";
inline constexpr const char* kRcmCmai = "rcm_cmai.dbf";
inline constexpr const char* kRcmMmai = "rcm_mmai.dbf";
inline constexpr const char* kTefUf = "tef_uf.dbf"; // template of tef_ufp and tef_ufm
inline constexpr const char* kTefUfp = "tef_ufp.dbf";
inline constexpr const char* kTefUfm = "tef_ufm.dbf";
inline constexpr const char* kTefMun = "tef_mun.dbf";
inline constexpr const char* kInterp = "interp.dbf";
inline constexpr const char* kNascSexo = "NascSexo.dbf";
inline constexpr const char* kResumo = "resumo.dbf"; // the run's totals by year and municipality
inline constexpr const char* kVerif = "verif.dbf";   // the run's plausibility checks
inline constexpr const char* kResumoCensos = "resumo_c.dbf"; // the census totals (interp.dbf, counted), kept beside resumo.dbf
inline constexpr const char* kPsFinais = "PsFinais.dbf"; // template of {yyyy}.dbf and {yyyy}_ext.dbf
inline constexpr const char* kKMod = "k_mod.dbf";
inline constexpr const char* kExterno = "externo.dbf";
inline constexpr const char* kAdaptedSuffix = "_ext.dbf"; // {yyyy}_ext.dbf
inline constexpr const char* kDetails = "detalhes.ini";

enum class Folder { Reference, Project };

struct TableEntry {
    const char* file;     // as created
    Folder folder;
    const char* made;     // the DBVazio template it is made from; nullptr: none
    const char* writer;
    const char* readers;
    const char* report;   // layout of its printed report; nullptr: none
    const char* grid;     // grid of the results window; nullptr: none
};

inline constexpr TableEntry kCatalogue[] = {
    {kUf, Folder::Reference, kUf, "reference loader, registry", "reference loader, registry, new project", nullptr, nullptr},
    {kMun, Folder::Reference, kMun, "reference loader, registry", "reference loader, registry, K modifiers", nullptr, nullptr},
    {kFaixas, Folder::Reference, kFaixas, "reference loader", "census grouping", nullptr, nullptr},
    {kKarupKing, Folder::Reference, kKarupKing, "reference loader, multiplier grids", "interpolation", nullptr, nullptr},
    {kSprague, Folder::Reference, kSprague, "reference loader, multiplier grids", "interpolation", nullptr, nullptr},
    {kCenso1Wide, Folder::Project, kCenso1Wide, "census import", "census import, project opening", nullptr, nullptr},
    {kCenso2Wide, Folder::Project, kCenso2Wide, "census import", "census import, project opening", nullptr, nullptr},
    {kCenso1Counted, Folder::Project, kCenso1Wide, "census import", "total chart", nullptr, nullptr},
    {kCenso2Counted, Folder::Project, kCenso2Wide, "census import", "indicators, total chart", nullptr, nullptr},
    {kCenso1, Folder::Project, kCenso1, "census import", "census grouping", nullptr, nullptr},
    {kCenso2, Folder::Project, kCenso2, "census import", "census grouping", nullptr, nullptr},
    {kTCensos0, Folder::Project, kCensos, "census grouping", "census grouping", nullptr, nullptr},
    {kTCensos1, Folder::Project, kCensos, "census grouping", "plausibility checks", nullptr, nullptr},
    {kTotUf, Folder::Project, kTotUf, "census grouping", "growth, plausibility checks", nullptr, nullptr},
    {kTotUfm, Folder::Project, kTotUfm, "census grouping",
     "growth, child-woman ratio, interpolation, plausibility checks, K modifiers", nullptr, nullptr},
    {kPopProj, Folder::Project, kPopProj, "larger-area import", "growth, projection", nullptr, nullptr},
    {kTxFec, Folder::Project, kTxFec, "larger-area import", "fertility", nullptr, nullptr},
    {kRelNas, Folder::Project, kRelNas, "larger-area import", "larger-area import, projection", nullptr, nullptr},
    {kRelNasMean, Folder::Project, kRelNas, "larger-area import", "projection", nullptr, nullptr},
    {kCrUfp, Folder::Project, kCrUfp, "growth", "K factor, projection, results", "qr_cr_ufp", "grd_cr_ufp"},
    {kCrUf, Folder::Project, kCrUf, "growth", "K factor, results", "qr_cr_uf", "grd_cr_uf"},
    {kCrUfm, Folder::Project, kCrUfm, "growth", "K factor, results", "qr_cr_ufmun", "grd_cr_uf_mun"},
    {kFatorK, Folder::Project, kFatorK, "K factor, K modifiers", "projection, results", "qr_fator_k", "grd_fator_k"},
    {kRcm, Folder::Project, kRcm, "child-woman ratio", "fertility, results", "qr_rcm", "grd_rcm"},
    {kRcmCmen, Folder::Project, kRcmCmen, "child-woman ratio", "child-woman ratio", nullptr, nullptr},
    {kRcmMmen, Folder::Project, kRcmMmen, "child-woman ratio", "child-woman ratio", nullptr, nullptr},
    {kRcmCmai, Folder::Project, kRcmCmai, "child-woman ratio", "child-woman ratio", nullptr, nullptr},
    {kRcmMmai, Folder::Project, kRcmMmai, "child-woman ratio", "child-woman ratio", nullptr, nullptr},
    {kTefUfp, Folder::Project, kTefUf, "fertility", "projection, results", "qr_tef_proj", "grd_tef_proj"},
    {kTefUfm, Folder::Project, kTefUf, "fertility", "projection, results", "qr_tefm", "grd_tefm"},
    {kTefMun, Folder::Project, kTefMun, "fertility", "projection, plausibility checks, results", "qr_tef_amen",
     "grd_tef_amen"},
    {kInterp, Folder::Project, kInterp, "interpolation", "projection, results", "qr_interpolacao", "grd_interpolacao"},
    {kNascSexo, Folder::Project, kNascSexo, "projection", "results", "qr_nasc_sexo", "grd_nasc_sexo"},
    {kResumo, Folder::Project, kResumo, "projection", "total chart, checks, results window", nullptr, nullptr},
    {kVerif, Folder::Project, kVerif, "projection", "checks, results window", nullptr, nullptr},
    {kResumoCensos, Folder::Project, kResumoCensos, "projection", "total chart", nullptr, nullptr},
    {kKMod, Folder::Project, kKMod, "K modifiers", "project opening, K modifiers", nullptr, nullptr},
    {kExterno, Folder::Project, kExterno, "adapter (text import)", "adapter", nullptr, nullptr},
    // {yyyy}.dbf and {yyyy}_ext.dbf are named by their year: see kPsFinais and kAdaptedSuffix.
};

// The grids of the results window, in the order its export and print commands
// test them: grid, table shown (nullptr: the year table or a query), report.
struct ResultGrid {
    const char* name;
    const char* file;
    const char* report;
};

inline constexpr ResultGrid kResultGrids[] = {
    {"grd_cr_ufp", kCrUfp, "qr_cr_ufp"},
    {"grd_cr_uf", kCrUf, "qr_cr_uf"},
    {"grd_cr_uf_mun", kCrUfm, "qr_cr_ufmun"},
    {"grd_fator_k", kFatorK, "qr_fator_k"},
    {"grd_interpolacao", kInterp, "qr_interpolacao"},
    {"grd_tef_proj", kTefUfp, "qr_tef_proj"},
    {"grd_tefm", kTefUfm, "qr_tefm"},
    {"grd_tef_amen", kTefMun, "qr_tef_amen"},
    {"grd_rcm", kRcm, "qr_rcm"},
    {"grd_nasc_sexo", kNascSexo, "qr_nasc_sexo"},
    {"grd_psfinais", nullptr, "qr_psfinais"},
    {"grd_psfin_fx", nullptr, "qr_psfin_fx"},
    {"grd_psfin_tot", nullptr, "qr_psfin_tot"},
};

} // namespace demovia::tables
