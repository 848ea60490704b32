/*
 * Tests the store that keeps K modifier rows, grouped by model, in the project's k_mod.dbf, and
 * the function that applies a list of modifiers to fator_k.dbf. The fixture copies DBVazio into a
 * temporary application folder, makes the project folder under it and gives the store both folders
 * before any test runs. The scripted dialogs record beeps, confirmations and texts and return
 * preset answers. Most tests first create the table with emptyFile or projectOpened, choose a
 * model with useModel, then insert, change or delete rows and read k_mod.dbf back. The apply tests
 * rewrite a 162-row factor table before each case and check every factor in it.
 */
#include "results/k_modifiers.h"

#include "data/error.h"
#include "data/schema.h"
#include "data/scripted_dialogs.h"
#include "data/table.h"
#include "data/text_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <functional>

using namespace demovia;

namespace {

// Each test gets a fresh temporary application folder and a fresh store, so no file or selection
// carries over between tests.
class KModifiersTest : public ::testing::Test {
protected:
    test::TempDir app;
    fs::path project;
    // dialogs is declared before store, and members are built in declaration order, so the store
    // receives dialogs that already exist.
    ScriptedDialogs dialogs;
    KModifiers store{dialogs};

    void SetUp() override
    {
        // The store is pointed at this temporary folder, so it needs a copy of the real
        // application's DBVazio folder.
        fs::copy(test::appDir() / "DBVazio", app / "DBVazio", fs::copy_options::recursive);
        project = app / "Trabalho" / "T1";
        fs::create_directories(project);
        store.setFolders(app.path(), project);
    }

    // By default the operation is Potência with the value "2". The municipality entry uses the
    // "code - name" form, and the insert test shows the store keeping only the code.
    static KModifierInput input(const std::string& mun, const std::string& sexo, const std::string& faixa,
                                const std::string& op = "Potência", const std::string& valor = "2")
    {
        // The brace order follows KModifierInput: municipality entry, sex, operation, value, age
        // group.
        return {mun + " - Nome", sexo, op, valor, faixa};
    }
    void useModel(const std::string& name)
    {
        // newModel throws when the name already exists, but it still selects that entry. The
        // refusal wrapper keeps that throw from ending the test, so a test can reuse one name
        // across cases. Clearing the log makes later dialog checks see only the call under test.
        refusal([&] { store.newModel(name); }); // selects the new or the existing entry
        dialogs.log.clear();
    }
    // The text of the Error a call throws; empty when it throws none.
    static std::string refusal(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Error& e) {
            return e.what();
        }
        return {};
    }
    // The file is read from disk on each call, so a test sees what was written and not the store's
    // cached copy.
    Table onDisk() const { return readTable(project / "k_mod.dbf"); }
};

TEST_F(KModifiersTest, OpeningAProjectWithoutTheFileCreatesItEmpty)
{
    // No k_mod.dbf exists in the new project folder, so opening the project must create it with no
    // rows and no models.
    store.projectOpened();
    EXPECT_TRUE(store.isOpen());
    EXPECT_TRUE(fs::exists(project / "k_mod.dbf"));
    EXPECT_EQ(onDisk().size(), 0u);
    EXPECT_TRUE(store.models().empty());
}

TEST_F(KModifiersTest, NewModelNamesAreTrimmedCapitalsCutTo15AndUnique)
{
    ASSERT_NO_THROW(store.emptyFile());
    // The name is trimmed and upper-cased. The longer one is cut to its first 15 letters.
    EXPECT_TRUE(store.newModel("  recife norte "));
    EXPECT_TRUE(store.newModel("abcdefghijklmnopqrst"));
    // A missing or blank name returns false with no dialog and no exception, as the empty log
    // confirms.
    EXPECT_FALSE(store.newModel(std::nullopt));
    EXPECT_FALSE(store.newModel("   "));
    // The list is kept sorted, and the model made last is the one selected.
    EXPECT_EQ(store.models(), (std::vector<std::string>{"ABCDEFGHIJKLMNO", "RECIFE NORTE"}));
    EXPECT_EQ(store.selectedModel(), "ABCDEFGHIJKLMNO");
    EXPECT_TRUE(dialogs.log.empty());

    // The duplicate check runs after normalising, so the mixed-case spelling clashes with "RECIFE
    // NORTE". The store still selects that model, and no third model is added.
    EXPECT_EQ(refusal([&] { store.newModel("Recife Norte"); }), "Já existe esse modelo");
    EXPECT_EQ(store.selectedModel(), "RECIFE NORTE");
    EXPECT_EQ(store.models().size(), 2u);
}

