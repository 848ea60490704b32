#include "data/error.h"
#include "data/scripted_dialogs.h"
#include "data/sql_engine.h"
#include "data/table.h"
#include "data/text_exchange.h"
#include "data/text_util.h"
#include "data/xlsx_export.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace demovia;

namespace {

// One member of the workbook, as unzip gives it.
std::string member(const fs::path& xlsx, const char* name)
{
    const std::string cmd = "unzip -p '" + xlsx.string() + "' " + name;
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
            out.append(buf, n);
        pclose(f);
    }
    return out;
}

} // namespace

// A table exported through the statement path: the code keeps its leading
// zeros as a text, the count is a number with its field's decimals, the
// heading is bold and frozen, the sheet is named after the table.
TEST(XlsxExport, NumbersAsNumbersCodesAsTextsHeadingFrozen)
{
    test::TempDir dir;
    Table t({{"MUN", 'C', 4, 0}, {"K_HOM", 'N', 19, 12}, {"POP", 'N', 12, 0}});
    t.append({"0010", 0.012713233922698, 1234});
    t.append({"0020", 1.5, 7});
    writeTable(dir / "fator_k.dbf", t);

    SqlEngine sql;
    ScriptedDialogs d;
    const fs::path out = dir / "saida.xlsx";
    d.saveFiles.push_back(out.string());
    ASSERT_TRUE(exportStatement(sql, "select * from \"" + (dir / "fator_k.dbf").string() + "\";", NumberFormat{',', '.'},
                                d)
                    .written());

    const std::string sheet = member(out, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.empty()) << "the file is not a workbook";
    // Heading frozen: the pane splits below row 1.
    EXPECT_NE(sheet.find("ySplit=\"1\""), std::string::npos);
    EXPECT_NE(sheet.find("state=\"frozen\""), std::string::npos);
    // The number cells hold the values themselves.
    EXPECT_NE(sheet.find("<c r=\"B2\" s=\""), std::string::npos);
    EXPECT_NE(sheet.find("<v>0.012713233923</v>"), std::string::npos) << sheet; // as the field keeps it
    EXPECT_NE(sheet.find("<v>1234</v>"), std::string::npos);
    // The code cell is a string, and the string is "0010".
    EXPECT_NE(sheet.find("<c r=\"A2\" t=\"s\">"), std::string::npos);
    EXPECT_NE(member(out, "xl/sharedStrings.xml").find("<t>0010</t>"), std::string::npos);
    // Twelve decimals for K_HOM, bold for the heading.
    const std::string styles = member(out, "xl/styles.xml");
    EXPECT_NE(styles.find("formatCode=\"0.000000000000\""), std::string::npos) << styles;
    EXPECT_NE(styles.find("<b/>"), std::string::npos);
    EXPECT_NE(member(out, "xl/workbook.xml").find("name=\"fator_k\""), std::string::npos);
}

TEST(XlsxExport, SheetNamesAndTheTextExportUnchanged)
{
    test::TempDir dir;
    ResultSet rs;
    rs.columns = {"mun", "v"};
    rs.rows = {{"0010", 2.5}};
    writeExportFile(dir / "a.XLSX", rs, NumberFormat{',', '.'}, "tabela:com/caracteres*proibidos[e]longa demais");
    EXPECT_NE(member(dir / "a.XLSX", "xl/workbook.xml").find("name=\"tabelacomcaracteresproibidoselo\""),
              std::string::npos);
    // The sheet of an exported statement is its first table, in any folder.
    EXPECT_EQ(tableNameOf("select * from " + quotedTable(std::string("/p/a \"b\".dbf/2011.dbf")) + ";"), "2011");
    EXPECT_EQ(tableNameOf("select 1 as \"um\";"), "");
    writeExportFile(dir / "a.csv", rs, NumberFormat{',', '.'});
    EXPECT_EQ(test::readBytes(dir / "a.csv"), "mun;v;\r\n0010;2,5;\r\n");
}

namespace {

// Files of a folder, by name.
std::vector<std::string> filesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes beyond limit bytes fail in this process (EFBIG), as on a disk that fills up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = m_old;
        r.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_old{};
    void (*m_signal)(int) = nullptr;
};

} // namespace

// The library drops the write errors of its temporary files: a sheet cut short
// must still end the export with the cause, leaving no file and no temporary.
TEST(XlsxExport, ASheetCutShortIsAFailureAndLeavesNothing)
{
    test::TempDir dir;
    ResultSet rs;
    rs.columns = {"mun", "a", "b", "c"};
    for (int i = 0; i < 30000; ++i)
        rs.rows.push_back({formatMask(i % 10000, "0000"), i * 1.37, i * 0.0071, static_cast<double>(i * 7919 % 104729)});
    const fs::path out = dir / "x.xlsx";
    std::string what;
    {
        FileSizeLimit limit(256 * 1024); // the sheet's XML is megabytes, the zip of what fits is far less
        try {
            writeXlsxFile(out, rs, "x");
        } catch (const Error& e) {
            what = e.what();
        }
    }
    EXPECT_EQ(what.rfind("Não foi possível gravar a planilha " + out.string() + ": ", 0), 0u) << what;
    EXPECT_NE(what.find("Verifique o espaço livre"), std::string::npos) << what;
    EXPECT_TRUE(filesIn(dir.path()).empty());

    // Without the limit the same rows make a whole workbook.
    writeXlsxFile(out, rs, "x");
    EXPECT_NE(member(out, "xl/worksheets/sheet1.xml").find("</worksheet>"), std::string::npos);
}

// A killed export leaves its temporary beside the target; the next export of
// that name removes it, but never the temporary of an export still at work
// (held under its lock).
TEST(XlsxExport, TheNextExportRemovesWhatAKilledOneLeft)
{
    test::TempDir dir;
    test::writeBytes(dir / "~x.xlsx.123.tmp", "PK half a workbook");
    test::writeBytes(dir / "~x.xlsx.456.tmp", "PK a workbook being written");
    test::writeBytes(dir / "~y.xlsx.789.tmp", "another target's");
    const int live = ::open((dir / "~x.xlsx.456.tmp").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    ResultSet rs;
    rs.columns = {"v"};
    rs.rows = {{1.0}};
    writeXlsxFile(dir / "x.xlsx", rs, "x");
    ::close(live);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"x.xlsx", "~x.xlsx.456.tmp", "~y.xlsx.789.tmp"}));
}
