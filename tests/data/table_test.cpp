/*
 * Exercises the dBase table layer: mask formatting, key filtering and other text helpers,
 * half-even rounding, and the writeTable, readTable, readSchema, RecordBytes and copyTemplate
 * functions. Most tests write a sample Table into a TempDir and read it back through one or more
 * readers, or through shapelib directly, then compare values, byte images or error messages. The
 * damage tests patch bytes of a file the writer produced, so they depend on writeTable's exact
 * layout of header, field descriptors and records. Error texts are matched by their Portuguese
 * wording, so changing a message means changing these tests.
 */
#include "data/error.h"
#include "data/schema.h"
#include "data/table.h"
#include "data/text_util.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <shapefil.h>

#include <cmath>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace demovia;
using demovia::test::TempDir;

// Each case pairs a value with a mask. The mask's width sets a minimum number of digits, padded
// with leading zeros, while a value wider than the mask, such as 12345 under "000#", comes out
// whole and is never cut.
TEST(Masks, PadButNeverCut)
{
    struct Case { long long v; const char* mask; const char* want; };
    for (auto c : std::vector<Case>{{7, "000#", "0007"}, {12345, "000#", "12345"}, {5, "0#", "05"},
                                    {35, "0#", "35"}, {9, "00#", "009"}, {80, "000", "080"}, {2010, "0000", "2010"}})
        EXPECT_EQ(formatMask(c.v, c.mask), c.want) << c.v << " " << c.mask;
    // Codes padded to one width compare as text in numeric order, so "009" sorts before "010".
    // Without padding, "9" would sort after "10".
    EXPECT_LT(std::string("009"), std::string("010"));
    EXPECT_LT(std::string("010"), std::string("081"));
}

TEST(TextHelpers, KeyFilterCountAndLastCharacters)
{
    // Digits and backspace pass through keyFilter unchanged. Every key in the second loop,
    // including sign, separators, letters and space, maps to 0.
    for (char k : std::string("0123456789\b"))
        EXPECT_EQ(keyFilter(k), k);
    for (char k : std::string("-,.a Z+"))
        EXPECT_EQ(keyFilter(k), 0) << k;
    // countChar counts every occurrence, the trailing separator included, so this line of four
    // fields gives 4.
    EXPECT_EQ(countChar("35;0050;\"12\";7;", ';'), 4);
    EXPECT_EQ(countChar("", ';'), 0);
    // lastChars keeps the last n characters. An n beyond the length, like 30 for "abc", gives the
    // whole string.
    EXPECT_EQ(lastChars("abcdef", 3), "def");
    EXPECT_EQ(lastChars("abc", 30), "abc");
    // Counting is in characters, not bytes. "São Paulo/mun.dbf" has 17 characters, so the last 15
    // drop only the S and the accented a.
    EXPECT_EQ(lastChars("São Paulo/mun.dbf", 15), "o Paulo/mun.dbf");
    EXPECT_EQ(lastChars("ção", 2), "ão"); // an accented letter is one character
}

// Ties go to the nearest even integer: 12.5 gives 12, 13.5 gives 14 and -2.5 gives -2. A value
// just below a tie, like 2.4999, rounds down as usual.
TEST(Rounding, HalfGoesToEven)
{
    EXPECT_EQ(roundHalfEven(12.5), 12);
    EXPECT_EQ(roundHalfEven(13.5), 14);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(2.4999), 2);
}

// Covers a padded code, a 20-wide text with accents and an apostrophe, an integer number and a
// field 19 wide with 12 decimals. The second row's null pop and its factor with many significant
// digits test blanks and precision on a round trip.
static Table sample()
{
    Table t({{"mun", 'C', 4, 0}, {"nome", 'C', 20, 0}, {"pop", 'N', 12, 0}, {"k", 'N', 19, 12}});
    t.append({Value("0010"), Value("São João d'Aliança"), Value(1234.0), Value(1.0095765827)});
    t.append({Value("0020"), Value("Açaí"), Value(), Value(std::pow(1.1, 0.1))});
    return t;
}