TEST_F(KModifiersTest, InsertRefusesOverlappingModifiers)
{
    const std::string refused =
        "Só pode haver uma modificação de K para uma combinação de\nmodelo, município, sexo e faixa etária";
    struct Case {
        const char* sexo;
        const char* faixa;
        const char* model;
        const char* mun;
        const char* newSexo;
        const char* newFaixa;
        bool accepted;
    };
    // Each case first inserts M/2611 with the sex and age group in its first two columns. It then
    // tries the second row in the given model and municipality. A row is refused only when model
    // and municipality match and both the sexes overlap (AMBOS covers both) and the age groups
    // overlap (TODAS covers all). For example, Homem/3 followed by Ambos/3 is refused, but Ambos/5
    // is taken.
    const Case cases[] = {
        {"Ambos", "Todas", "M", "2611", "Homem", "3", false},
        {"Ambos", "Todas", "N", "2611", "Homem", "3", true},
        {"Ambos", "Todas", "M", "2612", "Homem", "3", true},
        {"Homem", "3", "M", "2611", "Mulher", "3", true},
        {"Homem", "3", "M", "2611", "Ambos", "5", true},
        {"Homem", "3", "M", "2611", "Homem", "Todas", false},
        {"Homem", "3", "M", "2611", "Ambos", "3", false},
        {"Homem", "3", "M", "2611", "Homem", "3", false},
        {"Mulher", "Todas", "M", "2611", "Homem", "7", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sexo) + "/" + c.faixa + " then " + c.model + " " + c.mun + " " + c.newSexo + "/" +
                     c.newFaixa);
        // The file is emptied on every pass so that each case starts from exactly one row.
        ASSERT_NO_THROW(store.emptyFile());
        useModel("M");
        ASSERT_TRUE(store.insert(input("2611", c.sexo, c.faixa)));
        useModel(c.model);
        // The inner EXPECT_TRUE runs only when insert returns. A refused insert throws before
        // reaching it, and its message is then compared.
        EXPECT_EQ(refusal([&] { EXPECT_TRUE(store.insert(input(c.mun, c.newSexo, c.newFaixa))); }),
                  c.accepted ? "" : refused);
        EXPECT_EQ(onDisk().size(), c.accepted ? 2u : 1u);
    }
}

TEST_F(KModifiersTest, InsertWritesTheSixTextsAtOnce)
{
    ASSERT_NO_THROW(store.emptyFile());
    useModel("sul");
    // The value " 7 " is stored as "7", so surrounding blanks are trimmed before writing.
    ASSERT_TRUE(store.insert(input("2611", "Mulher", "17", "Potência", " 7 ")));
    ASSERT_TRUE(store.insert(input("2611", "Homem", "1", "Raiz", "3")));
    const Table t = onDisk();
    ASSERT_EQ(t.size(), 2u);
    // Only the municipality code is stored. The upper-casing leaves the accented ê unchanged,
    // which gives "POTêNCIA".
    EXPECT_EQ(t.rows[0], (Row{"SUL", "2611", "MULHER", "POTêNCIA", "7", "17"}));
    EXPECT_EQ(t.rows[1], (Row{"SUL", "2611", "HOMEM", "RAIZ", "3", "1"}));
}

TEST_F(KModifiersTest, FieldCheckNeedsEveryField)
{
    ASSERT_NO_THROW(store.emptyFile());
    // The same text is used for every missing field, whichever one is missing.
    const std::string missing = "É necessário definir todos os campos para se incluir a modificação:\n\nMunicípio, "
                                "Modelo, Operação, Valor da operação, e Faixa etária aonde aplicar\na modificação";
    // With no model selected yet, the insert is refused as if a field were empty.
    EXPECT_EQ(refusal([&] { store.insert(input("2611", "Ambos", "Todas")); }), missing); // no model yet
    useModel("M");
    KModifierInput noMun = input("2611", "Ambos", "Todas");
    noMun.munEntry.clear();
    for (const KModifierInput& in : {input("2611", "Ambos", "Todas", "Potência", " "), noMun}) {
        EXPECT_EQ(refusal([&] { store.insert(in); }), missing);
    }
    // Each of the three refusals beeps once.
    EXPECT_EQ(dialogs.beeps, 3);
    EXPECT_EQ(onDisk().size(), 0u);
}

TEST_F(KModifiersTest, InsertWithoutTheFileOffersToCreateIt)
{
    // Neither emptyFile nor projectOpened has run, so the store has no table open.
    useModel("M"); // the table was never opened
    dialogs.confirmAnswers = {true};
    // Agreeing to the confirmation creates an empty file. The insert still returns false and
    // writes no row.
    EXPECT_FALSE(store.insert(input("2611", "Ambos", "Todas")));
    EXPECT_TRUE(dialogs.saw("confirm", "Ainda não existe o arquivo que armazenará\nas modificações de K."));
    EXPECT_TRUE(store.isOpen());
    EXPECT_EQ(onDisk().size(), 0u);
}

TEST_F(KModifiersTest, ChangeInsertsIntoAnEmptyModelAndRefusesExactDuplicates)
{
    ASSERT_NO_THROW(store.emptyFile());
    useModel("M");
    // With no rows yet, changing row 0 acts as an insert.
    ASSERT_TRUE(store.change(input("2611", "Homem", "3"), 0)); // no rows yet: an insert
    ASSERT_TRUE(store.insert(input("2611", "Mulher", "3")));
    ASSERT_EQ(onDisk().size(), 2u);

    // Second row becomes the first one's twin: refused.
    EXPECT_EQ(refusal([&] { store.change(input("2611", "Homem", "3"), 1); }),
              "Já existe uma modificação de K com município,\noperação e faixa iguais aos escolhidos");
    // Change does not keep the overlap rule: AMBOS over the other row is taken.
    EXPECT_TRUE(store.change(input("2611", "Ambos", "3", "Raiz", "4"), 1));
    EXPECT_EQ(onDisk().rows[1], (Row{"M", "2611", "AMBOS", "RAIZ", "4", "3"}));

    EXPECT_TRUE(store.removeRow(0));
    EXPECT_EQ(onDisk().rows, (std::vector<Row>{Row{"M", "2611", "AMBOS", "RAIZ", "4", "3"}}));
}