TEST(TableStore, RoundTripKeepsValuesOrderAndAccents)
{
    TempDir d;
    writeTable(d / "t.dbf", sample());
    Table r = readTable(d / "t.dbf", {}, BlankCells::Empty); // as a table edited by hand is read
    ASSERT_EQ(r.fields.size(), 4u);
    // Width and decimals of each field survive the round trip, not only the values.
    EXPECT_EQ(r.fields[3].width, 19);
    EXPECT_EQ(r.fields[3].decimals, 12);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r.rows[0][0].toText(), "0010");
    EXPECT_EQ(r.rows[0][1].toText(), "São João d'Aliança");
    EXPECT_EQ(r.rows[1][1].toText(), "Açaí");
    EXPECT_EQ(r.rows[0][2].toDouble(), 1234);
    // A null Value is written as a blank numeric cell. Read with BlankCells::Empty, it comes back
    // null rather than 0.
    EXPECT_TRUE(r.rows[1][2].isNull());
    const double k = std::pow(1.1, 0.1);
    // The cell is compared relative to k, within one part in 10^10, so the check does not depend
    // on the magnitude of the factor.
    EXPECT_NEAR(r.rows[1][3].toDouble() / k, 1.0, 1e-10);
}

TEST(TableStore, CodePageInHeaderAndShapelibReadsTheSameValues)
{
    TempDir d;
    writeTable(d / "t.dbf", sample());
    std::string bytes = test::readBytes(d / "t.dbf");
    // Offset 29 of a dBase header is the language driver byte. The writer must set the value
    // checked here.
    EXPECT_EQ(static_cast<unsigned char>(bytes[29]), 0x03);
    // Opening the file with shapelib shows that a reader outside this project sees the same record
    // count and values.
    DBFHandle h = DBFOpen((d / "t.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetRecordCount(h), 2);
    EXPECT_STREQ(DBFReadStringAttribute(h, 0, 0), "0010");
    // Field 2 is read as an integer by shapelib, so the written number must carry no stray
    // fraction or padding that shapelib rejects.
    EXPECT_EQ(DBFReadIntegerAttribute(h, 0, 2), 1234);
    EXPECT_NEAR(DBFReadDoubleAttribute(h, 1, 3), std::pow(1.1, 0.1), 1e-12);
    DBFClose(h);
}

TEST(TableStore, ValueTooWideFailsAndLeavesTheFileUntouched)
{
    TempDir d;
    writeTable(d / "t.dbf", sample());
    const std::string before = test::readBytes(d / "t.dbf");
    struct Case { int field; Value v; };
    // Each case breaks one cell: a five-character code in a width-4 field, 1e13 in a 12-wide
    // number, 1e7 needing 8 integer digits where width 19 with 12 decimals leaves 19 - 12 - 1 = 6,
    // and a NaN.
    for (const auto& c : std::vector<Case>{{0, Value("00100")}, {2, Value(1e13)}, {3, Value(1e7)},
                                           {3, Value(std::nan(""))}}) {
        // A fresh sample for each case, so only the one broken cell differs from the table already
        // on disk.
        Table t = sample();
        t.rows[0][c.field] = c.v;
        try {
            writeTable(d / "t.dbf", t);
            FAIL() << "accepted " << c.v.toText();
        } catch (const Error& e) {
            // The error must name the offending field, so the person can find the cell that does
            // not fit.
            EXPECT_NE(std::string(e.what()).find(t.fields[c.field].name), std::string::npos) << e.what();
        }
        // The earlier file must survive byte for byte, so a rejected cell may not truncate or
        // partly overwrite the target.
        EXPECT_EQ(test::readBytes(d / "t.dbf"), before);
    }
    // Only t.dbf may remain in the folder. Any side file a failed write created must be gone.
    for (const auto& e : fs::directory_iterator(d.path()))
        EXPECT_EQ(e.path().filename(), "t.dbf") << "temporary file left behind";
}

TEST(TableStore, ReadingSomeFieldsDecodesOnlyThoseAndKeepsTheSchema)
{
    TempDir d;
    writeTable(d / "t.dbf", sample());
    const Table whole = readTable(d / "t.dbf", {}, BlankCells::Empty);
    // Names without regard to case; a name the table lacks is ignored. The
    // blank number of a field not decoded is no damage.
    const Table some = readTable(d / "t.dbf", {"MUN", "k", "ausente"});
    // The schema stays whole even when only some fields are decoded. Row and field counts match
    // the full read.
    ASSERT_EQ(some.fields.size(), whole.fields.size());
    ASSERT_EQ(some.size(), whole.size());
    for (std::size_t r = 0; r < some.size(); ++r) {
        EXPECT_EQ(some.rows[r][0], whole.rows[r][0]);
        EXPECT_EQ(some.rows[r][3], whole.rows[r][3]);
        // Fields 1 and 2 were not requested, so their cells are null, row 1's blank pop included,
        // even though this read is strict.
        EXPECT_TRUE(some.rows[r][1].isNull());
        EXPECT_TRUE(some.rows[r][2].isNull());
    }
}

TEST(TableStore, DeletedRowsAreNotRowsAndNamesIgnoreCase)
{
    TempDir d;
    fs::create_directories(d / "Proj");
    writeTable(d / "Proj" / "Tot_UF.dbf", sample());
    DBFHandle h = DBFOpen((d / "Proj" / "Tot_UF.dbf").c_str(), "rb+");
    ASSERT_NE(h, nullptr);
    // Marking record 0 deleted through shapelib keeps it in the file with its flag set. Readers
    // must skip it, leaving only the "0020" row.
    DBFMarkRecordDeleted(h, 0, 1);
    DBFClose(h);
    // A doubled slash and other letter cases in both the folder and the file name must all reach
    // the same file.
    for (const char* name : {"Proj/Tot_UF.dbf", "Proj//tot_uf.dbf", "proj/TOT_UF.DBF"}) {
        Table r = readTable(d / name, {}, BlankCells::Empty);
        ASSERT_EQ(r.size(), 1u) << name;
        EXPECT_EQ(r.rows[0][0].toText(), "0020");
    }
    // A write through another case keeps the file's own name.
    writeTable(d / "Proj" / "TOT_UF.DBF", sample());
    // The existing name with its original case is kept, and no second file appears beside it.
    EXPECT_TRUE(fs::exists(d / "Proj" / "Tot_UF.dbf"));
    EXPECT_FALSE(fs::exists(d / "Proj" / "TOT_UF.DBF"));
}

TEST(TableStore, TemplateCopyModes)
{
    TempDir d;
    writeTable(d / "tmpl.dbf", sample());
    writeTable(d / "target.dbf", sample());
    // copyTemplate gives the target the template's four fields but none of its two rows. This
    // holds whether it replaces the old target or deletes it first.
    copyTemplate(d / "tmpl.dbf", d / "target.dbf", CopyMode::Replace);
    EXPECT_EQ(readTable(d / "target.dbf").size(), 0u);
    EXPECT_EQ(readTable(d / "target.dbf").fields.size(), 4u);
    writeTable(d / "target.dbf", sample());
    copyTemplate(d / "tmpl.dbf", d / "target.dbf", CopyMode::DeleteThenCreate);
    EXPECT_EQ(readTable(d / "target.dbf").size(), 0u);
    // A missing template and a missing table both throw Error rather than yielding an empty table.
    EXPECT_THROW(copyTemplate(d / "missing.dbf", d / "target.dbf", CopyMode::Replace), Error);
    EXPECT_THROW(readTable(d / "missing.dbf"), Error);
}

TEST(Templates, EveryTemplateIsBuiltWithItsFields)
{
    // Every template in templateDefs must exist in the application's DBVazio folder, with the same
    // field names in the same order, compared without case.
    for (const auto& def : templateDefs()) {
        auto f = readSchema(test::appDir() / "DBVazio" / def.file);
        ASSERT_EQ(f.size(), def.fields.size()) << def.file;
        for (std::size_t i = 0; i < f.size(); ++i)
            EXPECT_TRUE(equalsNoCase(f[i].name, def.fields[i].name)) << def.file << " " << f[i].name;
    }
    // readSchema accepts this file despite its .db extension and must list 166 fields.
    EXPECT_EQ(readSchema(test::appDir() / "DBVazio" / "CENSO1.db").size(), 166u);
}

TEST(Templates, FractionalFieldsKeepTenSignificantDigits)
{
    struct Case { const char* file; const char* field; double value; };
    const std::vector<Case> cases = {
        {"fator_k.dbf", "K_HOM", std::pow(1.1, 0.1)},     // factors near 1
        {"CR_UFP.dbf", "cr_mul", 0.987654321987},          // coefficients
        {"tef_mun.dbf", "trf_6", 0.00412345678912},        // small rates
        {"PsFinais.dbf", "hom_dec", 7.23939838123},         // a few unrounded persons
        {"interp.dbf", "MUL2", 123456.789012345},           // many unrounded persons
        {"sprague.dbf", "coef_2", -0.2768},                 // multipliers
    };
    TempDir d;
    for (const auto& c : cases) {
        // Each table is built from the template's own field definitions, so the check covers the
        // width and decimals the template declares.
        Table t(templateDef(c.file).fields);
        Row& r = t.append();
        const int f = t.field(c.field);
        r[f] = Value(c.value);
        writeTable(d / c.file, t);
        const double back = readTable(d / c.file, {c.field}).rows.at(0)[f].toDouble(); // the other cells are blank
        // The relative tolerance of 1e-10 is the ten significant digits the test requires. For the
        // negative multiplier the ratio is still near 1.
        EXPECT_NEAR(back / c.value, 1.0, 1e-10) << c.file << " " << c.field;
    }
}

TEST(TextHelpers, TypedMunicipalityCode)
{
    // A blank entry becomes "0000", surrounding spaces are trimmed, short codes are padded to
    // four, longer codes are kept whole, and any non-digit throws.
    EXPECT_EQ(typedMunCode(""), "0000");
    EXPECT_EQ(typedMunCode(" 7 "), "0007");
    EXPECT_EQ(typedMunCode("0050"), "0050");
    EXPECT_EQ(typedMunCode("12345"), "12345");
    EXPECT_THROW(typedMunCode("5x"), Error);
}

// A header claiming more than the file holds is a damaged file, named, and
// nothing is allocated for the claim.
TEST(TableStore, ADamagedHeaderIsReportedNamingTheFile)
{
    TempDir d;
    const fs::path file = d / "t.dbf";
    // The smallest useful table: each record is 9 bytes (deletion flag, 5 for a, 3 for b), the
    // figure the first error message quotes.
    Table t({{"a", 'N', 5, 0}, {"b", 'C', 3, 0}});
    t.append({Value(1.0), Value("x")});
    writeTable(file, t);
    const std::string good = test::readBytes(file);
    // Overwrites bytes starting at offset `at` in a copy of the good file, so each case damages
    // exactly one header value.
    const auto patched = [&](std::size_t at, std::initializer_list<unsigned char> bytes) {
        std::string b = good;
        for (unsigned char c : bytes)
            b[at++] = static_cast<char>(c);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    // In a dBase header the record count is at offset 4, the header length at 8 and the record
    // length at 10, little-endian. Each patched value claims more than the file holds, and the
    // last case is too short to hold a header at all.
    const Case cases[] = {
        {"10^9 records", patched(4, {0x00, 0xCA, 0x9A, 0x3B}), "declara 1000000000 registros de 9 bytes"},
        {"two records in a file of one", patched(4, {2, 0, 0, 0}), "declara 2 registros"},
        {"a record length of 60000", patched(10, {0x60, 0xEA}), "registros de 60000 bytes"},
        {"a header longer than the file", patched(8, {0xFF, 0xFF}), "tamanho de cabeçalho de 65535 bytes"},
        {"a few bytes", good.substr(0, 10), "curto demais"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeBytes(file, c.bytes);
        // Both readTable and readSchema must check the header before trusting it. readSchema reads
        // no records, yet it must still refuse.
        for (int reader = 0; reader < 2; ++reader) {
            try {
                if (reader == 0)
                    readTable(file);
                else
                    readSchema(file);
                ADD_FAILURE() << "lido";
            } catch (const Error& e) {
                const std::string m = e.what();
                // rfind at position 0 tests for a prefix: the message must start with the damage
                // label followed by the file's path.
                EXPECT_EQ(m.rfind("Arquivo danificado: " + file.string(), 0), 0u) << m;
                EXPECT_NE(m.find(c.why), std::string::npos) << m;
            }
        }
    }
}

// Rows the header does not count, a field of no width and cells that hold
// no number are damage, not data: reading them as 0 or dropping them would
// move people between municipalities without a word.
TEST(TableStore, CellsAndCountsThatDisagreeWithTheFileAreDamage)
{
    TempDir d;
    const fs::path file = d / "t.dbf";
    Table t({{"a", 'N', 5, 0}, {"b", 'C', 3, 0}});
    t.append({Value(1.0), Value("x")});
    t.append({Value(2.0), Value("y")});
    writeTable(file, t);
    const std::string good = test::readBytes(file);
    // 32 + 64 + 1 + 9 = 106 is where record 2 starts. The parts are the header, two 32-byte field
    // descriptors, the terminator byte and the 9-byte first record. record2 + 1 then skips record
    // 2's deletion flag to land on field a.
    const std::size_t record2 = 32 + 2 * 32 + 1 + 9; // header, two fields, terminator, record 1
    // replace overwrites in place, so the file length and every other byte stay as written.
    const auto patched = [&](std::size_t at, std::string_view bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> loose;  // reading blanks as empty: the error, or nullopt when read
        std::optional<std::string> strict; // reading blanks as damage
    };
    // Offset 4 lowers the record count to 1 while two rows remain, and offset 32 + 16 is the
    // length byte of the first field descriptor. Loose reading accepts the blank cell and the
    // undercount, while strict reading refuses both.
    const Case cases[] = {
        {"a record count one lower than the rows", patched(4, std::string("\x01\x00", 2)), std::nullopt,
         "registros não contados"},
        {"a field of width 0", patched(32 + 16, std::string(1, '\0')), "O campo a tem largura 0",
         "O campo a tem largura 0"},
        {"a cell of stars", patched(record2 + 1, "*****"), "O registro 2 tem '*****' no campo numérico a",
         "O registro 2 tem '*****' no campo numérico a"},
        {"letters after a number", patched(record2 + 1, "  2ab"), "O registro 2 tem '2ab'", "O registro 2 tem '2ab'"},
        {"a blank cell", patched(record2 + 1, "     "), std::nullopt, "O registro 2 tem o campo numérico a em branco"},
        {"the end-of-file byte", good.size() == 32 + 65 + 18 ? good + "\x1A" : good, std::nullopt, std::nullopt},
    };
    // Every reader: the rows read and the first cell. Unless told, tables are
    // read strictly, as the calculation reads its own.
    struct Reader {
        const char* name;
        bool strict;
        std::function<std::pair<std::size_t, double>()> read;
    };
    // Each reader returns the rows it read and the first cell of field a. strict selects which
    // expectation of a case applies to it.
    const Reader readers[] = {
        {"readTable, blanks empty", false,
         [&] {
             const Table r = readTable(file, {}, BlankCells::Empty);
             return std::pair{r.size(), r.rows[0][0].toDouble()};
         }},
        {"readTable, blanks damage", true,
         [&] {
             const Table r = readTable(file, {}, BlankCells::Damaged);
             return std::pair{r.size(), r.rows[0][0].toDouble()};
         }},
        {"readTable", true,
         [&] {
             const Table r = readTable(file);
             return std::pair{r.size(), r.rows[0][0].toDouble()};
         }},
        {"readTable of some fields", true,
         [&] {
             const Table r = readTable(file, {"a"});
             return std::pair{r.size(), r.rows[0][0].toDouble()};
         }},
        {"record bytes", true,
         [&] {
             // Every cell of a in every record is decoded before the first is returned, so damage
             // in record 2 surfaces here too.
             const RecordBytes r(file);
             for (std::size_t i = 0; i < r.size(); ++i)
                 r.number(i, 0);
             return std::pair{r.size(), r.number(0, 0)};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeBytes(file, c.bytes);
        for (const Reader& reader : readers) {
            SCOPED_TRACE(reader.name);
            const auto& want = reader.strict ? c.strict : c.loose;
            try {
                const auto [rows, first] = reader.read();
                EXPECT_FALSE(want) << "lido";
                // Read loosely, a count lower than the rows gives the rows counted.
                ASSERT_EQ(rows, c.bytes[4] == 1 ? 1u : 2u);
                EXPECT_EQ(first, 1.0);
            } catch (const Error& e) {
                // An error thrown where the case expects a successful read fails here, and the
                // message is printed.
                ASSERT_TRUE(want) << e.what();
                const std::string m = e.what();
                EXPECT_EQ(m.rfind("Arquivo danificado: " + file.string(), 0), 0u) << m;
                EXPECT_NE(m.find(*want), std::string::npos) << m;
            }
        }
    }
}

// The readers of a few cells take numbers from the records' bytes: every
// cell gives the double readTable's parsing gives, bit for bit, or its error.
TEST(TableStore, RecordBytesNumbersAreReadTablesNumbers)
{
    TempDir d;
    const fs::path file = d / "t.dbf";
    // Covers signs, leading zeros, trailing points, integers too long for a double to hold
    // exactly, exponents, padding, tabs and more than 15 significant digits. All of these must
    // round exactly as strtod does.
    const char* const texts[] = {"123",      "-0",        "0012",   "123.",      "123.0000",   "0.0000",
                                 "12.5",     "-7.25",     "1.0001", "100000000000000", "999999999999999",
                                 "9007199254740993", "1234567890123456789", "+5", "1e3", "-123.000",
                                 // right-aligned, as dBase writes numbers; other blanks
                                 "     42", "  -0012.00", " 7.5", "\t7",
                                 "           20.0000", "1.000000000000", "         -3.00000000",
                                 // fractions: up to 15 digits in all, and beyond
                                 "0.1", "  94587.5", "-0.0", "123456789.123456", "0.000000000000001",
                                 "1234567890.1234567", "0.30000000000000004", "2.5000000000000000", ".5"};
    // A 20-wide character field stores each text as written. number(r, 0) then parses those record
    // bytes as a number.
    Table t({{"v", 'C', 20, 0}});
    for (const char* s : texts)
        t.append({Value(std::string(s))});
    t.append({Value(std::string("12a"))});
    t.append({Value(std::string(""))}); // a blank number is damage
    t.append({Value(std::string("  1 2"))});
    writeTable(file, t);
    const RecordBytes bytes(file);
    ASSERT_EQ(bytes.size(), std::size(texts) + 3);
    for (std::size_t r = 0; r < std::size(texts); ++r) {
        SCOPED_TRACE(texts[r]);
        const std::string s = texts[r];
        // The reference is strtod over the whole text. memcmp compares bits, so "-0" and "-0.0"
        // must give negative zero, not 0.
        const double want = s.empty() ? 0.0 : std::strtod(s.c_str(), nullptr);
        const double got = bytes.number(r, 0);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " " << want;
    }
    // The three texts appended after the list, trailing letters, a blank and an inner space, each
    // throw instead of giving a partial number.
    EXPECT_THROW(bytes.number(std::size(texts), 0), Error);
    EXPECT_THROW(bytes.number(std::size(texts) + 1, 0), Error);
    EXPECT_THROW(bytes.number(std::size(texts) + 2, 0), Error);

    // Fewer records in the file than its header counts: damage, never a mapping past its end.
    std::string cut = test::readBytes(file);
    // Each record is 1 + 20 = 21 bytes, so cutting 30 bytes loses more than one record. The header
    // then counts records the file lacks, and the RecordBytes constructor must refuse.
    cut.resize(cut.size() - 30);
    test::writeBytes(file, cut);
    try {
        const RecordBytes shortFile(file);
        ADD_FAILURE() << "lido";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Arquivo danificado"), std::string::npos) << e.what();
    }
}