TEST_F(KModifiersTest, DeletingModels)
{
    ASSERT_NO_THROW(store.emptyFile());
    for (const char* m : {"A", "B", "C"}) {
        useModel(m);
        ASSERT_TRUE(store.insert(input("2611", "Ambos", "Todas")));
    }
    // Not the first: no model stays selected and every row is shown.
    store.select(1);
    // The first answer declines, so nothing is deleted. The second answer confirms.
    dialogs.confirmAnswers = {false, true};
    EXPECT_FALSE(store.deleteModel());
    EXPECT_EQ(dialogs.lastText(), "Deseja realmente excluir o modelo de modificadores \"B\"");
    EXPECT_TRUE(store.deleteModel());
    EXPECT_EQ(store.models(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(store.selected(), -1);
    EXPECT_EQ(store.visibleRows().size(), 2u);
    EXPECT_EQ(onDisk().size(), 2u);
    // The first: the new first is selected.
    store.select(0);
    dialogs.confirmAnswers = {true};
    EXPECT_TRUE(store.deleteModel());
    EXPECT_EQ(store.selectedModel(), "C");
    // The last: the file is emptied with the list.
    dialogs.confirmAnswers = {true};
    // Deleting the only model left empties the file but keeps it open.
    EXPECT_TRUE(store.deleteModel());
    EXPECT_TRUE(store.models().empty());
    EXPECT_TRUE(store.isOpen());
    EXPECT_EQ(onDisk().size(), 0u);
}

TEST_F(KModifiersTest, ModelListOfAnExistingFile)
{
    ASSERT_NO_THROW(store.emptyFile());
    for (const char* m : {"ZETA", "ALFA"}) {
        useModel(m);
        ASSERT_TRUE(store.insert(input("2611", "Ambos", "Todas")));
        ASSERT_TRUE(store.insert(input("2612", "Ambos", "Todas")));
    }
    // A second store reads the same file from scratch, so its list comes only from the rows on
    // disk.
    KModifiers reopened(dialogs);
    reopened.setFolders(app.path(), project);
    reopened.projectOpened();
    EXPECT_EQ(reopened.models(), (std::vector<std::string>{"ALFA", "ZETA"}));
    EXPECT_EQ(reopened.selectedModel(), "ALFA");
    // The visible rows are positions in the file. ALFA's rows were appended third and fourth,
    // which gives indices 2 and 3.
    EXPECT_EQ(reopened.visibleRows(), (std::vector<std::size_t>{2, 3}));
}

TEST_F(KModifiersTest, MunicipalityListComesFromTheGroupedTotalsWithNamesOfTheState)
{
    fs::create_directories(app / "DBPadrao");
    Table mun(templateDef("mun.dbf").fields);
    mun.append({12, 1, "Acrelândia"});
    mun.append({13, 2, "Outro Estado"});
    mun.append({12, 3, "Brasiléia"});
    writeTable(app / "DBPadrao" / "mun.dbf", mun);
    Table tot(templateDef("Tot_UFM.dbf").fields);
    for (const char* m : {"0001", "0002", "0003"})
        for (int g = 1; g <= 2; ++g) {
            Row& r = tot.append();
            for (std::size_t f = 0; f < tot.fields.size(); ++f)
                if (tot.fields[f].isNumeric())
                    r[f] = 10.0; // a calculation table holds a number in every numeric cell
            r[tot.field("UF")] = "12";
            r[tot.field("MUN")] = m;
            r[tot.field("FAIXA")] = age3(g);
        }
    writeTable(project / "tot_ufm.dbf", tot);
    EXPECT_EQ(municipalityEntries(app.path(), project, "12"),
              (std::vector<std::string>{"0001 - Acrelândia", "0002 - ", "0003 - Brasiléia"}));
}

// ---- applying a model to fator_k.dbf ---------------------------------------

class ApplyTest : public KModifiersTest {
protected:
    fs::path fk;
    void SetUp() override
    {
        KModifiersTest::SetUp();
        fk = project / "fator_k.dbf";
        writeFactors();
    }
    // Writes two municipalities with ages 0 to 80, giving 162 rows, and sets both factors to 0.25.
    // Cases call it again because applying a model rewrites the file.
    void writeFactors()
    {
        Table t(templateDef("fator_k.dbf").fields);
        for (const char* m : {"2611", "2612"})
            for (int x = 0; x <= 80; ++x)
                t.append({m, age3(x), 0.25, 0.25});
        writeTable(fk, t);
    }
    // Every factor compared with what expected gives for (municipality, age).
    void expectFactors(const std::function<std::pair<double, double>(const std::string&, int)>& expected)
    {
        const Table t = readTable(fk);
        ASSERT_EQ(t.size(), 162u);
        for (const Row& r : t.rows) {
            const auto [h, w] = expected(r[0].toText(), static_cast<int>(r[1].toInt()));
            EXPECT_DOUBLE_EQ(r[2].toDouble(), h) << r[0].toText() << " " << r[1].toText();
            EXPECT_DOUBLE_EQ(r[3].toDouble(), w) << r[0].toText() << " " << r[1].toText();
        }
    }
};

// All rows use model "M", so every case is applied as one model.
KModifier mod(const char* mun, const char* sexo, const char* op, const char* valor, const char* faixa)
{
    return {"M", mun, sexo, op, valor, faixa};
}

TEST_F(ApplyTest, ModifiersChangeTheirMunicipalitySexesAndAges)
{
    using Expect = std::function<std::pair<double, double>(const std::string&, int)>;
    struct Case {
        KModifier m;
        Expect expected;
    };
    // Age group g covers ages 5(g-1) to 5g-1, and group 17 covers only age 80 here. Traced cases:
    // RAIZ 2 gives √0.25 = 0.5 for ages 10–14. POTêNCIA 0 gives 1. POTêNCIA 2 gives 0.0625. CUBO,
    // and the municipality 9999 that the table does not hold, leave every factor at 0.25 and still
    // report Applied.
    const Case cases[] = {
        {mod("2611", "HOMEM", "RAIZ", "2", "3"),
         [](const std::string& mun, int x) {
             return std::pair{mun == "2611" && x >= 10 && x <= 14 ? 0.5 : 0.25, 0.25};
         }},
        {mod("2611", "AMBOS", "POTêNCIA", "0", "5"),
         [](const std::string& mun, int x) {
             const bool in = mun == "2611" && x >= 20 && x <= 24;
             return std::pair{in ? 1.0 : 0.25, in ? 1.0 : 0.25};
         }},
        {mod("2611", "AMBOS", "POTêNCIA", "2", "TODAS"),
         [](const std::string& mun, int) {
             const double k = mun == "2611" ? 0.0625 : 0.25;
             return std::pair{k, k};
         }},
        {mod("2612", "MULHER", "POTêNCIA", "2", "17"),
         [](const std::string& mun, int x) { return std::pair{0.25, mun == "2612" && x == 80 ? 0.0625 : 0.25}; }},
        {mod("2612", "MULHER", "CUBO", "2", "TODAS"), [](const std::string&, int) { return std::pair{0.25, 0.25}; }},
        {mod("9999", "AMBOS", "RAIZ", "0", "TODAS"), [](const std::string&, int) { return std::pair{0.25, 0.25}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m.municipio + " " + c.m.sexo + " " + c.m.operacao + " " + c.m.valor + " " + c.m.faixa);
        writeFactors();
        const ApplyOutcome applied = applyKModifiers(fk, {c.m});
        EXPECT_EQ(applied.result, ApplyResult::Applied);
        EXPECT_EQ(applied.message, "");
        expectFactors(c.expected);
    }
}

TEST_F(ApplyTest, AFailureReportsTheFirstRowReachedAndKeepsEarlierChanges)
{
    // The first modifier squares the factors for ages 0–4. The second, a root of order 0, fails at
    // the first row it reaches, which is age 5 of 2611 with its untouched factors of 0.25.
    const auto r =
        applyKModifiers(fk, {mod("2611", "HOMEM", "POTêNCIA", "2", "1"), mod("2611", "HOMEM", "RAIZ", "0", "2")});
    EXPECT_EQ(r.result, ApplyResult::Failed);
    EXPECT_EQ(r.message, "Erro na tentativa de modificação do K.\nVeja o resumo do processo:\n\n"
                                  "Município = 2611\nk homem   = 0.25\nk mulher  = 0.25\nModelo    = M\n"
                                  "Sexo      = HOMEM\nOperação  = RAIZ\nValor     = 0\nFaixa     = 2");
    // The squaring done before the failure stays in the file.
    expectFactors([](const std::string& mun, int x) { return std::pair{mun == "2611" && x < 5 ? 0.0625 : 0.25, 0.25}; });
}

TEST_F(ApplyTest, AModelWithoutModifiersChangesNothing)
{
    // The file is compared byte for byte, so an empty model must not even rewrite it.
    const std::string before = test::readBytes(fk);
    const ApplyOutcome applied = applyKModifiers(fk, {});
    EXPECT_EQ(applied.result, ApplyResult::NoModifier);
    EXPECT_EQ(applied.message, "Nenhuma modificação para o modelo escolhido");
    EXPECT_EQ(test::readBytes(fk), before);
}

} // namespace
